// The notification card queue: producers put cards into `pending`,
// `present_cards` brings them into view (at most 12 at a time, holding
// reminder cards back in quiet hours and pauses), and the page's answer comes
// back through `notify_card_action`, which records it in the history and
// takes the card away.
//
// None of these may be called with an AppState lock held: each takes the
// notify, settings and database locks itself, one after the other.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/model.h"
#include "db/sqlite.h"
#include "state/state.h"

namespace ivlora {

// At most this many cards are in view at once.
inline constexpr size_t kMaxShownCards = 12;

// What one reminder occurrence shows, before it becomes a card.
struct CardContent {
  std::string title;
  std::string body;
  std::string icon;
  std::string gradientId;
  std::optional<std::string> categoryName;
  int64_t historyId = 0;
  int64_t reminderId = 0;
  int64_t scheduledAt = 0;
  int64_t snoozeMinutes = 0;
  int64_t snoozeCount = 0;
  bool late = false;
  bool ringInQuiet = false;
  bool operator==(const CardContent&) const = default;
};

// The reminder's gradient, else its category's, else "lilac".
std::string card_gradient(const Reminder& r, const std::optional<Category>& category);

// The content of one occurrence. The category is read from the store; a
// failing read fails the whole call, a category that is gone counts as none.
// `now` (Unix seconds) decides whether the card is late: five minutes or more
// after its time and never snoozed.
Result<CardContent> build_notify_card(db::Connection& c, const Reminder& r, int64_t default_snooze,
                                      const HistoryEntry& occurrence, int64_t now);

// Reminder cards ("h" + history id) from their contents, in the same order.
std::vector<NotifyCard> cards_from_content(const std::vector<CardContent>& contents);

// Adds the cards whose key is not queued yet, then presents. An empty list
// does nothing at all.
void enqueue_cards(AppState& st, std::vector<NotifyCard> cards);

// Brings pending cards into view once the page has mounted, marks their
// history rows shown, tells the pages and starts the window fallback.
void present_cards(AppState& st);

// What a card's answer asks for, read once from its text: "done",
// "snooze", "off", "focus:<phase>" (with the phase's text); anything else,
// "dismiss" included, dismisses.
struct CardAnswer {
  enum class Kind { Done, Snooze, Dismiss, Off, Focus } kind = Kind::Dismiss;
  std::string phase;  // Focus only
};
CardAnswer parse_card_answer(std::string_view action);

// The user's answer to a shown card: "done", "snooze" (with minutes, else
// the card's own length), "dismiss", "off" (also switches the reminder off)
// or "focus:<phase>". A key that is not shown succeeds without effect. When
// recording the answer fails, the card stays where it was and the error text
// is answered.
Status notify_card_action(AppState& st, std::string_view key, std::string_view action,
                          std::optional<int64_t> minutes);

// "done" on the card after `delay`, on a short-lived thread; the result is
// ignored (the user may have acted already).
void act_on_card_later(AppState& st, std::string key, std::chrono::seconds delay);

// Remove every card of the reminder, keeping the order of the rest; cards
// without a reminder id stay. Answer how many went.
size_t remove_pending_cards_of(std::deque<NotifyCard>& pending, int64_t reminder_id);
size_t remove_shown_cards_of(std::vector<NotifyCard>& shown, int64_t reminder_id);

// Takes a deleted or switched-off reminder's cards away; hides the window at
// once when they were the last in view.
void drop_reminder_cards(AppState& st, int64_t reminder_id);

// Takes every card of an occurrence away, pending or shown, the same way.
// After the history was replaced or emptied their keys ("h" + row id) would
// name other rows once ids are used again, and an answer would land on the
// wrong occurrence. Focus, preview and information cards stay.
void drop_occurrence_cards(AppState& st);

}  // namespace ivlora
