// The notification page's commands (mounted, current/peek, layout, action,
// all) and the main window's hide_main and quit_app.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/json_write.h"
#include "db/store.h"
#include "notify/cards.h"
#include "notify/notify_window.h"

namespace ivlora::commands {

namespace {

// What the page reads: the shown cards with their reminders' next firing
// times, and the few settings it needs.
struct NotifySnapshot {
  std::vector<NotifyCard> items;
  size_t waiting = 0;
  Settings settings;
};

NotifySnapshot collect_notify_snapshot(AppState& st) {
  NotifySnapshot snap;
  snap.settings = settings_snapshot(st);
  {
    auto g = st.notify.lock();
    snap.items = g->shown;
    snap.waiting = g->pending.size();
  }
  if (!snap.items.empty()) {
    // Only the next firing time is wanted. The whole reminder row would
    // also derive snoozedUntil by walking the reminder's history, some
    // milliseconds per card once a year of occurrences has piled up, and
    // the page asks again after every change of the queue.
    auto db = st.db.lock();
    for (auto& c : snap.items) {
      c.nextAt.reset();
      // A failed read, or a reminder that is gone, just has none.
      if (!c.reminderId) continue;
      auto next = reminder_next_fire(*db, *c.reminderId);
      if (next.ok()) c.nextAt = *next;
    }
  }
  return snap;
}

std::string write_notify_snapshot(const NotifySnapshot& s) {
  // The last card is also the current one: written once, used twice.
  std::string card = "null";
  std::string out;
  json_write::Object j(out);
  json_write::put_array(j.key("items"), s.items, [&](std::string& o, const NotifyCard& item) {
    card = write_notify_card_json(item);
    o += card;
  });
  j.key("item") += card;
  j.field("waiting", s.waiting);
  j.field("theme", s.settings.theme);
  j.field("soundEnabled", s.settings.soundEnabled);
  j.field("soundVolume", s.settings.soundVolume);
  // The page offers these lengths whatever the settings list.
  j.key("snoozeOptions") += "[5,10,15,20,30,45,60,120]";
  j.field("gentleSnooze", s.settings.gentleSnooze);
  j.field("position", s.settings.notificationPosition);
  j.close();
  return out;
}

void reply_snapshot(Call& c, AppState& st) {
  c.resolve(write_notify_snapshot(collect_notify_snapshot(st)));
}

void notify_mounted(Call& c, AppState& st) {
  {
    auto g = st.notify.lock();
    g->mounted = true;
  }
  present_cards(st);
  reply_snapshot(c, st);
}

void notify_current(Call& c, AppState& st) { reply_snapshot(c, st); }

void notify_layout(Call& c, AppState& st, double raw) {
  const double height = std::isfinite(raw) ? std::clamp(raw, 0.0, 10000.0) : 0.0;
  bool any_shown = false;
  {
    auto g = st.notify.lock();
    g->layoutHeight = height;
    any_shown = !g->shown.empty();
  }
  if (height <= 1.0 || !any_shown) {
    hide_notify_window(st);
  } else {
    place_notify_window(st, height);
    if (auto w = st.shell.window("notify")) {
      auto visible = w->is_visible();
      if (!visible.ok() || !*visible) raise_notify_window(*w);
    }
  }
  c.resolve("null");
}

void notify_action(Call& c, AppState& st, std::string key, std::string action,
                   std::optional<int64_t> minutes) {
  Status r = notify_card_action(st, key, action, minutes);
  if (!r.ok()) return c.reject(r.error());
  c.resolve("null");
}

void notify_all(Call& c, AppState& st, std::string action) {
  std::vector<std::string> keys;
  {
    auto g = st.notify.lock();
    for (const auto& card : g->shown) keys.push_back(card.key);
  }
  for (const auto& key : keys) {
    Status r = notify_card_action(st, key, action, std::nullopt);
    if (!r.ok()) return c.reject(r.error());
  }
  c.resolve("null");
}

void hide_main(Call& c, AppState& st) {
  // The same close as the user's: the window handling leaves the program in
  // the tray.
  if (auto w = st.shell.window("main")) (void)w->close();
  c.resolve("null");
}

void quit_app(Call& c, AppState& st) {
  st.shell.exit(0);
  c.resolve("null");
}

}  // namespace

void register_notify_commands(CommandTable& t) {
  add_command(t, "notify_mounted", notify_mounted);
  add_command(t, "notify_current", notify_current);
  add_command(t, "notify_peek", notify_current);
  add_command(t, "notify_layout", notify_layout, arg::f64("height"));
  add_command(t, "notify_action", notify_action, arg::string("key"), arg::string("action"),
              arg::opt_i64("minutes"));
  add_command(t, "notify_all", notify_all, arg::string("action"));
  add_command(t, "hide_main", hide_main);
  add_command(t, "quit_app", quit_app);
}

}  // namespace ivlora::commands
