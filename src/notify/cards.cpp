/*
 * Turns due reminder occurrences into notification cards and moves those cards through two lists
 * guarded by the notify lock: pending, then shown. enqueue_cards appends to the first,
 * present_cards moves cards on as places and quiet rules allow, and notify_card_action takes an
 * answered card out of the second and writes the answer to the database. Adding, answering and
 * dropping shown cards finish by calling present_cards, so a freed place is refilled at once. Page
 * events and window changes come after the notify lock is released.
 */
#include "notify/cards.h"

#include <algorithm>

#include "db/history.h"
#include "db/store.h"
#include "notify/focus.h"
#include "notify/notify_window.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "schedule/saturate.h"
#include "usage/usage.h"

namespace ivlora {

std::string card_gradient(const Reminder& r, const std::optional<Category>& category) {
  if (r.gradientId) return *r.gradientId;
  if (category) return category->gradientId;
  return "lilac";
}

Result<CardContent> build_notify_card(db::Connection& c, const Reminder& r, int64_t default_snooze,
                                      const HistoryEntry& occurrence, int64_t now) {
  std::optional<Category> category;
  if (r.categoryId) {
    IVL_ASSIGN_OR_RETURN(category, find_category(c, *r.categoryId));
  }
  CardContent out;
  out.title = r.title;
  out.body = r.description;
  // Falls back like the gradient: the reminder's own icon, then the category's, then the bell. The
  // test is whether an icon is set, not whether its text is empty.
  out.icon = r.icon ? *r.icon : category ? category->icon : std::string("bell");
  out.gradientId = card_gradient(r, category);
  if (category) out.categoryName = category->name;
  out.historyId = occurrence.id;
  out.reminderId = r.id;
  out.scheduledAt = occurrence.scheduledAt;
  // A stored length outside the range is pulled in, not refused: 0 becomes 1 minute and 500
  // becomes 240.
  out.snoozeMinutes = std::clamp<int64_t>(r.snoozeDuration.value_or(default_snooze), 1, 240);
  out.snoozeCount = occurrence.snoozeCount;
  // An occurrence due at 1000 is not yet late at 1300 but is at 1301. Once snoozed, it is not
  // marked late however much time has passed.
  out.late = sat_sub(now, occurrence.scheduledAt) >= 301 && occurrence.snoozeCount == 0;
  out.ringInQuiet = r.ringInQuiet;
  return out;
}

std::vector<NotifyCard> cards_from_content(const std::vector<CardContent>& contents) {
  std::vector<NotifyCard> out;
  out.reserve(contents.size());
  for (const auto& cc : contents) {
    NotifyCard c;
    c.key = 'h';
    c.key += std::to_string(cc.historyId);
    c.kind = "reminder";
    c.historyId = cc.historyId;
    c.reminderId = cc.reminderId;
    c.title = cc.title;
    c.body = cc.body;
    c.icon = cc.icon;
    c.categoryName = cc.categoryName;
    c.gradientId = cc.gradientId;
    c.scheduledAt = cc.scheduledAt;
    c.snoozeMinutes = cc.snoozeMinutes;
    c.snoozeCount = cc.snoozeCount;
    c.late = cc.late;
    c.primary = CardAction{"Done", "done"};
    c.canSnooze = true;
    c.canDismiss = true;
    c.ringInQuiet = cc.ringInQuiet;
    out.push_back(std::move(c));
  }
  return out;
}

namespace {

// The caller must hold the notify lock, since both lists are walked here.
bool has_key(const NotifyState& n, std::string_view key) {
  auto same = [&](const NotifyCard& c) { return c.key == key; };
  return std::any_of(n.shown.begin(), n.shown.end(), same) ||
         std::any_of(n.pending.begin(), n.pending.end(), same);
}

}  // namespace

void enqueue_cards(AppState& st, std::vector<NotifyCard> cards) {
  if (cards.empty()) return;
  {
    // The duplicate test and the append under one holding, so that the
    // scheduler and a command enqueuing at once never queue a key twice.
    auto g = st.notify.lock();
    for (auto& c : cards) {
      // Each card is tested against the list as it stands after the previous append, so two cards
      // with the same key inside one batch also end up as one.
      if (!has_key(*g, c.key)) g->pending.push_back(std::move(c));
    }
  }
  // Called outside the block above because present_cards takes the notify lock itself. It runs
  // even when every card was a duplicate, which gives cards held earlier another chance.
  present_cards(st);
}

void present_cards(AppState& st) {
  const Settings s = settings_snapshot(st);
  const int64_t now = st.clock.unix_seconds();
  bool quiet = false;
  // If the local time cannot be worked out, quiet stays false and cards are shown rather than
  // held.
  if (const auto local = local_from_unix(now)) quiet = quiet_window(s, *local).first;
  // The end is exclusive: at the very second of pausedUntil the pause is over.
  const bool paused = s.pausedUntil && now < *s.pausedUntil;

  std::vector<int64_t> moved_history;
  bool moved = false;
  {
    auto g = st.notify.lock();
    if (!g->mounted) return;  // nothing comes into view before the page can show it
    size_t i = 0;
    // The index moves on only past held cards; erasing a moved card slides the next one into its
    // place. With A held and B and C free, i goes to 1, B leaves, and C is then found at 1 too.
    // Held cards keep their order and do not block those behind them.
    while (g->shown.size() < kMaxShownCards && i < g->pending.size()) {
      const NotifyCard& c = g->pending[i];
      if (c.kind == "reminder" && (c.ringInQuiet ? paused : quiet)) {
        ++i;  // held until quiet hours or the pause end
        continue;
      }
      // Read before the move and erase below, after which the reference no longer names this card.
      if (c.historyId) moved_history.push_back(*c.historyId);
      g->shown.push_back(std::move(g->pending[i]));
      g->pending.erase(g->pending.begin() + static_cast<std::ptrdiff_t>(i));
      moved = true;
    }
  }
  if (!moved) return;

  if (!moved_history.empty()) {
    auto db = st.db.lock();
    // Best effort: the card is in view whatever the row says.
    for (int64_t id : moved_history) (void)history_mark_shown(*db, id, now);
  }
  (void)emit_notify_changed(st);
  (void)emit_data_changed(st);
  show_notify_later(st);
}

CardAnswer parse_card_answer(std::string_view action) {
  using Kind = CardAnswer::Kind;
  if (action == "done") return {Kind::Done, {}};
  if (action == "snooze") return {Kind::Snooze, {}};
  if (action == "off") return {Kind::Off, {}};
  // Six is the length of "focus:", so "focus:abc" gives the phase "abc" and a bare "focus:" gives
  // an empty one.
  if (action.starts_with("focus:")) return {Kind::Focus, std::string(action.substr(6))};
  return {Kind::Dismiss, {}};
}

Status notify_card_action(AppState& st, std::string_view key, std::string_view action_text,
                          std::optional<int64_t> minutes) {
  using Kind = CardAnswer::Kind;
  const CardAnswer answer = parse_card_answer(action_text);
  NotifyCard card;
  size_t index = 0;
  bool now_empty = false;
  {
    auto g = st.notify.lock();
    auto it = std::find_if(g->shown.begin(), g->shown.end(),
                           [&](const NotifyCard& c) { return c.key == key; });
    if (it == g->shown.end()) return ok_status();  // already handled, or still pending
    index = static_cast<size_t>(it - g->shown.begin());
    card = std::move(*it);
    // Taking the card out before the database write claims it: a second answer to the same key
    // finds nothing and succeeds without recording twice. The index is kept for putting it back.
    g->shown.erase(it);
    now_empty = g->shown.empty();
  }
  const int64_t now = st.clock.unix_seconds();

  if (card.historyId) {
    const char* usage = "card_dismissed";
    Status recorded;
    {
      auto db = st.db.lock();
      if (answer.kind == Kind::Done) {
        recorded = history_set_status(*db, *card.historyId, HistoryStatus::Done, now);
        usage = "card_done";
      } else if (answer.kind == Kind::Snooze) {
        // Minutes sent with the answer win over the card's own length, and both are clamped: 10
        // gives now + 600 seconds, 1000 gives now + 14400.
        const int64_t length = std::clamp<int64_t>(minutes.value_or(card.snoozeMinutes), 1, 240);
        recorded = history_snooze(*db, *card.historyId, sat_add(now, 60 * length), now);
        usage = "card_snoozed";
      } else {
        // Off and focus answers land here as well, so a card with a history row is recorded as
        // dismissed for them.
        recorded = history_set_status(*db, *card.historyId, HistoryStatus::Dismissed, now);
      }
    }
    if (!recorded.ok()) {
      // The answer was not kept: the card goes back where it was, so the page
      // (which re-reads the queue) still offers it instead of losing it.
      {
        auto g = st.notify.lock();
        // The lock was free during the write, so the same key may have been queued again; putting
        // this card back too would double it.
        if (!has_key(*g, card.key)) {
          if (g->shown.size() < kMaxShownCards) {
            // Other cards may have left meanwhile: a card from index 5 returns to the end when
            // only 3 remain.
            const size_t at = std::min(index, g->shown.size());
            g->shown.insert(g->shown.begin() + static_cast<std::ptrdiff_t>(at), std::move(card));
          } else {
            // Another card took its place meanwhile: it comes up next.
            g->pending.push_front(std::move(card));
          }
        }
      }
      (void)emit_notify_changed(st);
      return recorded;
    }
    track_usage(st, usage, "");
  }

  if (answer.kind == Kind::Off && card.reminderId) {
    {
      auto db = st.db.lock();
      IVL_TRY(store_reminder_enabled(*db, *card.reminderId, false, now));
    }
    auto g = st.notify.lock();
    remove_pending_cards_of(g->pending, *card.reminderId);
    remove_shown_cards_of(g->shown, *card.reminderId);
  } else if (answer.kind == Kind::Focus) {
    start_focus(st, answer.phase, std::nullopt);
  }

  // Asked for before present_cards, which asks for the window again if a pending card moves up; in
  // the reverse order the hide request would come last.
  if (now_empty) hide_notify_later(st);
  (void)emit_notify_changed(st);
  (void)emit_data_changed(st);
  wake_scheduler(st);
  present_cards(st);
  return ok_status();
}

void act_on_card_later(AppState& st, std::string key, std::chrono::seconds delay) {
  // The key is owned by the closure, but the state is held by reference and must outlive the
  // delay.
  run_later(delay, [&st, key = std::move(key)] {
    (void)notify_card_action(st, key, "done", std::nullopt);
  });
}

size_t remove_pending_cards_of(std::deque<NotifyCard>& pending, int64_t reminder_id) {
  const auto before = pending.size();
  // An empty reminderId compares unequal to any number, which is what spares cards without one.
  std::erase_if(pending, [&](const NotifyCard& c) { return c.reminderId == reminder_id; });
  return before - pending.size();
}

size_t remove_shown_cards_of(std::vector<NotifyCard>& shown, int64_t reminder_id) {
  const auto before = shown.size();
  std::erase_if(shown, [&](const NotifyCard& c) { return c.reminderId == reminder_id; });
  return before - shown.size();
}

namespace {

// Takes away the pending and shown cards that match; hides the window at
// once when none is left in view, and tells the page when any was in view.
template <class Pred>
void drop_cards_if(AppState& st, Pred match) {
  size_t lost = 0;
  bool empty = false;
  {
    auto g = st.notify.lock();
    std::erase_if(g->pending, match);
    // Only shown cards are counted, because the count decides whether the page and window need to
    // hear of it.
    lost = std::erase_if(g->shown, match);
    empty = g->shown.empty();
  }
  if (lost == 0) return;  // only pending cards went: nothing on screen changed
  if (empty) hide_notify_window(st);
  (void)emit_notify_changed(st);
  present_cards(st);
}

}  // namespace

void drop_reminder_cards(AppState& st, int64_t reminder_id) {
  drop_cards_if(st, [&](const NotifyCard& c) { return c.reminderId == reminder_id; });
}

void drop_occurrence_cards(AppState& st) {
  drop_cards_if(st, [](const NotifyCard& c) { return c.historyId.has_value(); });
}

}  // namespace ivlora
