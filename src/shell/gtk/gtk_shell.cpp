// The shell's life cycle and the Shell interface: the application (one
// instance over the session bus), start-up, signals and second starts,
// building windows, the exit and restart steps, monitors, the tray, the
// user's folders and autostart. The other pieces: main_queue (work for the
// GUI thread), webkit_env (the environment WebKit starts from), web_context
// (the scheme, automation, renewing the web process), gtk_window (one
// window), frame_compositor (transparent windows' frames), first_paint (a
// window's first picture on screen) and shell_commands (the page bridge and
// the shell's own commands).
#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "shell/gtk/desktop_entry.h"
#include "shell/gtk/gtk_shell_impl.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/pixbuf.h"
#include "shell/gtk/program_path.h"
#include "shell/gtk/user_dirs.h"
#include "shell/gtk/webkit_env.h"

namespace ivlora::shell::gtk {

namespace {

// The path of the running program's file, for starting it again.
std::optional<std::string> own_executable() {
  char* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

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

bool GtkShell::Impl::page_on_its_way(const GtkWin* except) {
  for (auto& w : all_windows()) {
    if (w.get() != except && !w->destroyed() && !w->load_held() && !w->page_painted()) return true;
  }
  return false;
}

void GtkShell::Impl::hold_load() {
  if (loads_held) return;
  loads_held = true;
  g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* d = static_cast<Impl*>(self);
        for (auto& w : d->all_windows()) {
          if (!w->destroyed() && !w->load_held() && !w->page_painted() && w->shown_or_coming()) {
            return G_SOURCE_REMOVE;  // its content, or the limit, releases them
          }
        }
        d->release_held_loads();
        return G_SOURCE_REMOVE;
      },
      this);
  g_timeout_add(
      kHeldLoadLimitMs,
      +[](gpointer self) -> gboolean {
        static_cast<Impl*>(self)->release_held_loads();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShell::Impl::release_held_loads() {
  if (!loads_held) return;
  loads_held = false;
  for (auto& w : all_windows()) {
    if (!w->destroyed()) w->release_load();
  }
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
  tune_webkit_environment();
  d.gl_kept_out = keep_gl_out_of_this_process(settle_display_backend());
  d.argv.assign(argv, argv + argc);
  d.program = choose_program_path(own_executable(), g_getenv("APPIMAGE"), g_getenv("APPDIR"),
                                  read_mountinfo());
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

bool GtkShell::places_windows() {
  Impl& d = *impl_;
  auto r = d.call<Result<bool>>([&d]() -> Result<bool> { return d.places_windows(); });
  return !r.ok() || r.value();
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
