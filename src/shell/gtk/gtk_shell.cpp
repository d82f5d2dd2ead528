#include "shell/gtk/gtk_shell.h"

#include <dlfcn.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "permissions.h"
#include "shell/gtk/asset_server.h"
#include "shell/gtk/desktop_entry.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/message_json.h"
#include "shell/gtk/pixbuf.h"
#include "shell/gtk/program_path.h"
#include "shell/gtk/tray_gtk.h"
#include "shell/gtk/user_dirs.h"
#include "shell/gtk/x_background.h"

extern "C" const char ivlora_bridge_js[];
extern "C" const char ivlora_bridge_js_end[];

namespace ivlora::shell::gtk {

namespace {

using nlohmann::json;

constexpr const char* kScheme = "ivlora";
constexpr std::string_view kOrigin = "ivlora://localhost/";
constexpr const char* kHandlerName = "ivlora";
// From this size on a command message counts as large.
constexpr std::size_t kLargeMessage = std::size_t{1} << 20;
// Replies go to the page in pieces of at most this many bytes: pieces this
// small cost the script engine a third of what one long string does.
constexpr std::size_t kReplyPiece = 8192;

bool is_own_uri(const char* uri) {
  return uri != nullptr && std::string_view(uri).substr(0, kOrigin.size()) == kOrigin;
}

std::string err_json(std::string_view text) {
  json j = json::object();
  j["err"] = std::string(text);
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ---- work for the GUI thread ----
//
// Our own queue rather than bare idle sources: when the loop has ended, the
// tasks still waiting are cancelled, so a thread that waits for an answer
// gets an error instead of waiting for ever.
class MainQueue {
 public:
  using Task = std::function<void(bool run)>;

  bool post(Task t) {
    std::lock_guard lk(m_);
    if (closed_) return false;
    q_.push_back(std::move(t));
    if (!scheduled_) {
      scheduled_ = true;
      GSource* s = g_idle_source_new();
      g_source_set_priority(s, G_PRIORITY_DEFAULT);
      g_source_set_callback(s, &MainQueue::dispatch, this, nullptr);
      g_source_attach(s, nullptr);
      g_source_unref(s);
    }
    return true;
  }

  // Work that nobody waits for: skipped once the loop has ended.
  bool post_live(std::function<void()> fn) {
    return post([fn = std::move(fn)](bool run) {
      if (run) fn();
    });
  }

  void close() {
    std::deque<Task> left;
    {
      std::lock_guard lk(m_);
      closed_ = true;
      left.swap(q_);
    }
    for (auto& t : left) t(false);
  }

 private:
  static gboolean dispatch(gpointer self) {
    auto* q = static_cast<MainQueue*>(self);
    std::deque<Task> batch;
    {
      std::lock_guard lk(q->m_);
      q->scheduled_ = false;
      batch.swap(q->q_);
    }
    for (auto& t : batch) t(true);
    return G_SOURCE_REMOVE;
  }

  std::mutex m_;
  std::deque<Task> q_;
  bool scheduled_ = false;
  bool closed_ = false;
};

// ---- the small thread pool (network tasks, late replies) ----
struct PoolState {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> q;
  int threads = 0;
  int idle = 0;
};

constexpr int kPoolThreads = 4;

// After a window closed, how often to look whether every window left is
// hidden, so that the web process can be renewed. The first look comes after
// the close-hint card has gone (6 s).
constexpr guint kRenewCheckSeconds = 10;

// The longest a transparent window asked to show waits for a whole frame of
// its page before it comes on screen anyway.
constexpr guint kHoldLimitMs = 1000;
// How soon a window waiting for its page to draw looks again.
constexpr guint kLookAgainMs = 16;

void pool_worker(std::shared_ptr<PoolState> p) {
  std::unique_lock lk(p->m);
  for (;;) {
    ++p->idle;
    p->cv.wait(lk, [&] { return !p->q.empty(); });
    --p->idle;
    auto fn = std::move(p->q.front());
    p->q.pop_front();
    lk.unlock();
    guarded("a task", fn);
    lk.lock();
  }
}

PhysicalPosition scaled(int x, int y, double s) {
  return {static_cast<int32_t>(std::lround(x * s)), static_cast<int32_t>(std::lround(y * s))};
}

Monitor to_monitor(GdkMonitor* m) {
  GdkRectangle g{}, wa{};
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &wa);
  const double s = gdk_monitor_get_scale_factor(m);
  Monitor r;
  if (const char* model = gdk_monitor_get_model(m)) r.name = model;
  r.position = scaled(g.x, g.y, s);
  r.size = {static_cast<uint32_t>(std::lround(g.width * s)),
            static_cast<uint32_t>(std::lround(g.height * s))};
  r.work_position = scaled(wa.x, wa.y, s);
  r.work_size = {static_cast<uint32_t>(std::lround(wa.width * s)),
                 static_cast<uint32_t>(std::lround(wa.height * s))};
  r.scale = s;
  return r;
}

// Keeps OpenGL out of this process on X11, where nothing here draws with it:
// the views render in software (hardware acceleration off), and the toolkit
// and WebKit would otherwise each open a GL display at start only to find
// that out, which maps the GL driver and its compiler libraries (about
// 17 MiB) and costs about a tenth of a second. The web processes still get
// GL: the caller undoes this once the web context exists. Left alone on
// Wayland, and when the user set either variable.
bool keep_gl_out_of_this_process() {
  const char* backend = g_getenv("GDK_BACKEND");
  const bool x11 = backend ? g_str_has_prefix(backend, "x11")
                           : (g_getenv("WAYLAND_DISPLAY") == nullptr && g_getenv("DISPLAY"));
  if (!x11 || g_getenv("GDK_GL") || g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES")) return false;
  g_setenv("GDK_GL", "disable", TRUE);
  // No GL vendor library: WebKit finds no EGL display and shows the pages'
  // frames from shared memory.
  g_setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent", TRUE);
  return true;
}

// WebKit's allocator in this process hands freed memory back from a thread
// of its own, which ends a few seconds after each burst of frees and is
// started again by the next one: with the main window open (a card poll
// every few seconds) or the timer widget counting down (a frame each
// second), a thread came and went several times a minute and woke every
// few milliseconds while it lived. It is stopped for good here: what this
// process frees it keeps for its next allocations (about half a megabyte
// more with every window loaded). The library exports the switch but
// declares it in no public header, so it is looked up by name and left
// alone where a build lacks it.
void stop_allocator_thread() {
  using Fn = void (*)();
  if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "_ZN3WTF20fastDisableScavengerEv"))) fn();
}

// The path of the running program's file, for starting it again.
std::optional<std::string> own_executable() {
  char* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

// Whether the desktop asks applications for a dark appearance: the
// toolkit's dark preference or a dark theme variant, as the views read it
// for the pages' colour-scheme query.
bool desktop_prefers_dark() {
  gboolean prefer = FALSE;
  gchar* theme = nullptr;
  if (GtkSettings* s = gtk_settings_get_default()) {
    g_object_get(s, "gtk-application-prefer-dark-theme", &prefer, "gtk-theme-name", &theme,
                 nullptr);
  }
  const auto dark_name = [](const char* name) {
    return name && (g_str_has_suffix(name, "-dark") || g_str_has_suffix(name, "-Dark") ||
                    g_str_has_suffix(name, ":dark"));
  };
  const bool dark = prefer || dark_name(theme) || dark_name(g_getenv("GTK_THEME"));
  g_free(theme);
  return dark;
}

void disable_feature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* f = webkit_feature_list_get(all, i);
    if (g_strcmp0(webkit_feature_get_identifier(f), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, f, FALSE);
    }
  }
  webkit_feature_list_unref(all);
}

}  // namespace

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

  WebKitWebContext* ensure_web_context();
  Result<std::shared_ptr<Window>> build_window(const WindowSpec& spec);
  void deliver(GtkWin& w, const std::string& event, const std::string& payload);
  void request_exit(std::optional<int> code, bool restart);
  void window_gone();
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

// ---- the reply to one command ----

class GtkResponder final : public Responder {
 public:
  GtkResponder(GtkShell::Impl* shell, WebKitScriptMessageReply* reply, JSCContext* ctx)
      : shell_(shell),
        reply_(webkit_script_message_reply_ref(reply)),
        ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}

  ~GtkResponder() override {
    // A handler that dropped its invoke without answering would leave the
    // page's promise pending for ever.
    if (!answered_.load()) reject("the command gave no reply");
  }

  void resolve(std::string json_text) override {
    if (json_text.empty()) json_text = "null";
    answer(std::move(json_text), true);
  }

  void reject(std::string error) override { answer(err_json(error), false); }

 private:
  void answer(std::string text, bool ok) {
    if (answered_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* ctx = ctx_;
    shell_->invoke_on_gui([reply, ctx, ok, text = std::move(text)] {
      JSCValue* v = ok ? reply_value(ctx, text, kReplyPiece)
                       : jsc_value_new_from_json(ctx, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    });
  }

  GtkShell::Impl* shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
  std::atomic<bool> answered_{false};
};

// ---- one window with its webview ----

class GtkWin final : public Window, public std::enable_shared_from_this<GtkWin> {
 public:
  GtkWin(GtkShell::Impl* shell, WindowSpec spec) : shell_(shell), spec_(std::move(spec)) {}

  // GUI thread: creates the widgets. The view joins the web process of
  // `related` when there is one.
  void create(WebKitWebContext* ctx, WebKitWebView* related);
  // GUI thread: replaces the view by a new one that loads the page afresh,
  // in the web process of `related` when there is one, else in a new one.
  void renew_view(WebKitWebContext* ctx, WebKitWebView* related);

  std::string label() const override { return spec_.label; }

  Result<bool> is_visible() override {
    return gui<bool>([](GtkWin& w) -> Result<bool> {
      // A window on its way to the screen counts as shown.
      return w.shown_or_coming();
    });
  }
  Status show() override {
    return act([](GtkWin& w) -> Result<std::monostate> {
      const bool appearing = !gtk_widget_get_visible(w.win_);
      if (appearing && w.spec_.transparent && is_x11(gtk_widget_get_display(w.win_))) {
        w.show_when_drawn();
      } else {
        gtk_widget_show(w.win_);
      }
      return std::monostate{};
    });
  }
  Status hide() override {
    return act([](GtkWin& w) -> Result<std::monostate> {
      w.pending_show_ = false;
      gtk_widget_hide(w.win_);
      return std::monostate{};
    });
  }
  Status close() override {
    // Deferred so that a close asked for from inside a command or an event
    // hook runs its window events after that hook returned.
    if (destroyed_.load()) return make_err("the window " + spec_.label + " is gone");
    auto self = shared_from_this();
    shell_->queue.post_live([self] {
      if (!self->destroyed_.load()) gtk_window_close(GTK_WINDOW(self->win_));
    });
    return ok_status();
  }
  Status unminimize() override {
    return act([](GtkWin& w) -> Result<std::monostate> {
      gtk_window_deiconify(GTK_WINDOW(w.win_));
      return std::monostate{};
    });
  }
  Status set_focus() override {
    return act([](GtkWin& w) -> Result<std::monostate> {
      gtk_window_present_with_time(GTK_WINDOW(w.win_), gtk_get_current_event_time());
      gtk_widget_grab_focus(GTK_WIDGET(w.view_));
      return std::monostate{};
    });
  }
  Status set_always_on_top(bool on) override {
    return act([on](GtkWin& w) -> Result<std::monostate> {
      gtk_window_set_keep_above(GTK_WINDOW(w.win_), on);
      return std::monostate{};
    });
  }
  Status set_size(PhysicalSize size) override {
    return act([size](GtkWin& w) -> Result<std::monostate> {
      const double s = gtk_widget_get_scale_factor(w.win_);
      const int width = std::max(1, static_cast<int>(std::lround(size.width / s)));
      const int height = std::max(1, static_cast<int>(std::lround(size.height / s)));
      if (!w.spec_.resizable) w.pin_size(width, height);
      gtk_window_resize(GTK_WINDOW(w.win_), width, height);
      w.size_ = {width, height};
      w.cut_to_content();
      return std::monostate{};
    });
  }
  Status set_position(PhysicalPosition pos) override {
    return act([pos](GtkWin& w) -> Result<std::monostate> {
      const double s = gtk_widget_get_scale_factor(w.win_);
      w.move_to(static_cast<int>(std::lround(pos.x / s)), static_cast<int>(std::lround(pos.y / s)));
      return std::monostate{};
    });
  }
  Status set_logical_position(double x, double y) override {
    return act([x, y](GtkWin& w) -> Result<std::monostate> {
      w.move_to(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
      return std::monostate{};
    });
  }
  Result<double> scale_factor() override {
    return gui<double>([](GtkWin& w) -> Result<double> {
      return static_cast<double>(gtk_widget_get_scale_factor(w.win_));
    });
  }
  Result<std::optional<Monitor>> current_monitor() override {
    return gui<std::optional<Monitor>>([](GtkWin& w) -> Result<std::optional<Monitor>> {
      GdkWindow* gw = gtk_widget_get_window(w.win_);
      GdkDisplay* d = gtk_widget_get_display(w.win_);
      GdkMonitor* m = nullptr;
      if (gw) {
        m = gdk_display_get_monitor_at_window(d, gw);
      } else {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(w.win_), &x, &y);
        m = gdk_display_get_monitor_at_point(d, x, y);
      }
      if (!m) return std::optional<Monitor>();
      return std::optional<Monitor>(to_monitor(m));
    });
  }

  // ---- GUI thread only ----
  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return win_; }
  bool destroyed() const { return destroyed_.load(); }
  // Visible, or shown once its page's frame is there.
  bool shown_or_coming() const { return gtk_widget_get_visible(win_) || pending_show_; }
  bool listens(const std::string& event) const {
    auto it = listeners_.find(event);
    return it != listeners_.end() && !it->second.empty();
  }

 private:
  // A request without an answer value.
  template <class F>
  Status act(F f) {
    auto r = gui<std::monostate>(f);
    if (!r) return std::move(r).take_err();
    return ok_status();
  }

  template <class T, class F>
  Result<T> gui(F f) {
    auto self = shared_from_this();
    return shell_->call<Result<T>>([self, f]() -> Result<T> {
      if (self->destroyed_.load()) return make_err("the window " + self->spec_.label + " is gone");
      return f(*self);
    });
  }

  // The view, its content manager and settings, not yet loading.
  void make_view(WebKitWebContext* ctx, WebKitWebView* related);
  void load_page();
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void shell_command(const std::string& cmd, const json& args, const std::shared_ptr<Responder>& r);
  void popup_menu(const json& items, const std::shared_ptr<Responder>& r);

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<GtkWin*>(data)->handle_message(value, reply);
    return TRUE;
  }
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    w->shell_->window_event(w->spec_.label, WindowEvent{WindowEventKind::CloseRequested, {}});
    return FALSE;  // the window is destroyed
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    auto self = w->shared_from_this();  // keeps it alive through this handler
    w->destroyed_.store(true);
    g_signal_handlers_disconnect_by_data(w->ucm_, w);
    g_signal_handlers_disconnect_by_data(w->view_, w);
    g_signal_handlers_disconnect_by_data(w->win_, w);
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(w->win_), w);
    if (w->last_press_) gdk_event_free(w->last_press_);
    w->last_press_ = nullptr;
    w->forget_frame();
    {
      std::lock_guard lk(w->shell_->windows_m);
      auto it = w->shell_->windows.find(w->spec_.label);
      if (it != w->shell_->windows.end() && it->second.get() == w) w->shell_->windows.erase(it);
    }
    g_object_unref(w->ucm_);
    w->shell_->window_event(w->spec_.label, WindowEvent{WindowEventKind::Destroyed, {}});
    w->shell_->window_gone();
  }
  // ---- whole frames for transparent windows ----
  //
  // In software rendering the view keeps the page's last picture and lays
  // each update over it, blending instead of replacing. Over an opaque page
  // that is the same thing; over a transparent one, pixels that became
  // transparent (a card that left, a closed menu, the frames of an animation)
  // keep what was drawn there before, and every full repaint (each showing)
  // darkens the shadows once more. So the window shows whole frames of the
  // page instead, each rendered afresh, which replace the view's picture.
  static void on_view_realize(GtkWidget* view, gpointer) {
    if (GdkWindow* gw = gtk_widget_get_window(view)) {
      gdk_window_set_invalidate_handler(gw, &GtkWin::on_view_invalidated);
    }
  }
  // The view asks to be drawn again: its page changed.
  static void on_view_invalidated(GdkWindow* gw, cairo_region_t* region) {
    gpointer widget = nullptr;
    gdk_window_get_user_data(gw, &widget);
    if (!widget) return;
    auto* w = static_cast<GtkWin*>(g_object_get_data(G_OBJECT(widget), "ivlora-window"));
    // Not when the new frame itself asks for the view to be drawn.
    if (w && !w->redrawing_) w->page_changed(region);
  }
  // A change that lies, with a margin, where the last whole frame is opaque
  // has no transparent pixel for the view to blend: its own picture is right
  // there, and shows there until the next whole frame. Each whole frame
  // renders the entire page again, which for the timer widget's countdown
  // doubled the cost of every second.
  void page_changed(const cairo_region_t* region) {
    // An opaque page's own picture is right wherever it changed.
    if (frame_ && !frame_in_flight_ && region && !settling() &&
        (!see_through_ || opaque_in_frame(region))) {
      if (!fresh_) fresh_ = cairo_region_create();
      cairo_region_union(fresh_, region);
      return;
    }
    request_frame();
  }
  bool opaque_in_frame(const cairo_region_t* region) const {
    // Pixels just outside the change count too: an opaque part that goes
    // away beside a transparent one uncovers transparency.
    constexpr int kMargin = 2;
    if (cairo_surface_get_type(frame_) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(frame_) != CAIRO_FORMAT_ARGB32) {
      return false;
    }
    cairo_surface_flush(frame_);
    const unsigned char* data = cairo_image_surface_get_data(frame_);
    const int stride = cairo_image_surface_get_stride(frame_);
    const int width = cairo_image_surface_get_width(frame_);
    const int height = cairo_image_surface_get_height(frame_);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(frame_, &sx, &sy);
    if (!data) return false;
    for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      const int x0 = static_cast<int>(std::floor((r.x - kMargin) * sx));
      const int y0 = static_cast<int>(std::floor((r.y - kMargin) * sy));
      const int x1 = static_cast<int>(std::ceil((r.x + r.width + kMargin) * sx));
      const int y1 = static_cast<int>(std::ceil((r.y + r.height + kMargin) * sy));
      if (x0 < 0 || y0 < 0 || x1 > width || y1 > height) return false;
      for (int y = y0; y < y1; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = x0; x < x1; ++x) {
          if ((row[x] >> 24) != 0xff) return false;
        }
      }
    }
    return true;
  }
  void forget_frame() {
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = nullptr;
    if (fresh_) cairo_region_destroy(fresh_);
    fresh_ = nullptr;
  }
  void request_frame() {
    // An opaque page shows its own picture, except right after showing.
    if (destroyed_.load() || (!see_through_ && !pending_show_ && !settling())) return;
    // One frame at a time; changes meanwhile ask for one more afterwards.
    if (frame_in_flight_) {
      frame_again_ = true;
      return;
    }
    frame_in_flight_ = true;
    auto* self = new std::weak_ptr<GtkWin>(weak_from_this());
    // An opaque page's frame has the view's own background where the page
    // draws none, as the view's own picture has.
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 see_through_ ? WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND
                                              : WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, &GtkWin::on_frame, self);
  }
  static void on_frame(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<GtkWin>> weak(static_cast<std::weak_ptr<GtkWin>*>(data));
    cairo_surface_t* frame =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    auto w = weak->lock();
    if (!w || w->destroyed_.load()) {
      if (frame) cairo_surface_destroy(frame);
      return;
    }
    w->frame_in_flight_ = false;
    // Without a frame there is nothing better to wait for.
    if (!frame && w->pending_show_) w->come_on_screen();
    if (frame && w->pending_show_ && blank(frame)) {
      // The page has not drawn what it is shown for yet (the timer widget
      // learns the timer's state only as it shows): look again shortly.
      cairo_surface_destroy(frame);
      w->frame_again_ = false;
      w->look_again_soon();
      return;
    }
    if (frame) {
      w->forget_frame();
      w->frame_ = frame;
      if (w->pending_show_) w->come_on_screen();
      w->redrawing_ = true;
      gtk_widget_queue_draw(GTK_WIDGET(w->view_));
      w->redrawing_ = false;
    }
    if (w->frame_again_) {
      w->frame_again_ = false;
      w->request_frame();
    }
  }
  // After the view drew its own picture: the whole frame replaces it, and
  // where there is none yet, nothing shows.
  static gboolean on_view_drawn(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    // An opaque page replaces every pixel it updates by itself; only the
    // frame it came on screen with is laid over it until it has.
    if (!w->see_through_ && !w->frame_) return FALSE;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (w->frame_) {
      if (w->fresh_) {
        // The view's own picture stays where it is newer than the frame.
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(w->view_), &a);
        const cairo_rectangle_int_t all{0, 0, a.width, a.height};
        cairo_region_t* older = cairo_region_create_rectangle(&all);
        cairo_region_subtract(older, w->fresh_);
        gdk_cairo_region(cr, older);
        cairo_region_destroy(older);
        cairo_clip(cr);
      }
      cairo_set_source_surface(cr, w->frame_, 0, 0);
    } else {
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    return FALSE;
  }
  void set_see_through(bool on) {
    see_through_ = on;
    cut_to_content();
    GdkRGBA clear{0, 0, 0, 0};
    GdkRGBA white{1, 1, 1, 1};
    webkit_web_view_set_background_color(view_, on ? &clear : &white);
    tell_page_surface();
    forget_frame();
    if (on) request_frame();
    gtk_widget_queue_draw(GTK_WIDGET(view_));
  }
  // The page learns which variant to draw from its root element's
  // data-surface: "clear" or "opaque".
  void tell_page_surface() {
    const std::string script = std::string("document.documentElement.dataset.surface = '") +
                               (see_through_ ? "clear" : "opaque") + "';";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  static void on_composited_changed(GdkScreen* screen, gpointer data) {
    static_cast<GtkWin*>(data)->set_see_through(gdk_screen_is_composited(screen));
  }

  // A hidden window's frame is out of date by the time it shows again.
  static void on_unmap(GtkWidget*, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    w->forget_frame();
    w->set_x_background(nullptr);
  }

  // ---- showing only a drawn page ----
  //
  // A window that comes on screen shows its empty background (black without
  // a compositing manager, an empty box with one) until the page's first
  // frame in it arrives, a few hundred milliseconds later. So a transparent
  // window asked to show first gets a whole frame of its page at the size it
  // will have, rendered while it is still hidden; that frame becomes the X
  // window's background, which the X server itself shows wherever the window
  // comes on screen, before the toolkit has drawn anything; and only then is
  // the window shown. Its first picture on screen is the page.
  void show_when_drawn() {
    if (pending_show_) return;
    pending_show_ = true;
    ++show_serial_;
    forget_frame();
    // The view takes the window's size now, as it would when shown, so that
    // the frame is the picture the window will have.
    gtk_widget_realize(win_);
    cut_to_content();
    gtk_widget_get_preferred_size(win_, nullptr, nullptr);
    GtkAllocation a{0, 0, size_.first, size_.second};
    gtk_widget_size_allocate(win_, &a);
    request_frame();
    // A page that never draws must not keep its window away for good.
    auto* later = new std::pair<std::weak_ptr<GtkWin>, unsigned>(weak_from_this(), show_serial_);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kHoldLimitMs,
        +[](gpointer p) -> gboolean {
          auto* pending = static_cast<std::pair<std::weak_ptr<GtkWin>, unsigned>*>(p);
          auto w = pending->first.lock();
          if (w && !w->destroyed_.load() && w->pending_show_ &&
              w->show_serial_ == pending->second) {
            w->come_on_screen();
          }
          return G_SOURCE_REMOVE;
        },
        later, [](gpointer p) { delete static_cast<std::pair<std::weak_ptr<GtkWin>, unsigned>*>(p); });
  }
  // A hidden page tells nothing of its changes, so a window waiting for its
  // page to draw asks for frames until one holds a picture or the wait for it
  // has run out.
  void look_again_soon() {
    auto* weak = new std::pair<std::weak_ptr<GtkWin>, unsigned>(weak_from_this(), show_serial_);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kLookAgainMs,
        +[](gpointer p) -> gboolean {
          auto* pending = static_cast<std::pair<std::weak_ptr<GtkWin>, unsigned>*>(p);
          auto w = pending->first.lock();
          if (w && !w->destroyed_.load() && w->pending_show_ &&
              w->show_serial_ == pending->second) {
            w->request_frame();
          }
          return G_SOURCE_REMOVE;
        },
        weak, [](gpointer p) { delete static_cast<std::pair<std::weak_ptr<GtkWin>, unsigned>*>(p); });
  }
  // A frame of one colour all over: the page has drawn nothing on its
  // background.
  static bool blank(cairo_surface_t* frame) {
    if (cairo_surface_get_type(frame) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_surface_flush(frame);
    const unsigned char* data = cairo_image_surface_get_data(frame);
    const int width = cairo_image_surface_get_width(frame);
    const int height = cairo_image_surface_get_height(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    if (!data || width <= 0 || height <= 0) return false;
    const uint32_t first = *reinterpret_cast<const uint32_t*>(data);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        if (row[x] != first) return false;
      }
    }
    return true;
  }
  void come_on_screen() {
    pending_show_ = false;
    appeared_at_ = g_get_monotonic_time();
    if (frame_) set_x_background(frame_);
    gtk_widget_show(win_);
    // An opaque page shows its own picture again once it surely has one.
    auto* later = new std::pair<std::weak_ptr<GtkWin>, gint64>(weak_from_this(), appeared_at_);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(kSettleUs / 1000),
        +[](gpointer p) -> gboolean {
          auto* shown = static_cast<std::pair<std::weak_ptr<GtkWin>, gint64>*>(p);
          auto w = shown->first.lock();
          if (w && !w->destroyed_.load() && !w->see_through_ && w->appeared_at_ == shown->second &&
              w->frame_) {
            w->forget_frame();
            gtk_widget_queue_draw(GTK_WIDGET(w->view_));
          }
          return G_SOURCE_REMOVE;
        },
        later, [](gpointer p) { delete static_cast<std::pair<std::weak_ptr<GtkWin>, gint64>*>(p); });
  }
  // Where the screen cannot show through, the window is cut (its X shape,
  // which also takes the clicks) to the page's content, so that neither the
  // page's margin nor black shows around it.
  void cut_to_content() {
    GdkWindow* gw = win_ ? gtk_widget_get_window(win_) : nullptr;
    if (!gw) return;
    if (see_through_ || !spec_.opaque_content) {
      if (cut_) gdk_window_shape_combine_region(gw, nullptr, 0, 0);
      cut_ = false;
      return;
    }
    const shell::Insets& in = *spec_.opaque_content;
    const cairo_rectangle_int_t content{in.left, in.top,
                                        std::max(1, size_.first - in.left - in.right),
                                        std::max(1, size_.second - in.top - in.bottom)};
    cairo_region_t* shape = cairo_region_create_rectangle(&content);
    gdk_window_shape_combine_region(gw, shape, 0, 0);
    cairo_region_destroy(shape);
    cut_ = true;
  }
  // The X window's background picture (none: the toolkit's default).
  void set_x_background(cairo_surface_t* picture) {
    if (!picture && !x_background_) return;
    x_background_ = gtk::set_x_background(gtk_widget_get_window(win_), picture) && picture;
  }
  // Right after showing, the view's own picture may still be empty, so its
  // changes are shown through whole frames for a moment.
  bool settling() const {
    return appeared_at_ && g_get_monotonic_time() - appeared_at_ < kSettleUs;
  }

  // The colour the window and its view show where the page has not painted,
  // chosen when the window is built.
  std::optional<GdkRGBA> pick_background() const {
    const auto& pick =
        spec_.background_dark && desktop_prefers_dark() ? spec_.background_dark : spec_.background;
    if (!pick) return std::nullopt;
    return GdkRGBA{pick->r / 255.0, pick->g / 255.0, pick->b / 255.0, pick->a / 255.0};
  }
  const std::optional<GdkRGBA>& background() const { return background_; }
  // The X server fills the window with it the moment the window comes on
  // screen, before the toolkit has drawn anything (a window re-created on a
  // busy GUI thread comes up a good while before its first drawing).
  static void on_window_realized(GtkWidget* widget, gpointer data) {
    if (auto c = static_cast<GtkWin*>(data)->background()) {
      set_x_background_colour(gtk_widget_get_window(widget), *c);
    }
  }
  // Beneath the view, until it is laid out and has drawn: the background
  // rather than the toolkit theme's window colour.
  static gboolean on_window_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    if (auto c = static_cast<GtkWin*>(data)->background()) {
      gdk_cairo_set_source_rgba(cr, &*c);
      cairo_paint(cr);
    }
    return FALSE;
  }

  // A window the user may not resize still takes every size the program
  // asks for, smaller as well as larger. The toolkit would size such a
  // window to its content's natural size, and a web view's natural size is
  // its page's, which fills the window: the window could then only grow.
  // So the toolkit sees a resizable window, and the window manager sees a
  // fixed size (minimum = maximum) and no resize function.
  void pin_size(int width, int height) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    GdkGeometry g{};
    g.min_width = g.max_width = width;
    g.min_height = g.max_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win_), nullptr, &g,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  void move_to(int x, int y) {
    last_pos_ = std::make_pair(x, y);
    gtk_window_move(GTK_WINDOW(win_), x, y);
  }
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    // Only a move the user made counts: the first placement by the window
    // manager and the places the program asked for itself are not reported.
    if (!w->last_pos_) {
      w->last_pos_ = std::make_pair(x, y);
    } else if (w->last_pos_->first != x || w->last_pos_->second != y) {
      w->last_pos_ = std::make_pair(x, y);
      WindowEvent ev{WindowEventKind::Moved, scaled(x, y, gtk_widget_get_scale_factor(widget))};
      w->shell_->window_event(w->spec_.label, ev);
    }
    return FALSE;
  }
  static void on_realize(GtkWidget* widget, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    if (w->spec_.minimizable && w->spec_.maximizable) return;
    int fns = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
    if (w->spec_.resizable) fns |= GDK_FUNC_RESIZE;
    if (w->spec_.minimizable) fns |= GDK_FUNC_MINIMIZE;
    if (w->spec_.maximizable) fns |= GDK_FUNC_MAXIMIZE;
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(fns));
  }
  static gboolean on_button_press(GtkWidget*, GdkEvent* ev, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    if (w->last_press_) gdk_event_free(w->last_press_);
    w->last_press_ = gdk_event_copy(ev);
    w->button_down_ = true;
    return FALSE;
  }
  static gboolean on_key_press(GtkWidget*, GdkEventKey* ev, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    const guint mods = ev->state & gtk_accelerator_get_default_mod_mask();
    if (!w->spec_.zoom_hotkeys || (mods & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
    const double zoom = webkit_web_view_get_zoom_level(w->view_);
    double next = zoom;
    switch (ev->keyval) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add:
        next = zoom + 0.2;
        break;
      case GDK_KEY_minus:
      case GDK_KEY_underscore:
      case GDK_KEY_KP_Subtract:
        next = zoom - 0.2;
        break;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        next = 1.0;
        break;
      default:
        return FALSE;
    }
    webkit_web_view_set_zoom_level(w->view_, std::clamp(next, 0.2, 10.0));
    return TRUE;
  }
  static gboolean on_button_release(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWin*>(data)->button_down_ = false;
    return FALSE;
  }
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
    auto* w = static_cast<GtkWin*>(data);
    // A new document has no listeners yet, and draws for the screen as it is.
    if (ev == WEBKIT_LOAD_STARTED) w->listeners_.clear();
    if (ev == WEBKIT_LOAD_COMMITTED && w->spec_.transparent) w->tell_page_surface();
  }
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d,
                                   WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* nav = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(d));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
        if (is_own_uri(uri)) {
          webkit_policy_decision_use(d);
        } else {
          webkit_policy_decision_ignore(d);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(d);
        return TRUE;
      default:
        return FALSE;
    }
  }
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    std::fprintf(stderr, "[pavix] the web process of the window %s ended (%s)\n",
                 static_cast<GtkWin*>(data)->spec_.label.c_str(),
                 reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  }

  GtkShell::Impl* shell_;
  WindowSpec spec_;
  GtkWidget* win_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  // Transparent windows: the page's last whole frame, drawn over the view's.
  cairo_surface_t* frame_ = nullptr;
  // Where the view's own picture is newer than frame_ (opaque changes).
  cairo_region_t* fresh_ = nullptr;
  bool redrawing_ = false;
  // The screen composites: a transparent window shows the desktop behind
  // its page. Otherwise it shows black there, so the page draws an opaque
  // variant of itself.
  bool see_through_ = false;
  bool frame_in_flight_ = false;
  bool frame_again_ = false;
  // Asked to show; on screen once a whole frame of the page is there.
  bool pending_show_ = false;
  unsigned show_serial_ = 0;
  // The X window's background is a picture of the page.
  bool x_background_ = false;
  // When the window last came on screen (monotonic microseconds).
  gint64 appeared_at_ = 0;
  static constexpr gint64 kSettleUs = 1000000;
  // The window is cut to its page's content.
  bool cut_ = false;
  // What the window shows where its page has not painted (opaque windows).
  std::optional<GdkRGBA> background_;
  // The size asked for last (logical pixels).
  std::pair<int, int> size_{1, 1};
  std::atomic<bool> destroyed_{false};
  std::optional<std::pair<int, int>> last_pos_;
  GdkEvent* last_press_ = nullptr;
  bool button_down_ = false;
  std::map<std::string, std::set<int64_t>> listeners_;
  int64_t next_listener_ = 0;
  // GUI thread: long string arguments on their way, by part id.
  PendingTexts parts_;
};

void GtkWin::make_view(WebKitWebContext* ctx, WebKitWebView* related) {
  // The page-side object, with this window's label.
  std::string script = "(";
  script.append(ivlora_bridge_js, ivlora_bridge_js_end);
  script += ")(" + json(spec_.label).dump() + ");";
  ucm_ = webkit_user_content_manager_new();
  WebKitUserScript* us =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm_, us);
  webkit_user_script_unref(us);
  g_signal_connect(ucm_,
                   (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(&GtkWin::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm_, kHandlerName,
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  // Software rendering: our pages are small and static enough, and GPU
  // compositing costs about 70 MiB per web process tree.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (spec_.background_throttling_disabled) {
    // Hidden pages keep their timers and animations at full rate and their
    // process is never suppressed.
    disable_feature(settings, "HiddenPageDOMTimerThrottling");
    disable_feature(settings, "HiddenPageCSSAnimationSuspension");
    disable_feature(settings, "PageVisibilityBasedProcessSuppression");
  }

  // A related view takes the automation flag from the view it joins.
  GObject* obj =
      related
          ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                  "user-content-manager", ucm_, "settings", settings, nullptr))
          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager",
                                  ucm_, "settings", settings, "is-controlled-by-automation",
                                  static_cast<gboolean>(shell_->options.automation), nullptr));
  g_object_unref(settings);
  view_ = WEBKIT_WEB_VIEW(obj);

  if (!spec_.resizable) {
    const int width = std::max(1, static_cast<int>(std::lround(spec_.width)));
    const int height = std::max(1, static_cast<int>(std::lround(spec_.height)));
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  }
  if (spec_.transparent) {
    // Clear only while the screen composites (set_see_through).
    GdkRGBA clear{0, 0, 0, 0};
    GdkRGBA white{1, 1, 1, 1};
    webkit_web_view_set_background_color(view_, see_through_ ? &clear : &white);
    g_object_set_data(G_OBJECT(view_), "ivlora-window", this);
    g_signal_connect_after(view_, "realize", G_CALLBACK(&GtkWin::on_view_realize), this);
    g_signal_connect_after(view_, "draw", G_CALLBACK(&GtkWin::on_view_drawn), this);
  } else if (auto c = background()) {
    webkit_web_view_set_background_color(view_, &*c);
  }

  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkWin::on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&GtkWin::on_button_release), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWin::on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWin::on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWin::on_web_process_terminated),
                   this);
}

void GtkWin::load_page() {
  const std::string uri = std::string(kOrigin) + spec_.page;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkWin::create(WebKitWebContext* ctx, WebKitWebView* related) {
  background_ = pick_background();
  make_view(ctx, related);

  win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(win_);
  gtk_window_set_title(gw, spec_.title.c_str());
  const int width = std::max(1, static_cast<int>(std::lround(spec_.width)));
  const int height = std::max(1, static_cast<int>(std::lround(spec_.height)));
  gtk_window_set_default_size(gw, width, height);
  size_ = {width, height};
  if (!spec_.resizable) pin_size(width, height);
  if (spec_.min_width || spec_.min_height) {
    GdkGeometry g{};
    g.min_width = static_cast<int>(std::lround(spec_.min_width.value_or(0)));
    g.min_height = static_cast<int>(std::lround(spec_.min_height.value_or(0)));
    gtk_window_set_geometry_hints(gw, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  if (spec_.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(gw, spec_.decorations);
  gtk_window_set_keep_above(gw, spec_.always_on_top);
  if (spec_.all_workspaces) gtk_window_stick(gw);
  gtk_window_set_skip_taskbar_hint(gw, spec_.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, spec_.skip_taskbar);
  gtk_window_set_focus_on_map(gw, spec_.focused);
  gtk_window_set_accept_focus(gw, spec_.accepts_focus);
  switch (spec_.type) {
    case WindowType::Notification:
      gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
      break;
    case WindowType::Utility:
      gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
      break;
    case WindowType::Normal:
      break;
  }
  if (spec_.transparent) {
    if (GdkVisual* v = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win_))) {
      gtk_widget_set_visual(win_, v);
    }
    gtk_widget_set_app_paintable(win_, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(win_);
    g_signal_connect(screen, "composited-changed", G_CALLBACK(&GtkWin::on_composited_changed),
                     this);
    g_signal_connect(win_, "unmap", G_CALLBACK(&GtkWin::on_unmap), this);
    set_see_through(gdk_screen_is_composited(screen));
  } else if (background()) {
    gtk_widget_set_app_paintable(win_, TRUE);
    g_signal_connect(win_, "draw", G_CALLBACK(&GtkWin::on_window_draw), this);
    g_signal_connect_after(win_, "realize", G_CALLBACK(&GtkWin::on_window_realized), this);
  }

  gtk_container_add(GTK_CONTAINER(win_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(win_, "delete-event", G_CALLBACK(&GtkWin::on_delete), this);
  g_signal_connect(win_, "destroy", G_CALLBACK(&GtkWin::on_destroy), this);
  g_signal_connect(win_, "configure-event", G_CALLBACK(&GtkWin::on_configure), this);
  g_signal_connect(win_, "realize", G_CALLBACK(&GtkWin::on_realize), this);
  g_signal_connect(win_, "key-press-event", G_CALLBACK(&GtkWin::on_key_press), this);

  load_page();
  if (spec_.visible) gtk_widget_show(win_);
}

void GtkWin::renew_view(WebKitWebContext* ctx, WebKitWebView* related) {
  // The old page's frame is no picture of the new one.
  forget_frame();
  g_signal_handlers_disconnect_by_data(ucm_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (last_press_) gdk_event_free(last_press_);
  last_press_ = nullptr;
  button_down_ = false;
  listeners_.clear();
  // The window held the only reference: the old view and its page go.
  gtk_container_remove(GTK_CONTAINER(win_), GTK_WIDGET(view_));
  g_object_unref(ucm_);
  make_view(ctx, related);
  gtk_container_add(GTK_CONTAINER(win_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  load_page();
}

void GtkWin::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<GtkResponder>(shell_, reply, jsc_value_get_context(value));
  // Only our own pages may call; navigation elsewhere is refused anyway.
  if (!is_own_uri(webkit_web_view_get_uri(view_))) {
    responder->reject("commands are accepted only from the program's own pages");
    return;
  }
  if (take_text_part(value, parts_)) {
    responder->resolve("null");
    return;
  }
  // A large message (a backup's text) leaves much freed memory behind;
  // it goes back to the system once the command and its copies are gone.
  std::size_t size = 0;
  struct Trim {
    const std::size_t& size;
    ~Trim() {
      if (size >= kLargeMessage) malloc_trim(0);
    }
  } trim{size};
  json msg = read_command_message(value, parts_, &size);
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    responder->reject("malformed command message");
    return;
  }
  std::string cmd = msg["cmd"].get<std::string>();
  json args = msg.contains("args") ? std::move(msg["args"]) : json::object();
  if (!args.is_object()) {
    responder->reject("invalid args for command " + cmd + ": expected an object");
    return;
  }
  if (cmd.rfind("shell:", 0) == 0) {
    if (!config::shell_command_allowed(spec_.label, cmd)) {
      responder->reject(cmd + " not allowed on window " + spec_.label);
      return;
    }
    shell_command(cmd, args, responder);
    return;
  }
  Invoke inv;
  inv.command = cmd;
  inv.args = std::move(args);
  inv.window_label = spec_.label;
  inv.responder = responder;
  // A command that throws counts as handled: its dropped responder answers
  // the page with a failure rather than "not found".
  const bool handled = shell_->hooks_live && shell_->hooks.command &&
                       guarded("a command", true, [&] { return shell_->hooks.command(inv); });
  if (!handled) responder->reject("Command " + cmd + " not found");
}

void GtkWin::shell_command(const std::string& cmd, const json& args,
                           const std::shared_ptr<Responder>& r) {
  if (cmd == config::kShellListen) {
    auto ev = args.find("event");
    if (ev == args.end() || !ev->is_string()) return r->reject("listen needs an event name");
    const int64_t id = ++next_listener_;
    listeners_[ev->get<std::string>()].insert(id);
    return r->resolve(std::to_string(id));
  }
  if (cmd == config::kShellUnlisten) {
    auto ev = args.find("event");
    auto id = args.find("id");
    if (ev == args.end() || !ev->is_string()) return r->reject("unlisten needs an event name");
    if (id != args.end() && id->is_number_integer()) {
      auto it = listeners_.find(ev->get<std::string>());
      if (it != listeners_.end()) {
        it->second.erase(id->get<int64_t>());
        if (it->second.empty()) listeners_.erase(it);
      }
    }
    return r->resolve("null");
  }
  if (cmd == config::kShellStartDragging) {
    if (last_press_ && button_down_) {
      GdkEventButton* b = &last_press_->button;
      gtk_window_begin_move_drag(GTK_WINDOW(win_), static_cast<int>(b->button),
                                 static_cast<int>(b->x_root), static_cast<int>(b->y_root), b->time);
    }
    return r->resolve("null");
  }
  if (cmd == config::kShellPopupMenu) {
    auto items = args.find("items");
    if (items == args.end() || !items->is_array()) return r->reject("the menu needs items");
    return popup_menu(*items, r);
  }
  r->reject("Command " + cmd + " not found");
}

namespace {

struct MenuChoice {
  std::shared_ptr<Responder> responder;
  std::string id;
};

}  // namespace

void GtkWin::popup_menu(const json& items, const std::shared_ptr<Responder>& r) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    auto sep = item.find("separator");
    if (sep != item.end() && sep->is_boolean() && sep->get<bool>()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    auto id = item.find("id");
    auto text = item.find("text");
    if (id == item.end() || !id->is_string() || text == item.end() || !text->is_string()) continue;
    GtkWidget* mi = gtk_menu_item_new_with_label(text->get<std::string>().c_str());
    auto* choice = new MenuChoice{r, id->get<std::string>()};
    g_signal_connect_data(
        mi, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
          auto* c = static_cast<MenuChoice*>(d);
          c->responder->resolve(json(c->id).dump(-1, ' ', false, json::error_handler_t::replace));
        }),
        choice, [](gpointer d, GClosure*) { delete static_cast<MenuChoice*>(d); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(view_), nullptr);
  // The menu closes before its item is activated; the "no choice" answer
  // waits for an idle moment so that a chosen item answers first.
  auto* pending = new std::shared_ptr<Responder>(r);
  g_signal_connect_data(
      menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer d) {
        auto* resp = new std::shared_ptr<Responder>(*static_cast<std::shared_ptr<Responder>*>(d));
        g_object_ref(m);
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            +[](gpointer p) -> gboolean {
              auto* rr = static_cast<std::pair<std::shared_ptr<Responder>*, GtkWidget*>*>(p);
              (*rr->first)->resolve("null");
              gtk_widget_destroy(rr->second);
              g_object_unref(rr->second);
              delete rr->first;
              delete rr;
              return G_SOURCE_REMOVE;
            },
            new std::pair<std::shared_ptr<Responder>*, GtkWidget*>(resp, GTK_WIDGET(m)), nullptr);
      }),
      pending, [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<Responder>*>(d); },
      GConnectFlags(0));
  GdkEvent* trigger = last_press_;
  gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  if (!gtk_widget_get_visible(menu)) {
    // No pointer grab (no button down, no focus): nothing was shown.
    r->resolve("null");
    gtk_widget_destroy(menu);
  }
}

// ---- the shell ----

WebKitWebContext* GtkShell::Impl::ensure_web_context() {
  if (web_context) return web_context;
  auto data = self->app_data_dir();
  const std::string data_dir =
      data ? (data->string() + "/webview") : std::string(g_get_user_data_dir()) + "/webview";
  const std::string cache_dir =
      std::string(g_get_user_cache_dir()) + "/" + options.app_id + "/webview";
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context = webkit_web_context_new_with_website_data_manager(dm);
  // The toolkit and the web context have looked for GL by now; the web
  // processes started from here on need theirs.
  if (gl_kept_out) {
    g_unsetenv("GDK_GL");
    g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
    gl_kept_out = false;
  }
  g_object_unref(dm);
  // Our pages come from memory; no page or resource cache is worth its RAM.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context, kScheme, &Impl::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(&Impl::on_automation_started),
                     this);
  }
  return web_context;
}

void GtkShell::Impl::on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  auto* d = static_cast<Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(req);
  auto served = d->server.serve(path ? path : "");
  if (served && !served->ok()) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served->error().c_str());
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
    return;
  }
  GInputStream* stream = nullptr;
  WebKitURISchemeResponse* resp = nullptr;
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!served) {
    // No content for an unknown path: a plain 404, never an empty page.
    stream = g_memory_input_stream_new();
    resp = webkit_uri_scheme_response_new(stream, 0);
    webkit_uri_scheme_response_set_status(resp, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(resp, "text/plain");
  } else {
    AssetResponse& a = served->value();
    const gssize size = static_cast<gssize>(a.body.size());
    auto* body = new std::string(std::move(a.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    resp = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(resp, 200, "OK");
    webkit_uri_scheme_response_set_content_type(resp, a.content_type.c_str());
    if (a.csp) soup_message_headers_append(headers, "Content-Security-Policy", a.csp->c_str());
  }
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
}

void GtkShell::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                           gpointer data) {
  auto* d = static_cast<Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, d->options.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Impl::on_automation_create_view), d);
}

WebKitWebView* GtkShell::Impl::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* d = static_cast<Impl*>(data);
  if (auto w = d->find(d->options.automation_label)) return w->view();
  for (auto& w : d->all_windows()) return w->view();
  return nullptr;
}

Result<std::shared_ptr<Window>> GtkShell::Impl::build_window(const WindowSpec& spec) {
  if (find(spec.label)) return make_err("a window labelled " + spec.label + " already exists");
  // The new window joins the shared process as it is: renewing it waits for
  // the next close.
  renew_pending = false;
  WebKitWebContext* ctx = ensure_web_context();
  // One web process for all windows: each new view is related to a living one.
  WebKitWebView* related = nullptr;
  for (auto& w : all_windows()) {
    if (!w->destroyed()) {
      related = w->view();
      break;
    }
  }
  auto w = std::make_shared<GtkWin>(this, spec);
  {
    std::lock_guard lk(windows_m);
    windows[spec.label] = w;
  }
  w->create(ctx, related);
  return std::shared_ptr<Window>(w);
}

void GtkShell::Impl::deliver(GtkWin& w, const std::string& event, const std::string& payload) {
  if (w.destroyed() || !w.listens(event)) return;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "e", "s", event.c_str());
  g_variant_dict_insert(&dict, "p", "s", payload.c_str());
  GVariant* args = g_variant_dict_end(&dict);
  webkit_web_view_call_async_javascript_function(
      w.view(), "const s = window.__IVLORA_SHELL__; if (s) s.__deliver(e, p);", -1, args, nullptr,
      nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::Impl::request_exit(std::optional<int> code, bool restart) {
  if (exiting) return;
  RunEvent req{RunEventKind::ExitRequested, restart ? std::optional<int>(kRestartExitCode) : code};
  const bool prevented = hooks_live && hooks.run_event &&
                         guarded("an exit request", false, [&] { return hooks.run_event(req); });
  if (prevented && !restart) return;
  exiting = true;
  restart_requested = restart;
  exit_code = restart ? 0 : code.value_or(0);
  if (hooks_live && hooks.run_event) {
    guarded("the exit steps", [&] { hooks.run_event(RunEvent{RunEventKind::Exit, std::nullopt}); });
  }
  hooks_live = false;
  if (app) g_application_quit(G_APPLICATION(app));
}

void GtkShell::Impl::window_gone() {
  if (exiting || !started) return;
  // A closed window leaves freed buffers that malloc keeps until asked.
  malloc_trim(0);
  if (!renew_pending) {
    renew_pending = true;
    g_timeout_add_seconds(
        kRenewCheckSeconds,
        +[](gpointer self) -> gboolean {
          return static_cast<Impl*>(self)->renew_web_process() ? G_SOURCE_REMOVE
                                                               : G_SOURCE_CONTINUE;
        },
        this);
  }
  std::lock_guard lk(windows_m);
  if (!windows.empty()) return;
  // The last window closed: ask without a code, as the hook expects.
  queue.post_live([this] {
    if (all_windows().empty()) request_exit(std::nullopt, false);
  });
}

gboolean GtkShell::Impl::on_quit_signal(gpointer data) {
  static_cast<Impl*>(data)->request_exit(0, false);
  // Once is enough: the signal's default action is back, so a second one
  // ends a program whose exit steps hang.
  return G_SOURCE_REMOVE;
}

// The web process the windows share keeps what a closed window's page and
// the cards since then took (its heaps, caches, the sound pipeline) for the
// rest of the day. Once every window left is hidden, their pages move to a
// fresh process, each loading afresh and reading its state from the program
// again, and the old process ends with all that memory. Not at once after
// the close: the main window's close brings a hint card first.
bool GtkShell::Impl::renew_web_process() {
  if (!renew_pending || exiting || !web_context) return true;
  auto living = all_windows();
  for (auto& w : living) {
    if (!w->destroyed() && w->shown_or_coming()) return false;  // later
  }
  renew_pending = false;
  WebKitWebView* related = nullptr;
  for (auto& w : living) {
    if (w->destroyed()) continue;
    w->renew_view(web_context, related);
    if (!related) related = w->view();
  }
  malloc_trim(0);
  return true;
}

void GtkShell::Impl::on_startup(GApplication* app, gpointer data) {
  // Closing every window must not end the program.
  g_application_hold(app);
  auto* d = static_cast<Impl*>(data);
  // A logout or kill (SIGTERM), Ctrl+C (SIGINT) and a closed terminal
  // (SIGHUP) are the user's Quit: the same exit steps run, on the GUI
  // thread, from the main loop rather than inside a signal handler.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, &Impl::on_quit_signal, d);
  const auto& png = d->options.window_icon_png;
  if (png.empty()) return;
  auto full = decode_png(png);
  if (!full) return;
  if (GdkPixbuf* icon = gdk_pixbuf_scale_simple(full.value(), 32, 32, GDK_INTERP_BILINEAR)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  g_object_unref(full.value());
}

int GtkShell::Impl::on_command_line(GApplication*, GApplicationCommandLine* cl, gpointer data) {
  auto* d = static_cast<Impl*>(data);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cl, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  if (!g_application_command_line_get_is_remote(cl) && !d->started) {
    d->started = true;
    if (d->hooks.startup) {
      // A start-up that throws cannot go on: the terminate handler records
      // it as a crash note, rather than the exception unwinding through GLib.
      try {
        d->hooks.startup(args);
      } catch (...) {
        std::terminate();
      }
    }
    return 0;
  }
  const char* cwd = g_application_command_line_get_cwd(cl);
  if (d->hooks_live && d->hooks.second_instance) {
    guarded("a second start", [&] { d->hooks.second_instance(args, cwd ? cwd : ""); });
  }
  return 0;
}

GtkShell::GtkShell(ShellOptions options, AppContext context)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(context))) {
  impl_->self = this;
  impl_->gui_thread = std::this_thread::get_id();
}

GtkShell::~GtkShell() = default;

void GtkShell::set_hooks(ShellHooks hooks) { impl_->hooks = std::move(hooks); }

int GtkShell::run(int argc, char** argv) {
  Impl& d = *impl_;
  d.gui_thread = std::this_thread::get_id();
  // Our pages are small and run little script: the interpreter serves them
  // well, and without the JIT the web process keeps no compiled code or
  // compiler threads. Measured both ways with every window open: the JIT
  // costs about 9 MiB (7 with only its first tier) and half as much CPU
  // again while the timer widget counts a focus phase down, and saves 5 to
  // 20 ms on the main window's heaviest steps with a thousand reminders,
  // whose painting in software costs more than their script. Set before
  // the web processes start, which inherit it; a value the user set stays.
  g_setenv("JSC_useJIT", "false", FALSE);
  // One marker thread for the collector: a helper per core woke on every
  // collection of these small heaps (the timer widget's page collects every
  // few seconds while it counts down) for no measurable gain.
  g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
  // The collector's timer for young objects fires a few seconds after any
  // allocation, so a page that answers a poll every few seconds collected
  // after nearly every one (each a wake of the page's thread and a marker
  // thread started for it, which ended again after it). A three-hundredth
  // of the default time share lets those few kilobytes wait for a later
  // collection (a tenth still collected several times a minute with the
  // main window open); a full young generation still collects.
  g_setenv("JSC_percentCPUPerMBForEdenTimer", "0.00001", FALSE);
  // Its timer for whole collections, likewise: with the young one quiet, it
  // still collected the whole main page about once a minute for the few
  // kilobytes each poll leaves. A heap that grows past its limit still
  // collects.
  g_setenv("JSC_percentCPUPerMBForFullTimer", "0.00001", FALSE);
  // WebKit's memory-pressure monitor wakes every few seconds all day to read
  // the system's memory figures. Our three small pages have nothing worth
  // shedding under pressure, and the program lives in the tray all day.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  // The web processes use the C library's allocator instead of WebKit's own.
  // WebKit's keeps a scavenger thread that, after every burst of allocation
  // (the timer widget's redraw once a second), wakes every few milliseconds
  // for some fifty more to hand memory back: about 600 wake-ups a minute in
  // the web process, for no smaller footprint with our pages. (This process
  // settled on its allocator when the library loaded and keeps it.)
  g_setenv("Malloc", "1", FALSE);
  // The C library's allocator raises its trim threshold each time a large
  // block it had mapped on its own is freed, up to tens of megabytes; from
  // then on the free memory at the top of the heap stays with the process.
  // Loading a page frees such blocks, so the web process kept about 9 MiB
  // it no longer used. Any fixed threshold turns that adjustment off; this
  // one is the allocator's own starting value. (This process does the same
  // through mallopt below.)
  g_setenv("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072", FALSE);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  stop_allocator_thread();
  d.gl_kept_out = keep_gl_out_of_this_process();
  d.argv.assign(argv, argv + argc);
  d.program = choose_program_path(own_executable(), g_getenv("APPIMAGE"), g_getenv("APPDIR"));
  d.app = gtk_application_new(d.options.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(d.app, "startup", G_CALLBACK(&Impl::on_startup), &d);
  g_signal_connect(d.app, "command-line", G_CALLBACK(&Impl::on_command_line), &d);
  const int status = g_application_run(G_APPLICATION(d.app), argc, argv);

  // The loop has ended: nothing is answered any more, and the windows go
  // without events.
  d.hooks_live = false;
  d.queue.close();
  for (auto& w : d.all_windows()) {
    if (!w->destroyed()) gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(w->view())));
  }
  // Dropping the application gives the bus name up, so that a restarted
  // program becomes the primary instance.
  g_object_unref(d.app);
  d.app = nullptr;

  if (d.restart_requested) {
    std::vector<gchar*> args;
    std::string exe = d.program.value_or("/proc/self/exe");
    args.push_back(exe.data());
    for (size_t i = 1; i < d.argv.size(); ++i) args.push_back(d.argv[i].data());
    args.push_back(nullptr);
    GError* err = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &err)) {
      std::fprintf(stderr, "[pavix] restart failed: %s\n", err ? err->message : "unknown error");
      g_clear_error(&err);
    }
  }
  return d.exiting ? d.exit_code : status;
}

Status GtkShell::emit(std::string_view event, std::string payload_json) {
  Impl& d = *impl_;
  d.invoke_on_gui([&d, event = std::string(event), payload = std::move(payload_json)] {
    for (auto& w : d.all_windows()) d.deliver(*w, event, payload);
  });
  return ok_status();
}

Status GtkShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  Impl& d = *impl_;
  d.invoke_on_gui([&d, label = std::string(label), event = std::string(event),
                   payload = std::move(payload_json)] {
    if (auto w = d.find(label)) d.deliver(*w, event, payload);
  });
  return ok_status();
}

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  auto w = impl_->find(label);
  if (!w || w->destroyed()) return nullptr;
  return w;
}

Result<std::shared_ptr<Window>> GtkShell::build_window(const WindowSpec& spec) {
  Impl& d = *impl_;
  return d.call<Result<std::shared_ptr<Window>>>([&d, spec] { return d.build_window(spec); });
}

Result<std::optional<Monitor>> GtkShell::primary_monitor() {
  return impl_->call<Result<std::optional<Monitor>>>([]() -> Result<std::optional<Monitor>> {
    GdkDisplay* disp = gdk_display_get_default();
    if (!disp) return make_err("no display");
    GdkMonitor* m = gdk_display_get_primary_monitor(disp);
    if (!m && gdk_display_get_n_monitors(disp) > 0) m = gdk_display_get_monitor(disp, 0);
    if (!m) return std::optional<Monitor>();
    return std::optional<Monitor>(to_monitor(m));
  });
}

Result<std::vector<Monitor>> GtkShell::available_monitors() {
  return impl_->call<Result<std::vector<Monitor>>>([]() -> Result<std::vector<Monitor>> {
    GdkDisplay* disp = gdk_display_get_default();
    if (!disp) return make_err("no display");
    std::vector<Monitor> out;
    for (int i = 0; i < gdk_display_get_n_monitors(disp); ++i) {
      out.push_back(to_monitor(gdk_display_get_monitor(disp, i)));
    }
    return out;
  });
}

Result<std::optional<Monitor>> GtkShell::monitor_from_point(double x, double y) {
  auto all = available_monitors();
  if (!all) return std::move(all).take_err();
  for (const auto& m : all.value()) {
    if (x >= m.position.x && y >= m.position.y && x < m.position.x + double(m.size.width) &&
        y < m.position.y + double(m.size.height)) {
      return std::optional<Monitor>(m);
    }
  }
  return std::optional<Monitor>();
}

Result<PhysicalPosition> GtkShell::cursor_position() {
  return impl_->call<Result<PhysicalPosition>>([]() -> Result<PhysicalPosition> {
    GdkDisplay* disp = gdk_display_get_default();
    if (!disp) return make_err("no display");
    GdkSeat* seat = gdk_display_get_default_seat(disp);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_err("no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* m = gdk_display_get_monitor_at_point(disp, x, y);
    return scaled(x, y, m ? gdk_monitor_get_scale_factor(m) : 1);
  });
}

Status GtkShell::build_tray(TraySpec spec) {
  Impl& d = *impl_;
  auto shared = std::make_shared<TraySpec>(std::move(spec));
  return d.call<Status>([&d, shared]() -> Status { return d.tray.build(std::move(*shared)); });
}

bool GtkShell::has_tray(std::string_view id) { return impl_->tray.has(id); }

Status GtkShell::set_tray_title(std::string_view id, std::optional<std::string> title) {
  Impl& d = *impl_;
  if (!d.tray.has(id)) return make_err("no tray icon with the id " + std::string(id));
  // Not waited for: the countdown sets it every second from its own thread.
  d.invoke_on_gui(
      [&d, id = std::string(id), title = std::move(title)] { (void)d.tray.set_title(id, title); });
  return ok_status();
}

Status GtkShell::set_menu_item_text(std::string_view item_id, std::string text) {
  Impl& d = *impl_;
  if (!d.tray.has_item(item_id))
    return make_err("no menu item with the id " + std::string(item_id));
  d.invoke_on_gui([&d, id = std::string(item_id), text = std::move(text)] {
    (void)d.tray.set_item_text(id, text);
  });
  return ok_status();
}

Result<std::filesystem::path> GtkShell::app_data_dir() {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return make_err("no user data directory");
  return std::filesystem::path(base) / impl_->options.app_id;
}

Result<std::filesystem::path> GtkShell::download_dir() {
  const char* home = g_get_home_dir();
  auto dir = pick_download_dir(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD),
                               home ? std::filesystem::path(home) : std::filesystem::path());
  if (!dir) return make_err("no download directory");
  return *dir;
}

Result<std::filesystem::path> GtkShell::document_dir() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (!dir || !*dir) return make_err("no documents directory");
  return std::filesystem::path(dir);
}

namespace {

std::filesystem::path autostart_path(const std::string& app_id) {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (app_id + ".desktop");
}

}  // namespace

Status GtkShell::set_autostart(bool enabled) {
  const auto path = autostart_path(impl_->options.app_id);
  std::error_code ec;
  if (!enabled) {
    std::filesystem::remove(path, ec);
    if (ec) return make_err(ec.message());
    return ok_status();
  }
  // The file a restart starts: an update replaces it, and /proc/self/exe
  // may name an AppImage's passing mount.
  if (!impl_->program) return make_err("cannot find the program's own path");
  std::vector<std::string> argv{*impl_->program};
  for (const auto& a : impl_->options.autostart_args) argv.push_back(a);
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return make_err(ec.message());
  const std::string text =
      autostart_entry(impl_->options.product_name, impl_->options.description, argv);
  GError* err = nullptr;
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &err)) {
    std::string msg = err ? err->message : "cannot write the autostart entry";
    g_clear_error(&err);
    return make_err(msg);
  }
  return ok_status();
}

Result<bool> GtkShell::autostart_enabled() {
  std::error_code ec;
  const bool exists = std::filesystem::exists(autostart_path(impl_->options.app_id), ec);
  if (ec) return make_err(ec.message());
  return exists;
}

void GtkShell::exit(int code) {
  Impl& d = *impl_;
  d.queue.post_live([&d, code] { d.request_exit(code, false); });
}

Result<std::filesystem::path> GtkShell::program_path() {
  if (!impl_->program) return make_err("cannot find the program's own path");
  return std::filesystem::path(*impl_->program);
}

void GtkShell::restart() {
  Impl& d = *impl_;
  d.queue.post_live([&d] { d.request_exit(std::nullopt, true); });
}

void GtkShell::run_on_main(std::function<void()> fn) { impl_->queue.post_live(std::move(fn)); }

void GtkShell::spawn(std::function<void()> fn) {
  auto& p = impl_->pool;
  std::lock_guard lk(p->m);
  p->q.push_back(std::move(fn));
  if (p->idle == 0 && p->threads < kPoolThreads) {
    ++p->threads;
    std::thread(pool_worker, p).detach();
  }
  p->cv.notify_one();
}

}  // namespace ivlora::shell::gtk
