// A shell for benchmarks: answers every request with nothing, builds no
// window and runs main-thread work at once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace ivlora {

// Stands in for the desktop so that code which needs a shell can run without a display. No call
// leaves state behind: has_tray stays false after build_tray, and autostart_enabled stays false
// after set_autostart(true). Something absent comes back in one of three forms, a null window, an
// empty success or an error, and callers have to handle each.
class NullShell final : public shell::Shell {
 public:
  Status emit(std::string_view, std::string) override { return {}; }
  Status emit_to(std::string_view, std::string_view, std::string) override { return {}; }
  std::shared_ptr<shell::Window> window(std::string_view) override { return nullptr; }
  Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec&) override {
    return make_err("no windows here");
  }
  Result<std::optional<shell::Monitor>> primary_monitor() override {
    // Success holding an empty optional, so checking the result alone is not enough before reading
    // a monitor.
    return std::optional<shell::Monitor>{};
  }
  Result<std::vector<shell::Monitor>> available_monitors() override {
    return std::vector<shell::Monitor>{};
  }
  Result<std::optional<shell::Monitor>> monitor_from_point(double, double) override {
    return std::optional<shell::Monitor>{};
  }
  Result<shell::PhysicalPosition> cursor_position() override { return shell::PhysicalPosition{}; }
  Status build_tray(shell::TraySpec) override { return {}; }
  bool has_tray(std::string_view) override { return false; }
  Status set_tray_title(std::string_view, std::optional<std::string>) override { return {}; }
  Status set_menu_item_text(std::string_view, std::string) override { return {}; }
  Result<std::filesystem::path> app_data_dir() override { return make_err("none"); }
  Result<std::filesystem::path> download_dir() override { return make_err("none"); }
  Result<std::filesystem::path> document_dir() override { return make_err("none"); }
  Status set_autostart(bool) override { return {}; }
  Result<bool> autostart_enabled() override { return false; }
  Result<std::filesystem::path> program_path() override { return make_err("none"); }
  // Returns to the caller, so code after an exit or restart request goes on running.
  void exit(int) override {}
  void restart() override {}
  // fn has finished when this returns; a call made from within fn nests on the same stack instead
  // of queueing.
  void run_on_main(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()>) override {}
};

}  // namespace ivlora
