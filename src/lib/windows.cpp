#include "lib/windows.h"

#include <algorithm>

#include "app_config.h"
#include "notify/focus.h"

namespace ivlora {

namespace {

// Both small windows float above everything, on every workspace, outside
// the taskbar, never steal the focus, and keep their pages running at full
// rate while hidden so a card or the countdown is ready the moment they show.
shell::WindowSpec small_window_spec() {
  shell::WindowSpec w;
  w.visible = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.all_workspaces = true;
  w.skip_taskbar = true;
  w.focused = false;
  w.accepts_focus = false;
  w.resizable = false;
  w.minimizable = false;
  w.maximizable = false;
  w.background_throttling_disabled = true;
  return w;
}

}  // namespace

shell::WindowSpec notify_window_spec() {
  shell::WindowSpec w = small_window_spec();
  w.label = kNotifyWindowLabel;
  w.page = "notify.html";
  w.title = "Ivlora reminder";
  w.type = shell::WindowType::Notification;
  w.width = 356;
  w.height = 80;
  // The page's own margin around its cards.
  w.opaque_content = shell::Insets{18, 18, 18, 18};
  return w;
}

shell::WindowSpec timer_window_spec() {
  shell::WindowSpec w = small_window_spec();
  w.label = kTimerWindowLabel;
  w.page = "timer.html";
  w.title = "Ivlora focus timer";
  w.type = shell::WindowType::Utility;
  w.width = kTimerWindowWidth;
  w.height = kTimerWindowHeight;
  // The page's 220 x 44 pill, centred.
  const int dy = static_cast<int>(kTimerWindowHeight - 44) / 2;
  const int dx = static_cast<int>(kTimerWindowWidth - 220) / 2;
  w.opaque_content = shell::Insets{dy, dx, dy, dx};
  return w;
}

Status create_notify_window(AppState& st) {
  if (st.shell.window(kNotifyWindowLabel)) return {};
  auto r = st.shell.build_window(notify_window_spec());
  if (!r.ok()) return std::move(r).take_err();
  return {};
}

Status create_timer_window(AppState& st) {
  if (st.shell.window(kTimerWindowLabel)) return {};
  auto r = st.shell.build_window(timer_window_spec());
  if (!r.ok()) return std::move(r).take_err();
  // The window's own listener needs no registration: the shell hands every
  // window event to handle_window_event, which passes the timer's on.
  return {};
}

shell::WindowSpec main_window_spec_for_theme(std::string_view theme) {
  shell::WindowSpec w = config::main_window_spec();
  if (theme == "light" || theme == "dark") {
    w.background = theme == "light" ? config::kLightCanvas : config::kDarkCanvas;
    w.background_dark.reset();
  }
  return w;
}

void show_main_window(AppState& st) { show_main_window(st.shell, settings_snapshot(st).theme); }

void show_main_window(shell::Shell& sh, std::string_view theme) {
  std::shared_ptr<shell::Window> w = sh.window(kMainWindowLabel);
  if (!w) {
    auto built = sh.build_window(main_window_spec_for_theme(theme));
    if (!built.ok()) return;
    w = std::move(built).value();
    if (!w) return;
  }
  (void)w->unminimize();
  (void)w->show();
  (void)w->set_focus();
}

NotifyCard close_hint_card(int64_t now_unix) {
  NotifyCard c;
  c.key = kCloseHintKey;
  c.kind = "info";
  c.title = "Ivlora is still running";
  c.body = "Your reminders will keep coming. To quit, right-click Ivlora in the system tray.";
  c.icon = "bell";
  c.categoryName = "Ivlora";
  c.gradientId = "cloud";
  c.scheduledAt = now_unix;
  c.primary = CardAction{"Got it", "done"};
  return c;
}

bool close_hint_queued(AppState& st) {
  auto n = st.notify.lock();
  auto is_hint = [](const NotifyCard& c) { return c.key == kCloseHintKey; };
  return std::any_of(n->shown.begin(), n->shown.end(), is_hint) ||
         std::any_of(n->pending.begin(), n->pending.end(), is_hint);
}

}  // namespace ivlora
