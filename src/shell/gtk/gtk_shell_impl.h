// What the pieces of the GTK shell share: the shell's state (GtkShell::Impl:
// options, hooks, the GUI-thread queue and pool, the windows by label, the
// web context, the exit state) and the few constants and helpers of the
// page scheme. Each piece defines its own part of Impl in its own file.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/gtk/asset_server.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/tray_gtk.h"

namespace ivlora::shell::gtk {

inline constexpr const char* kScheme = "ivlora";
inline constexpr std::string_view kOrigin = "ivlora://localhost/";
inline constexpr const char* kHandlerName = "ivlora";
// The page-side object's word that the page has drawn its first content.
inline constexpr const char* kPaintedHandlerName = "ivloraPainted";
// From this size on a command message counts as large.
inline constexpr std::size_t kLargeMessage = std::size_t{1} << 20;
// Replies go to the page in pieces of at most this many bytes: pieces this
// small cost the script engine a third of what one long string does.
inline constexpr std::size_t kReplyPiece = 8192;

inline bool is_own_uri(const char* uri) {
  return uri != nullptr && std::string_view(uri).substr(0, kOrigin.size()) == kOrigin;
}

// The compact JSON text {"err": text} a failed command answers with.
std::string err_json(std::string_view text);

// After a window closed, how often to look whether every window left is
// hidden, so that the web process can be renewed. The first look comes after
// the close-hint card has gone (6 s).
inline constexpr guint kRenewCheckSeconds = 10;

// The longest a hidden window's page waits for another page's first content.
inline constexpr guint kHeldLoadLimitMs = 2000;

// Geometry in the toolkit's logical pixels, turned into physical ones.
PhysicalPosition scaled(int x, int y, double s);
Monitor to_monitor(GdkMonitor* m);

class GtkWin;

struct GtkShell::Impl {
  GtkShell* self = nullptr;
  ShellOptions options;
  AssetServer server;
  ShellHooks hooks;
  bool hooks_live = true;

  GtkApplication* app = nullptr;
  std::thread::id gui_thread;
  MainQueue queue;
  std::shared_ptr<PoolState> pool = std::make_shared<PoolState>();
  TrayHost tray;

  WebKitWebContext* web_context = nullptr;
  std::vector<std::string> argv;
  // Read at start: once an update has replaced the file, /proc/self/exe
  // names the old one, gone.
  std::optional<std::string> program;

  std::mutex windows_m;
  std::map<std::string, std::shared_ptr<GtkWin>, std::less<>> windows;

  bool started = false;
  bool exiting = false;
  // keep_gl_out_of_this_process() changed the environment until the web
  // context exists.
  bool gl_kept_out = false;
  bool restart_requested = false;
  int exit_code = 0;
  // A window closed since the web process was last renewed or a window was
  // built.
  bool renew_pending = false;
  // GUI thread: the display offers desktop layers (known once asked).
  std::optional<bool> layer_shell;
  // Hidden windows' pages wait (see hold_load).
  bool loads_held = false;

  Impl(ShellOptions o, AppContext c) : options(std::move(o)), server(c.assets, std::move(c.csp)) {}

  bool on_gui() const { return std::this_thread::get_id() == gui_thread; }

  // Runs `fn` on the GUI thread: now when already there, else queued.
  void invoke_on_gui(std::function<void()> fn) {
    if (on_gui()) {
      fn();
      return;
    }
    queue.post_live(std::move(fn));
  }

  // Runs `fn` on the GUI thread and waits for its answer.
  template <class R>
  R call(std::function<R()> fn) {
    if (on_gui()) return fn();
    auto p = std::make_shared<std::promise<R>>();
    auto fut = p->get_future();
    const bool posted = queue.post([p, fn = std::move(fn)](bool run) {
      if (run) {
        p->set_value(fn());
      } else {
        p->set_value(R(make_err("the event loop has ended")));
      }
    });
    if (!posted) return R(make_err("the event loop has ended"));
    return fut.get();
  }

  std::shared_ptr<GtkWin> find(std::string_view label) {
    std::lock_guard lk(windows_m);
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
  }

  std::vector<std::shared_ptr<GtkWin>> all_windows() {
    std::lock_guard lk(windows_m);
    std::vector<std::shared_ptr<GtkWin>> out;
    for (auto& [l, w] : windows) out.push_back(w);
    return out;
  }

  void window_event(const std::string& label, const WindowEvent& ev) {
    if (hooks_live && hooks.window_event) {
      guarded("a window event", [&] { hooks.window_event(label, ev); });
    }
  }

  // GUI thread: the display offers desktop layers to the windows kept
  // above the others (layer_shell_window.cpp).
  bool layer_shell_supported();
  // GUI thread: windows go where the program puts them, rather than where
  // the desktop chooses.
  bool places_windows();

  WebKitWebContext* ensure_web_context();
  Result<std::shared_ptr<Window>> build_window(const WindowSpec& spec);
  void deliver(GtkWin& w, const std::string& event, const std::string& payload);
  void request_exit(std::optional<int> code, bool restart);
  void window_gone();
  // Whether a window other than `except` has a page on its way to its first
  // content.
  bool page_on_its_way(const GtkWin* except);
  // A hidden window's page waits until a shown window's page has drawn its
  // content, and no longer than kHeldLoadLimitMs; when no window is shown
  // once the current work on the GUI thread is done, it loads then.
  void hold_load();
  void release_held_loads();
  // True once done (or nothing to do); false while a window is still on
  // screen.
  bool renew_web_process();

  static void on_scheme_request(WebKitURISchemeRequest* req, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data);
  static void on_startup(GApplication* app, gpointer data);
  static gboolean on_quit_signal(gpointer data);
  static int on_command_line(GApplication* app, GApplicationCommandLine* cl, gpointer data);
};

}  // namespace ivlora::shell::gtk
