// A shell without a display: records every emitted event and window request,
// answers monitor and pointer queries from fields the test sets, runs
// "main-thread" work at once and pool work on detached threads (or inline).
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace ivlora::testing {

struct EmittedEvent {
  std::string target;  // "" for every window, else the label
  std::string event;
  std::string payload;
};

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(shell::WindowSpec spec) : spec_(std::move(spec)) { visible = spec_.visible; }
  std::string label() const override { return spec_.label; }
  Result<bool> is_visible() override;
  Status show() override;
  Status hide() override;
  Status close() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_always_on_top(bool on) override;
  Status set_size(shell::PhysicalSize size) override;
  Status set_position(shell::PhysicalPosition pos) override;
  Status set_logical_position(double x, double y) override;
  Result<double> scale_factor() override;
  Result<std::optional<shell::Monitor>> current_monitor() override;

  const shell::WindowSpec& spec() const { return spec_; }

  // What happened to it, in order ("show", "hide", "size 712x436", ...).
  std::vector<std::string> calls() const;

  std::mutex m;
  bool visible = false;
  bool always_on_top = false;
  bool focused = false;
  bool closed = false;
  shell::PhysicalSize size;
  shell::PhysicalPosition position;
  std::optional<std::pair<double, double>> logical_position;
  double scale = 1.0;
  std::optional<shell::Monitor> monitor;
  bool fail_visibility = false;  // is_visible() fails

 private:
  void record(std::string c);
  shell::WindowSpec spec_;
  std::vector<std::string> calls_;
};

class FakeShell : public shell::Shell {
 public:
  FakeShell();
  // Waits for the tasks still running on threads of their own.
  ~FakeShell() override;

  Status emit(std::string_view event, std::string payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string payload_json) override;

  std::shared_ptr<shell::Window> window(std::string_view label) override;
  Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec& spec) override;

  Result<std::optional<shell::Monitor>> primary_monitor() override;
  Result<std::vector<shell::Monitor>> available_monitors() override;
  Result<std::optional<shell::Monitor>> monitor_from_point(double x, double y) override;
  Result<shell::PhysicalPosition> cursor_position() override;
  bool places_windows() override { return places; }

  Status build_tray(shell::TraySpec spec) override;
  bool has_tray(std::string_view id) override;
  Status set_tray_title(std::string_view id, std::optional<std::string> title) override;
  Status set_menu_item_text(std::string_view item_id, std::string text) override;

  Result<std::filesystem::path> app_data_dir() override;
  Result<std::filesystem::path> download_dir() override;
  Result<std::filesystem::path> document_dir() override;

  Status set_autostart(bool enabled) override;
  Result<bool> autostart_enabled() override;

  Result<std::filesystem::path> program_path() override;
  void exit(int code) override;
  void restart() override;

  void run_on_main(std::function<void()> fn) override;
  void spawn(std::function<void()> fn) override;

  // ---- for tests ----
  std::vector<EmittedEvent> events() const;
  // Events with this name (any target), in order.
  std::vector<EmittedEvent> events_named(std::string_view name) const;
  void clear_events();
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);
  // Waits until every spawned task has finished (or the timeout passed).
  bool wait_idle(int timeout_ms = 5000);

  std::mutex m;
  std::vector<shell::Monitor> monitors;  // the first is the primary one
  bool fail_primary = false;
  bool fail_cursor = false;
  shell::PhysicalPosition cursor;
  bool places = true;  // places_windows()
  std::optional<shell::TraySpec> tray;
  std::optional<std::string> tray_title;
  std::vector<std::optional<std::string>> tray_titles;  // every set, in order
  std::map<std::string, std::string> menu_texts;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> downloads;
  std::optional<std::filesystem::path> documents;
  bool autostart = false;
  std::optional<int> exit_code;
  bool restarted = false;
  std::filesystem::path program;  // empty: program_path() fails
  std::function<void()> on_restart;  // runs after restart() is recorded
  bool spawn_inline = false;  // run pool work on the calling thread

 private:
  mutable std::mutex ev_m_;
  std::vector<EmittedEvent> events_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::mutex idle_m_;
  std::condition_variable idle_cv_;
  int running_tasks_ = 0;
};

}  // namespace ivlora::testing
