// One labelled window with its web view. The class is defined in five
// files by concern: gtk_window.cpp (the widgets, geometry, focus and the
// window events), frame_compositor.cpp (the whole frames of a transparent
// window, kept in a WholeFrame), first_paint.cpp (the window's first
// picture on screen), whole_resize.cpp (a transparent window's size changes,
// each shown with a whole frame at the new size), layer_shell_window.cpp (a
// window on a Wayland desktop's layer) and shell_commands.cpp (the page's
// messages and the shell's own commands).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/gtk/gtk_shell_impl.h"
#include "shell/gtk/layer_shell_geometry.h"
#include "shell/gtk/message_json.h"
#include "shell/gtk/whole_frame.h"
#include "shell/shell.h"

namespace ivlora::shell::gtk {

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

  Result<bool> is_visible() override;
  Status show() override;
  Status hide() override;
  Status close() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_always_on_top(bool on) override;
  Status set_size(PhysicalSize size) override;
  Status set_position(PhysicalPosition pos) override;
  Status set_logical_position(double x, double y) override;
  Result<double> scale_factor() override;
  Result<std::optional<Monitor>> current_monitor() override;

  // ---- GUI thread only ----
  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return win_; }
  bool destroyed() const { return destroyed_.load(); }
  // Visible, or shown once its page's frame is there.
  bool shown_or_coming() const { return gtk_widget_get_visible(win_) || pending_show_; }
  // The page has drawn its first content since it last started loading.
  bool page_painted() const { return painted_; }
  // The page waits for another window's first content (start-up).
  bool load_held() const { return load_held_; }
  // Loads a page that was held back, now.
  void release_load();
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

  // ---- the page's messages and the shell's own commands ----
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void shell_command(const std::string& cmd, const nlohmann::json& args,
                     const std::shared_ptr<Responder>& r);
  void listen(const nlohmann::json& args, const std::shared_ptr<Responder>& r);
  void unlisten(const nlohmann::json& args, const std::shared_ptr<Responder>& r);
  void start_dragging(const nlohmann::json& args, const std::shared_ptr<Responder>& r);
  void popup_menu_command(const nlohmann::json& args, const std::shared_ptr<Responder>& r);
  void popup_menu(const nlohmann::json& items, const std::shared_ptr<Responder>& r);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);

  // ---- window events ----
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);

  // ---- whole frames for transparent windows ----
  static void on_view_realize(GtkWidget* view, gpointer);
  static void on_view_invalidated(GdkWindow* gw, cairo_region_t* region);
  void page_changed(const cairo_region_t* region);
  void request_frame();
  void take_frame();
  void ask_page_size();
  static void on_page_size(GObject* source, GAsyncResult* result, gpointer data);
  static void on_frame(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean on_view_draw(GtkWidget* view, cairo_t* cr, gpointer data);
  static gboolean on_view_drawn(GtkWidget*, cairo_t* cr, gpointer data);
  void set_see_through(bool on);
  void tell_page_surface();
  static void on_composited_changed(GdkScreen* screen, gpointer data);
  static void on_unmap(GtkWidget*, gpointer data);

  // GUI thread: calls `f(window)` on the GUI thread after `ms`, unless the
  // window is gone by then.
  template <class F>
  void after(guint ms, F f) {
    struct Job {
      std::weak_ptr<GtkWin> window;
      F f;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        +[](gpointer p) -> gboolean {
          auto* job = static_cast<Job*>(p);
          if (auto w = job->window.lock(); w && !w->destroyed_.load()) job->f(*w);
          return G_SOURCE_REMOVE;
        },
        new Job{weak_from_this(), std::move(f)}, [](gpointer p) { delete static_cast<Job*>(p); });
  }

  // ---- the first picture on screen ----
  void show_when_drawn();
  void look_again_soon();
  static bool blank(cairo_surface_t* frame);
  void come_on_screen();
  void cut_to_content();
  void set_x_background(cairo_surface_t* picture);
  bool settling() const;
  void settle_from_now();
  std::optional<GdkRGBA> pick_background() const;
  const std::optional<GdkRGBA>& background() const { return background_; }
  static void on_window_realized(GtkWidget* widget, gpointer data);
  static gboolean on_window_draw(GtkWidget*, cairo_t* cr, gpointer data);

  // ---- a window on a desktop layer ----
  void put_on_layer();
  void anchor_on_layer(const LayerAnchor& a);
  void place_on_layer(int x, int y);
  // Where the window lies on its layer (logical pixels); none off a layer.
  std::optional<std::pair<int, int>> layer_position() const;
  // Tells the page that place, for its screenX and screenY.
  void tell_page_place();

  // ---- size changes with a whole frame at the new size ----
  // Handles a size change of a transparent window (false: not such a
  // window, or nothing to wait for).
  bool resize_with_frame(int width, int height);
  void lay_out_for_frame(int width, int height);
  // Takes the size (and place) waiting for its frame, with the last whole
  // frame as the window's picture.
  void take_new_geometry();
  void drop_held();
  cairo_rectangle_int_t visible_box(std::pair<int, int> size) const;
  void show_new_picture(int tries = 20);
  void size_taken(int width, int height, bool from_window_manager);
  bool frame_fits(cairo_surface_t* frame) const;
  void look_again_at_size();
  // The X visual a transparent window needs: one with an alpha channel
  // while the screen composites, else the screen's own (changed only while
  // the window is off screen).
  GdkVisual* wanted_visual() const;
  bool visual_fits() const { return gtk_widget_get_visual(win_) == wanted_visual(); }
  void fit_visual();
  // The screen composites and the window's visual has an alpha channel.
  bool see_through_possible() const;

  // ---- geometry, input and the view's own events ----
  void pin_size(int width, int height);
  void move_to(int x, int y);
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data);
  static void on_realize(GtkWidget* widget, gpointer data);
  static gboolean on_button_press(GtkWidget*, GdkEvent* ev, gpointer data);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* ev, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEvent*, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent ev, gpointer data);
  static void on_page_painted(WebKitUserContentManager*, JSCValue*, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d,
                                   WebKitPolicyDecisionType type, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data);

  GtkShell::Impl* shell_;
  WindowSpec spec_;
  GtkWidget* win_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  // The page's last whole frame, drawn over the view's own picture except
  // where that is newer (transparent windows, and any window coming on
  // screen).
  WholeFrame frame_;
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
  // How soon a window waiting for its page to draw looks again.
  static constexpr guint kLookAgainMs = 16;
  // A size waiting for a whole frame at that size, the place that goes with
  // it, and the picture the window keeps showing meanwhile.
  std::optional<std::pair<int, int>> resize_to_;
  std::optional<std::pair<int, int>> move_with_resize_;
  unsigned resize_serial_ = 0;
  cairo_surface_t* held_ = nullptr;
  // The X window's new size, until which `held_` shows.
  std::optional<std::pair<int, int>> awaited_size_;
  // The window is cut to its page's content.
  bool cut_ = false;
  bool load_held_ = false;
  bool painted_ = false;
  // What the window shows where its page has not painted (opaque windows).
  std::optional<GdkRGBA> background_;
  // A surface on the desktop's top layer, anchored so.
  bool on_layer_ = false;
  LayerAnchor anchor_;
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

}  // namespace ivlora::shell::gtk
