// The shell's window and run events and the second-start callback.
#include "crash/crash_notes.h"
#include "lib/hooks.h"
#include "lib/windows.h"
#include "notify/cards.h"
#include "notify/exit.h"
#include "notify/focus.h"

namespace ivlora {

void handle_window_event(AppState* st, const std::string& label, const shell::WindowEvent& ev) {
  if (st == nullptr) return;
  if (label == kMainWindowLabel && ev.kind == shell::WindowEventKind::CloseRequested) {
    // The close goes ahead: the hidden notification and timer windows keep
    // the program alive in the tray, and exit requests without a code are
    // refused. At most one hint card is waiting or shown at a time.
    if (close_hint_queued(*st)) return;
    enqueue_cards(*st, {close_hint_card(st->clock.unix_seconds())});
    act_on_card_later(*st, kCloseHintKey, std::chrono::seconds(6));
    return;
  }
  // The timer window's listener remembers where the user dragged it.
  if (label == kTimerWindowLabel) handle_timer_window_event(*st, ev);
}

bool on_run_event(AppState* st, shell::Shell& sh, const shell::RunEvent& ev) {
  (void)sh;
  switch (ev.kind) {
    case shell::RunEventKind::ExitRequested:
      // Without a code the request only follows the last window closing:
      // the program lives on in the tray. Quit and restart carry a code.
      return !ev.code.has_value();
    case shell::RunEventKind::Exit: {
      prepare_exit(st);
      // Last, so that only an exit that got this far counts as clean.
      if (auto dir = crash::data_dir()) {
        std::error_code ec;
        std::filesystem::remove(*dir / crash::kRunningMarkerFile, ec);
      }
      return false;
    }
    case shell::RunEventKind::Other:
      return false;
  }
  return false;
}

void on_second_instance(AppState* st, shell::Shell& sh, const std::vector<std::string>& args,
                        const std::string& cwd) {
  // A second start only brings this instance's window up; its arguments
  // (even "--minimized") change nothing here.
  (void)args;
  (void)cwd;
  if (st) {
    show_main_window(*st);
  } else {
    show_main_window(sh);
  }
}

}  // namespace ivlora
