// The narrow interface between Ivlora and the desktop: windows with
// webviews, events to pages, commands from pages, monitors, the tray, paths,
// exit, and two ways to run work (the GUI thread and a small thread pool).
//
// The GTK/WebKit implementation lives in src/shell/gtk; tests use a fake.
// Every method may be called from any thread unless it says otherwise; the
// GTK implementation carries the work over to the GUI thread. Callers must
// not hold an AppState lock while calling in (a GUI-thread request may wait
// for the GUI thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace ivlora::shell {

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// A monitor, all in physical pixels. The work area is the part not covered
// by panels; it is zero when the desktop does not report it.
struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalPosition work_position;
  PhysicalSize work_size;
  double scale = 1.0;
  bool operator==(const Monitor&) const = default;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Distances in from a window's four edges, in logical pixels.
struct Insets {
  int top = 0;
  int right = 0;
  int bottom = 0;
  int left = 0;
};

// What a window is to the window manager.
enum class WindowType { Normal, Notification, Utility };

// What a window is built from. Sizes are logical pixels.
struct WindowSpec {
  std::string label;
  std::string page;  // embedded page path without the leading "/", e.g. "index.html"
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool center = false;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool all_workspaces = false;
  bool skip_taskbar = false;
  bool focused = true;
  // False: clicks act on the page but never take the keyboard focus from
  // the application the user works in.
  bool accepts_focus = true;
  WindowType type = WindowType::Normal;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  // The page keeps running at full rate while hidden or covered.
  bool background_throttling_disabled = false;
  // Ctrl with plus, minus or 0 zooms the page in, out or back to 100 %.
  bool zoom_hotkeys = false;
  // What the window and its view show where the page has not painted yet
  // (default: the toolkit's and the view's own); while the desktop prefers a
  // dark appearance, `background_dark` instead when given.
  std::optional<Rgba> background;
  std::optional<Rgba> background_dark;
  // A transparent window where the screen cannot show through it (no
  // compositing manager) is cut to its page's content, this far in from its
  // edges, rather than show the page's margin around it.
  std::optional<Insets> opaque_content;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  // Asks to close, as the user's close does (a close request event follows).
  virtual Status close() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_size(PhysicalSize size) = 0;
  virtual Status set_position(PhysicalPosition pos) = 0;
  virtual Status set_logical_position(double x, double y) = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
};

enum class WindowEventKind { CloseRequested, Destroyed, Moved, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  PhysicalPosition position;  // for Moved
};

enum class RunEventKind { ExitRequested, Exit, Other };

struct RunEvent {
  RunEventKind kind = RunEventKind::Other;
  // ExitRequested: the exit code asked for; none when the request only
  // follows the closing of the last window.
  std::optional<int> code;
};

// The one reply to a command. Either call may come from any thread; the
// second and later calls are ignored.
class Responder {
 public:
  virtual ~Responder() = default;
  // `json_text` is the compact JSON text of the reply value.
  virtual void resolve(std::string json_text) = 0;
  // `error` is the plain error text the page receives.
  virtual void reject(std::string error) = 0;
};

struct Invoke {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  std::shared_ptr<Responder> responder;
};

struct TrayMenuItem {
  enum class Kind { Item, Separator, Submenu } kind = Kind::Item;
  std::string id;
  std::string text;
  std::vector<TrayMenuItem> children;  // Submenu only
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<uint8_t> png;  // the picture, decoded when the tray is built
  std::vector<TrayMenuItem> menu;
  std::function<void(const std::string& item_id)> on_menu;
  // A left-button click, reported when the button is released.
  std::function<void()> on_left_click;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // ---- events to pages ----
  // Payloads are compact JSON texts.
  virtual Status emit(std::string_view event, std::string payload_json) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event,
                         std::string payload_json) = 0;

  // ---- windows ----
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual Result<std::shared_ptr<Window>> build_window(const WindowSpec& spec) = 0;

  // ---- monitors and pointer ----
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  virtual Result<std::optional<Monitor>> monitor_from_point(double x, double y) = 0;
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // Whether windows go where the program puts them and stay above the others
  // when asked; false where the desktop decides (a Wayland compositor
  // without desktop layers), and then those requests are only hints.
  virtual bool places_windows() { return true; }

  // ---- tray ----
  virtual Status build_tray(TraySpec spec) = 0;
  virtual bool has_tray(std::string_view id) = 0;
  // None clears the title.
  virtual Status set_tray_title(std::string_view id, std::optional<std::string> title) = 0;
  virtual Status set_menu_item_text(std::string_view item_id, std::string text) = 0;

  // ---- directories ----
  virtual Result<std::filesystem::path> app_data_dir() = 0;
  virtual Result<std::filesystem::path> download_dir() = 0;
  virtual Result<std::filesystem::path> document_dir() = 0;

  // ---- autostart (an XDG autostart entry with the launch arguments) ----
  virtual Status set_autostart(bool enabled) = 0;
  virtual Result<bool> autostart_enabled() = 0;

  // ---- lifecycle ----
  // The program file as found at start: the AppImage when the running
  // executable lies in its mounted folder, else that executable. An update
  // replaces it, restart() starts it and the autostart entry names it.
  virtual Result<std::filesystem::path> program_path() = 0;
  // Ends the event loop with this exit code (after the run events).
  virtual void exit(int code) = 0;
  // Ends the event loop and starts program_path() again with the same
  // arguments.
  virtual void restart() = 0;

  // ---- work ----
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Runs on the shell's small thread pool (network tasks, late replies).
  virtual void spawn(std::function<void()> fn) = 0;
};

}  // namespace ivlora::shell
