// One window of the shell: its widgets and web view, their settings, its
// geometry (size, position, the monitor it is on), focus and keyboard zoom,
// the window events it reports (close requested, destroyed, moved), and
// keeping its view on the program's own pages.
#include "shell/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "shell/gtk/x_background.h"

extern "C" const char ivlora_bridge_js[];
extern "C" const char ivlora_bridge_js_end[];

namespace ivlora::shell::gtk {

namespace {

using nlohmann::json;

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

Result<bool> GtkWin::is_visible() {
  return gui<bool>([](GtkWin& w) -> Result<bool> {
    // A window on its way to the screen counts as shown.
    return w.shown_or_coming();
  });
}

Status GtkWin::show() {
  return act([](GtkWin& w) -> Result<std::monostate> {
    w.release_load();
    const bool appearing = !gtk_widget_get_visible(w.win_);
    if (appearing && w.spec_.transparent && is_x11(gtk_widget_get_display(w.win_))) {
      w.show_when_drawn();
    } else {
      gtk_widget_show(w.win_);
    }
    return std::monostate{};
  });
}

Status GtkWin::hide() {
  return act([](GtkWin& w) -> Result<std::monostate> {
    w.pending_show_ = false;
    // Nothing to wait for out of sight.
    w.take_new_geometry();
    if (w.awaited_size_) w.show_new_picture();
    gtk_widget_hide(w.win_);
    return std::monostate{};
  });
}

Status GtkWin::close() {
  // Deferred so that a close asked for from inside a command or an event
  // hook runs its window events after that hook returned.
  if (destroyed_.load()) return make_err("the window " + spec_.label + " is gone");
  auto self = shared_from_this();
  shell_->queue.post_live([self] {
    if (!self->destroyed_.load()) gtk_window_close(GTK_WINDOW(self->win_));
  });
  return ok_status();
}

Status GtkWin::unminimize() {
  return act([](GtkWin& w) -> Result<std::monostate> {
    gtk_window_deiconify(GTK_WINDOW(w.win_));
    return std::monostate{};
  });
}

Status GtkWin::set_focus() {
  return act([](GtkWin& w) -> Result<std::monostate> {
    gtk_window_present_with_time(GTK_WINDOW(w.win_), gtk_get_current_event_time());
    gtk_widget_grab_focus(GTK_WIDGET(w.view_));
    return std::monostate{};
  });
}

Status GtkWin::set_always_on_top(bool on) {
  return act([on](GtkWin& w) -> Result<std::monostate> {
    gtk_window_set_keep_above(GTK_WINDOW(w.win_), on);
    return std::monostate{};
  });
}

Status GtkWin::set_size(PhysicalSize size) {
  return act([size](GtkWin& w) -> Result<std::monostate> {
    const double s = gtk_widget_get_scale_factor(w.win_);
    const int width = std::max(1, static_cast<int>(std::lround(size.width / s)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height / s)));
    if (w.resize_with_frame(width, height)) return std::monostate{};
    if (!w.spec_.resizable) w.pin_size(width, height);
    gtk_window_resize(GTK_WINDOW(w.win_), width, height);
    w.size_ = {width, height};
    w.cut_to_content();
    // Anchored at the bottom or the right, it moved.
    if (w.on_layer_) w.tell_page_place();
    return std::monostate{};
  });
}

Status GtkWin::set_position(PhysicalPosition pos) {
  return act([pos](GtkWin& w) -> Result<std::monostate> {
    const double s = gtk_widget_get_scale_factor(w.win_);
    w.move_to(static_cast<int>(std::lround(pos.x / s)), static_cast<int>(std::lround(pos.y / s)));
    return std::monostate{};
  });
}

Status GtkWin::set_logical_position(double x, double y) {
  return act([x, y](GtkWin& w) -> Result<std::monostate> {
    w.move_to(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    return std::monostate{};
  });
}

Result<double> GtkWin::scale_factor() {
  return gui<double>([](GtkWin& w) -> Result<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(w.win_));
  });
}

Result<std::optional<Monitor>> GtkWin::current_monitor() {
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

gboolean GtkWin::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  w->shell_->window_event(w->spec_.label, WindowEvent{WindowEventKind::CloseRequested, {}});
  return FALSE;  // the window is destroyed
}

void GtkWin::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  auto self = w->shared_from_this();  // keeps it alive through this handler
  w->destroyed_.store(true);
  g_signal_handlers_disconnect_by_data(w->ucm_, w);
  g_signal_handlers_disconnect_by_data(w->view_, w);
  g_signal_handlers_disconnect_by_data(w->win_, w);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(w->win_), w);
  if (w->last_press_) gdk_event_free(w->last_press_);
  w->last_press_ = nullptr;
  w->frame_.forget();
  if (w->held_) cairo_surface_destroy(w->held_);
  w->held_ = nullptr;
  {
    std::lock_guard lk(w->shell_->windows_m);
    auto it = w->shell_->windows.find(w->spec_.label);
    if (it != w->shell_->windows.end() && it->second.get() == w) w->shell_->windows.erase(it);
  }
  g_object_unref(w->ucm_);
  w->shell_->window_event(w->spec_.label, WindowEvent{WindowEventKind::Destroyed, {}});
  w->shell_->window_gone();
}

// A window the user may not resize still takes every size the program
// asks for, smaller as well as larger. The toolkit would size such a
// window to its content's natural size, and a web view's natural size is
// its page's, which fills the window: the window could then only grow.
// So the toolkit sees a resizable window, and the window manager sees a
// fixed size (minimum = maximum) and no resize function.
void GtkWin::pin_size(int width, int height) {
  gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  GdkGeometry g{};
  g.min_width = g.max_width = width;
  g.min_height = g.max_height = height;
  const auto hints = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  gtk_window_set_geometry_hints(GTK_WINDOW(win_), nullptr, &g, hints);
  // The toolkit hands the hints to the window manager only with its next
  // layout, after the size request that follows or the window's mapping,
  // and the window manager holds those to the old hints: the window came
  // up at its last size, or grew a step late.
  if (GdkWindow* gw = gtk_widget_get_window(win_)) gdk_window_set_geometry_hints(gw, &g, hints);
}

void GtkWin::move_to(int x, int y) {
  // A window that grows upwards moves and grows in one step.
  if (resize_to_) {
    move_with_resize_ = std::make_pair(x, y);
    return;
  }
  last_pos_ = std::make_pair(x, y);
  if (on_layer_) {
    place_on_layer(x, y);
    return;
  }
  gtk_window_move(GTK_WINDOW(win_), x, y);
}

gboolean GtkWin::on_configure(GtkWidget* widget, GdkEvent* ev, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  w->size_taken(ev->configure.width, ev->configure.height, ev->configure.send_event != 0);
  // Only an X server tells a window where it is: elsewhere the toolkit
  // answers (0, 0) for every window, which is no move of the user's.
  if (!is_x11(gtk_widget_get_display(widget))) return FALSE;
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

void GtkWin::on_realize(GtkWidget* widget, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (w->spec_.minimizable && w->spec_.maximizable) return;
  int fns = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (w->spec_.resizable) fns |= GDK_FUNC_RESIZE;
  if (w->spec_.minimizable) fns |= GDK_FUNC_MINIMIZE;
  if (w->spec_.maximizable) fns |= GDK_FUNC_MAXIMIZE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(fns));
}

gboolean GtkWin::on_button_press(GtkWidget*, GdkEvent* ev, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (w->last_press_) gdk_event_free(w->last_press_);
  w->last_press_ = gdk_event_copy(ev);
  w->button_down_ = true;
  return FALSE;
}

gboolean GtkWin::on_key_press(GtkWidget*, GdkEventKey* ev, gpointer data) {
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

gboolean GtkWin::on_button_release(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkWin*>(data)->button_down_ = false;
  return FALSE;
}

void GtkWin::on_load_changed(WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  // A new document has no listeners yet, and draws for the screen as it is.
  if (ev == WEBKIT_LOAD_STARTED) {
    w->listeners_.clear();
    w->painted_ = false;
  }
  if (ev == WEBKIT_LOAD_COMMITTED && w->spec_.transparent) w->tell_page_surface();
  if (ev == WEBKIT_LOAD_FINISHED && w->on_layer_) w->tell_page_place();
}

gboolean GtkWin::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d,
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

void GtkWin::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer data) {
  std::fprintf(stderr, "[pavix] the web process of the window %s ended (%s)\n",
               static_cast<GtkWin*>(data)->spec_.label.c_str(),
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
}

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
  g_signal_connect(ucm_, (std::string("script-message-received::") + kPaintedHandlerName).c_str(),
                   G_CALLBACK(&GtkWin::on_page_painted), this);
  webkit_user_content_manager_register_script_message_handler(ucm_, kPaintedHandlerName);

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
    g_signal_connect(view_, "draw", G_CALLBACK(&GtkWin::on_view_draw), this);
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
  load_held_ = false;
  const std::string uri = std::string(kOrigin) + spec_.page;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkWin::release_load() {
  if (load_held_) load_page();
}

void GtkWin::on_page_painted(WebKitUserContentManager*, JSCValue*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (w->painted_) return;
  w->painted_ = true;
  w->shell_->release_held_loads();
}

void GtkWin::create(WebKitWebContext* ctx, WebKitWebView* related) {
  background_ = pick_background();
  make_view(ctx, related);

  win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A Wayland window cannot keep itself above the others, nor say where it
  // goes: such a window goes onto the desktop's top layer where there is one.
  if (spec_.always_on_top && shell_->layer_shell_supported()) put_on_layer();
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
    fit_visual();
    gtk_widget_set_app_paintable(win_, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(win_);
    g_signal_connect(screen, "composited-changed", G_CALLBACK(&GtkWin::on_composited_changed),
                     this);
    g_signal_connect(win_, "unmap", G_CALLBACK(&GtkWin::on_unmap), this);
    set_see_through(see_through_possible());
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

  // At start-up the main window's page and the small windows' hidden ones
  // share one web process, whose single thread would otherwise parse and
  // run all three pages before the main window's content could show.
  if (!spec_.visible && shell_->page_on_its_way(this)) {
    load_held_ = true;
    shell_->hold_load();
  } else {
    load_page();
  }
  if (spec_.visible) gtk_widget_show(win_);
}

void GtkWin::renew_view(WebKitWebContext* ctx, WebKitWebView* related) {
  // The old page's frame is no picture of the new one.
  frame_.forget();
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

}  // namespace ivlora::shell::gtk
