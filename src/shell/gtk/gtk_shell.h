// The shell on GTK 3, GIO and WebKitGTK 4.1: one GtkApplication (single
// instance over the session bus), labelled windows each holding one webview
// that shows an embedded page through the "ivlora" URI scheme, commands from
// pages through a script message handler, events to pages, monitors, the
// tray (a StatusNotifierItem, else an XEmbed icon), autostart, exit and
// restart.
//
// Every GTK and WebKit call happens on the GUI thread (the thread that calls
// run()). Requests from other threads are posted to it; the ones that need
// an answer wait for it, so they must never be made while holding a lock
// the GUI thread may want.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/app_context.h"
#include "shell/shell.h"

namespace ivlora::shell::gtk {

// The exit code that restart() asks for in its ExitRequested event.
inline constexpr int kRestartExitCode = INT_MAX;

struct ShellHooks {
  // A page's command. False: not a command of the program ("Command NAME
  // not found").
  std::function<bool(Invoke&)> command;
  std::function<void(const std::string& label, const WindowEvent&)> window_event;
  // True prevents an exit request (a restart is never prevented).
  std::function<bool(const RunEvent&)> run_event;
  std::function<void(const std::vector<std::string>& args, const std::string& cwd)> second_instance;
  // The first start of the primary instance, inside the event loop before
  // any event is handled: build the windows, run setup. `argv` is the
  // process's argument list, program path first.
  std::function<void(const std::vector<std::string>& argv)> startup;
};

struct ShellOptions {
  std::string app_id;                       // "app.ivlora.reminders": bus name and data directory
  std::string product_name;                 // "Ivlora"
  std::string description;                  // the autostart entry's comment
  std::vector<std::string> autostart_args;  // {"--minimized"}
  // Allow a WebDriver session; it is handed the view of this window.
  bool automation = false;
  std::string automation_label = "main";
  // A PNG picture every window shows as its icon, scaled to 32 x 32.
  std::vector<uint8_t> window_icon_png;
};

class GtkShell final : public Shell {
 public:
  GtkShell(ShellOptions options, AppContext context);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Set before run().
  void set_hooks(ShellHooks hooks);

  // Runs the application until exit; returns the process exit code. A
  // second instance hands its arguments over and returns. After a restart
  // request the program is started again before this returns.
  int run(int argc, char** argv);

  // ---- Shell ----
  Status emit(std::string_view event, std::string payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  Result<std::shared_ptr<Window>> build_window(const WindowSpec& spec) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<std::optional<Monitor>> monitor_from_point(double x, double y) override;
  Result<PhysicalPosition> cursor_position() override;
  bool places_windows() override;
  Status build_tray(TraySpec spec) override;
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

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ivlora::shell::gtk
