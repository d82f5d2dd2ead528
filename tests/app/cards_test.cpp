/*
 * Checks the life of a notification card: built from a reminder and its history row, queued,
 * brought into view, answered or removed. Tests on the fixture use a real database and a clock set
 * to kT0, while events, windows and delayed calls go to fakes that can be inspected. The usual
 * path is to mount the page, enqueue cards, act on one, and then compare the shown and pending
 * lists, the history row and the recorded events. Delayed work waits in `delays` until a test runs
 * it.
 */
#include "notify/cards.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "db/history.h"
#include "db/schema.h"
#include "db/store.h"
#include "db/validate.h"
#include "lib/hooks.h"
#include "lib/windows.h"
#include "notify/focus.h"
#include "notify/notify_window.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"
#include "support/https_server.h"
#include "support/network_guard.h"
#include "usage/usage.h"

namespace ivlora {
namespace {

using testing::FakeShell;

// Monday 2025-06-02 10:00 in Berlin (the zone app_tests run in).
constexpr int64_t kT0 = 1748851200;

// The helpers that read or write state take the lock themselves and give it up on return. Tests
// therefore close their own lock scopes before they call a helper or the code under test.
class CardsTest : public testing::AppFixture {
 protected:
  void SetUp() override { start_at(kT0); }

  int64_t add_reminder(const std::string& title, const std::string& type = "daily") {
    ReminderInput in;
    in.title = title;
    in.recurrenceType = type;
    in.scheduledTimes = {"09:00"};
    if (type == "once") in.scheduledDate = "2025-06-02";
    auto db = st->db.lock();
    auto id = store_reminder(*db, in, kT0 - 86400);
    // gtest's ASSERT macros need a function that returns void, so the helpers that return a value
    // record a failure with EXPECT and go on with 0 or an empty entry.
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : 0;
  }

  int64_t add_occurrence(int64_t reminder_id, int64_t at, HistoryStatus status) {
    auto db = st->db.lock();
    // The whole reminder is read back from the database, because recording an occurrence takes the
    // reminder itself and not just its id. The inner optional is empty when there is no such row.
    auto r = fetch_reminder(*db, reminder_id);
    EXPECT_TRUE(r.ok() && r->has_value());
    auto id = history_record_occurrence(*db, **r, at, status);
    EXPECT_TRUE(id.ok() && id->has_value());
    return id.ok() && id->has_value() ? **id : 0;
  }

  HistoryEntry history(int64_t id) {
    auto db = st->db.lock();
    // The statement is declared after the lock guard and so is destroyed before it: the database
    // stays locked as long as the statement is in use.
    auto stmt =
        db->prepare("SELECT " + std::string(HISTORY_COLS) + " FROM reminder_history WHERE id=?1");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind(1, id).ok());
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row);
    auto h = map_history_row(*stmt);
    EXPECT_TRUE(h.ok());
    return h.ok() ? *h : HistoryEntry{};
  }

  // A reminder card for a new queued occurrence of a new reminder.
  NotifyCard reminder_card(const std::string& title, int64_t at = kT0, bool ring_in_quiet = false) {
    // Makes a new reminder and a new row on each call, so two cards with the same title still get
    // different keys, as the key comes from the history id. The row starts as "queued", which lets
    // a test see whether showing the card changed it.
    const int64_t rid = add_reminder(title);
    const int64_t hid = add_occurrence(rid, at, HistoryStatus::Queued);
    CardContent cc;
    cc.title = title;
    cc.icon = "bell";
    cc.gradientId = "lilac";
    cc.historyId = hid;
    cc.reminderId = rid;
    cc.scheduledAt = at;
    cc.snoozeMinutes = 10;
    cc.ringInQuiet = ring_in_quiet;
    return cards_from_content({cc}).front();
  }

  // Has neither a history id nor a reminder id, so answering it has no row to update and quiet
  // hours do not hold it back.
  static NotifyCard plain_card(const std::string& key, const std::string& kind) {
    NotifyCard c;
    c.key = key;
    c.kind = kind;
    c.title = key;
    c.primary = CardAction{"OK", "done"};
    return c;
  }

  // Copies the keys out in screen order, so the lock is free again before the test compares them.
  std::vector<std::string> shown_keys() {
    auto g = st->notify.lock();
    std::vector<std::string> out;
    for (const auto& c : g->shown) out.push_back(c.key);
    return out;
  }

  std::vector<std::string> pending_keys() {
    auto g = st->notify.lock();
    std::vector<std::string> out;
    for (const auto& c : g->pending) out.push_back(c.key);
    return out;
  }
};

// ---- content ----

TEST(CardContent, GradientFallsBack) {
  // The reminder's own gradient wins over the category's, and "lilac" is used when neither has
  // one.
  Reminder r;
  Category cat;
  cat.gradientId = "mint";
  EXPECT_EQ(card_gradient(r, std::nullopt), "lilac");
  EXPECT_EQ(card_gradient(r, cat), "mint");
  r.gradientId = "peach";
  EXPECT_EQ(card_gradient(r, cat), "peach");
}

TEST_F(CardsTest, BuildNotifyCardCases) {
  int64_t cat_id = 0;
  {
    auto db = st->db.lock();
    ASSERT_TRUE(db->exec("INSERT INTO categories (name, icon, gradient_id, created_at) VALUES "
                         "('Health', 'heart', 'rose', 0)")
                    .ok());
    // Read under the same lock as the insert, so no other insert on this connection can change the
    // id in between.
    cat_id = db->last_insert_rowid();
  }
  struct Case {
    const char* name;
    std::optional<int64_t> category;
    std::optional<std::string> icon;
    std::optional<std::string> gradient;
    std::optional<int64_t> snooze;
    // Seconds from the due time to kT0; a negative age puts the due time in the future.
    int64_t age;
    int64_t snooze_count;
    // expected
    std::string want_icon;
    std::string want_gradient;
    std::optional<std::string> want_category;
    int64_t want_snooze;
    bool want_late;
  };
  // An age of 300 s is still on time and 301 s is late, but an occurrence that was snoozed before
  // is not late at 301 s. A category id without a row falls back to the defaults without failing.
  // A reminder without its own snooze time gets the 10 minutes passed in, and values outside 1 to
  // 240 are moved to the nearer end.
  const Case cases[] = {
      {"no category", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, "bell", "lilac",
       std::nullopt, 10, false},
      {"category fills in", cat_id, std::nullopt, std::nullopt, 30, 300, 0, "heart", "rose",
       "Health", 30, false},
      {"own icon and gradient win", cat_id, "coffee", "sky", std::nullopt, 301, 0, "coffee", "sky",
       "Health", 10, true},
      {"category gone", 9999, std::nullopt, std::nullopt, std::nullopt, 301, 1, "bell", "lilac",
       std::nullopt, 10, false},
      {"snooze 0 counts as 1", std::nullopt, std::nullopt, std::nullopt, 0, 5000, 0, "bell",
       "lilac", std::nullopt, 1, true},
      {"snooze 500 counts as 240", std::nullopt, std::nullopt, std::nullopt, 500, -60, 0, "bell",
       "lilac", std::nullopt, 240, false},
  };
  for (const auto& c : cases) {
    Reminder r;
    r.id = 7;
    r.title = "Water";
    r.description = "A glass";
    r.categoryId = c.category;
    r.icon = c.icon;
    r.gradientId = c.gradient;
    r.snoozeDuration = c.snooze;
    r.ringInQuiet = true;
    HistoryEntry h;
    h.id = 42;
    h.scheduledAt = kT0 - c.age;
    h.snoozeCount = c.snooze_count;
    // The lambda limits the database lock to the call; the result is checked after it has been
    // released.
    Result<CardContent> cc = [&] {
      auto db = st->db.lock();
      return build_notify_card(*db, r, 10, h, kT0);
    }();
    ASSERT_TRUE(cc.ok()) << c.name << ": " << cc.error();
    EXPECT_EQ(cc->icon, c.want_icon) << c.name;
    EXPECT_EQ(cc->gradientId, c.want_gradient) << c.name;
    EXPECT_EQ(cc->categoryName, c.want_category) << c.name;
    EXPECT_EQ(cc->snoozeMinutes, c.want_snooze) << c.name;
    EXPECT_EQ(cc->late, c.want_late) << c.name;
    EXPECT_EQ(cc->title, "Water");
    EXPECT_EQ(cc->body, "A glass");
    EXPECT_EQ(cc->historyId, 42);
    EXPECT_EQ(cc->reminderId, 7);
    EXPECT_EQ(cc->scheduledAt, kT0 - c.age);
    EXPECT_EQ(cc->snoozeCount, c.snooze_count);
    EXPECT_TRUE(cc->ringInQuiet);
  }
}

// A missing table is a failed read, unlike a missing category row, which the cases above accept
// with default looks. The error has to reach the caller.
TEST_F(CardsTest, BuildNotifyCardFailsWhenTheCategoryCannotBeRead) {
  {
    auto db = st->db.lock();
    ASSERT_TRUE(db->exec("DROP TABLE categories").ok());
  }
  Reminder r;
  r.categoryId = 1;
  auto db = st->db.lock();
  EXPECT_FALSE(build_notify_card(*db, r, 10, HistoryEntry{}, kT0).ok());
}

TEST(CardContent, CardsFromContentMakeReminderCards) {
  CardContent cc;
  cc.title = "Stretch";
  cc.body = "Up";
  cc.icon = "target";
  cc.gradientId = "mint";
  cc.categoryName = "Body";
  cc.historyId = 5;
  cc.reminderId = 3;
  cc.scheduledAt = 100;
  cc.snoozeMinutes = 15;
  cc.snoozeCount = 2;
  cc.late = true;
  cc.ringInQuiet = true;
  // The same content twice gives two cards with the same key: this step only converts, and
  // duplicates are dropped later, when cards are enqueued.
  const auto cards = cards_from_content({cc, cc});
  ASSERT_EQ(cards.size(), 2u);
  const NotifyCard& c = cards[0];
  EXPECT_EQ(c.key, "h5");
  EXPECT_EQ(c.kind, "reminder");
  EXPECT_EQ(c.historyId, 5);
  EXPECT_EQ(c.reminderId, 3);
  EXPECT_EQ(c.primary, (CardAction{"Done", "done"}));
  EXPECT_TRUE(c.canSnooze);
  EXPECT_TRUE(c.canDismiss);
  EXPECT_FALSE(c.nextAt);
  EXPECT_TRUE(c.ringInQuiet);
  // Compares the whole text, so the order of the keys counts as well. ringInQuiet is set on the
  // card but does not appear in the JSON, and the unset nextAt is left out altogether.
  EXPECT_EQ(write_notify_card_json(c),
            R"({"key":"h5","kind":"reminder","historyId":5,"reminderId":3,"title":"Stretch",)"
            R"("body":"Up","icon":"target","categoryName":"Body","gradientId":"mint",)"
            R"("scheduledAt":100,"snoozeMinutes":15,"snoozeCount":2,"late":true,)"
            R"("primary":{"label":"Done","action":"done"},"canSnooze":true,"canDismiss":true})");
}

// ---- queue ----

TEST_F(CardsTest, NothingComesIntoViewBeforeThePageMounts) {
  // Without a mounted page the cards only wait: no event is sent and no timer to show the window
  // is started. Once the page is mounted, present_cards brings both into view without another
  // enqueue.
  enqueue_cards(*st, {reminder_card("A"), plain_card("focus-1", "focus")});
  EXPECT_TRUE(shown_keys().empty());
  EXPECT_EQ(pending_keys().size(), 2u);
  EXPECT_TRUE(sh.events().empty());
  EXPECT_EQ(delays.size(), 0u);

  mount();
  present_cards(*st);
  EXPECT_EQ(shown_keys().size(), 2u);
  EXPECT_TRUE(pending_keys().empty());
}

TEST_F(CardsTest, DuplicateKeysAreDropped) {
  mount();
  enqueue_cards(*st, {plain_card("a", "info")});
  {
    auto g = st->notify.lock();
    g->mounted = false;  // keep the next ones pending
  }
  // "a" is already on screen and "b" comes twice in one batch, so a key has to be checked against
  // the shown cards as well as against those already waiting. One "b" remains.
  enqueue_cards(*st, {plain_card("b", "info"), plain_card("a", "info"), plain_card("b", "info")});
  EXPECT_EQ(shown_keys(), std::vector<std::string>{"a"});
  EXPECT_EQ(pending_keys(), std::vector<std::string>{"b"});
}

// The waiting card is put into the queue directly, with the page mounted and room on screen. Had
// the empty batch led to a presentation, this card would have moved into view.
TEST_F(CardsTest, EnqueuingNothingPresentsNothing) {
  {
    auto g = st->notify.lock();
    g->mounted = true;
    g->pending.push_back(plain_card("waiting", "info"));
  }
  enqueue_cards(*st, {});
  EXPECT_EQ(pending_keys(), std::vector<std::string>{"waiting"});
  EXPECT_TRUE(sh.events().empty());
}

TEST_F(CardsTest, FourteenDueCardsShowTwelveAndActingBringsTheNext) {
  mount();
  std::vector<NotifyCard> cards;
  for (int i = 0; i < 14; ++i) cards.push_back(reminder_card("R" + std::to_string(i)));
  const std::string thirteenth = cards[12].key;
  const int64_t first_history = *cards[0].historyId;
  const int64_t last_history = *cards[13].historyId;
  enqueue_cards(*st, cards);

  // Twelve of the 14 cards fit and two wait. Only the rows of cards in view become "shown" with a
  // display time; the last one stays "queued". The batch causes one event of each kind and one
  // delayed window show, not one per card.
  EXPECT_EQ(shown_keys().size(), 12u);
  EXPECT_EQ(pending_keys().size(), 2u);
  EXPECT_EQ(history(first_history).status, "shown");
  EXPECT_EQ(history(first_history).displayedAt, kT0);
  EXPECT_EQ(history(last_history).status, "queued");
  EXPECT_EQ(sh.events_named(kEventNotifyChanged).size(), 1u);
  EXPECT_EQ(sh.events_named(kEventDataChanged).size(), 1u);
  EXPECT_EQ(delays.delays(), std::vector<std::chrono::milliseconds>{kShowNotifyDelay});

  // Answering the card at index 3 frees one place. The thirteenth card, first in the queue, takes
  // it at the end of the list, so the others keep their order and one card is left waiting.
  ASSERT_TRUE(notify_card_action(*st, shown_keys()[3], "done", std::nullopt).ok());
  const auto shown = shown_keys();
  ASSERT_EQ(shown.size(), 12u);
  EXPECT_EQ(shown.back(), thirteenth);
  EXPECT_EQ(pending_keys().size(), 1u);
}

TEST_F(CardsTest, DisplayedAtKeepsTheFirstShowing) {
  mount();
  NotifyCard c = reminder_card("A");
  const int64_t hid = *c.historyId;
  enqueue_cards(*st, {c});
  // The 5 minutes match the 300000 ms the clock moves on below, so the second showing takes place
  // at kT0 + 300. The display time must still be kT0, the moment of the first showing.
  ASSERT_TRUE(notify_card_action(*st, c.key, "snooze", 5).ok());
  EXPECT_EQ(history(hid).status, "snoozed");

  // The snooze comes back later: re-queued, then shown again.
  clock.advance_ms(300000);
  {
    auto db = st->db.lock();
    ASSERT_TRUE(history_requeue(*db, hid).ok());
  }
  enqueue_cards(*st, {c});
  EXPECT_EQ(history(hid).status, "shown");
  EXPECT_EQ(history(hid).displayedAt, kT0);

  // A row that was already answered is not pulled back to "shown".
  {
    auto db = st->db.lock();
    ASSERT_TRUE(history_set_status(*db, hid, HistoryStatus::Done, kT0).ok());
  }
  {
    // The card is still on screen from the second showing and would be dropped as a duplicate.
    // Clearing the list lets it be presented again, so that the test really reaches the row
    // already marked "done".
    auto g = st->notify.lock();
    g->shown.clear();
  }
  enqueue_cards(*st, {c});
  EXPECT_EQ(history(hid).status, "done");
}

TEST_F(CardsTest, QuietHoursAndPauseHoldReminderCards) {
  struct Case {
    const char* name;
    bool quiet_hours;
    bool paused;
    bool ring_in_quiet;
    bool want_reminder_shown;
  };
  // ringInQuiet gets a reminder through quiet hours but not through a pause, which holds reminder
  // cards with or without it.
  const Case cases[] = {
      {"quiet, plain reminder held", true, false, false, false},
      {"quiet, ring-in-quiet shows", true, false, true, true},
      {"paused, ring-in-quiet held", false, true, true, false},
      {"paused, plain reminder held", false, true, false, false},
      {"neither", false, false, false, true},
  };
  for (const auto& c : cases) {
    // gtest has run SetUp once before the body, so the fixture is torn down first and then built
    // anew. That way no settings, cards or rows carry over from one case to the next.
    TearDown();
    SetUp();
    edit_settings([&](Settings& s) {
      // kT0 is 10:00 local time, inside the range from 09:00 to 11:00; the pause below lasts for
      // another 10 minutes.
      s.quietEnabled = c.quiet_hours;
      s.quietStart = "09:00";
      s.quietEnd = "11:00";
      if (c.paused) s.pausedUntil = kT0 + 600;
    });
    mount();
    NotifyCard r = reminder_card("A", kT0, c.ring_in_quiet);
    enqueue_cards(*st, {r, plain_card("focus-1", "focus"), plain_card("preview-1", "preview")});
    auto shown = shown_keys();
    // Focus and preview cards are never held, even behind a held card.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "focus-1"), shown.end()) << c.name;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "preview-1"), shown.end()) << c.name;
    const bool reminder_shown = std::find(shown.begin(), shown.end(), r.key) != shown.end();
    EXPECT_EQ(reminder_shown, c.want_reminder_shown) << c.name;
    // A held card leaves its row at "queued", so the history does not claim that the user has seen
    // it.
    EXPECT_EQ(history(*r.historyId).status, c.want_reminder_shown ? "shown" : "queued") << c.name;
  }
}

// ---- actions ----

TEST_F(CardsTest, ActionsRecordTheAnswer) {
  struct Case {
    const char* action;
    std::optional<int64_t> minutes;
    int64_t card_snooze;
    std::string want_status;
    std::optional<int64_t> want_until;  // seconds after now
  };
  // Minutes given with the action win over the card's own. Either value is kept within 1 to 240:
  // 500 becomes 240 minutes, or 14400 s, and both -5 and a card value of 0 become 1 minute, or 60
  // s. An action the code does not know is recorded as "dismissed".
  const Case cases[] = {
      {"done", std::nullopt, 10, "done", std::nullopt},
      {"snooze", std::nullopt, 10, "snoozed", 600},
      {"snooze", 30, 10, "snoozed", 1800},
      {"snooze", std::nullopt, 0, "snoozed", 60},
      {"snooze", 500, 10, "snoozed", 14400},
      {"snooze", -5, 10, "snoozed", 60},
      {"dismiss", std::nullopt, 10, "dismissed", std::nullopt},
      {"whatever", std::nullopt, 10, "dismissed", std::nullopt},
  };
  mount();
  for (const auto& c : cases) {
    NotifyCard card = reminder_card(std::string("R-") + c.action, kT0 - 60);
    card.snoozeMinutes = c.card_snooze;
    enqueue_cards(*st, {card});
    // One second passes between showing and answering, so actedAt can only match if it is taken
    // from the clock at the moment of the answer.
    clock.advance_ms(1000);
    const int64_t now = clock.unix_seconds();
    ASSERT_TRUE(notify_card_action(*st, card.key, c.action, c.minutes).ok());
    const HistoryEntry h = history(*card.historyId);
    EXPECT_EQ(h.status, c.want_status) << c.action;
    EXPECT_EQ(h.actedAt, now) << c.action;
    EXPECT_EQ(h.snoozedUntil,
              c.want_until ? std::optional<int64_t>(now + *c.want_until) : std::nullopt)
        << c.action;
    EXPECT_EQ(h.snoozeCount, c.want_status == "snoozed" ? 1 : 0) << c.action;
    EXPECT_TRUE(shown_keys().empty());
  }
}

TEST_F(CardsTest, ActionEventsAndWindowHiding) {
  // The test keeps the channel whose sender it installs for the scheduler, so it can see
  // afterwards whether an answer woke it.
  auto wake = std::make_shared<WakeChannel>();
  *st->scheduler_wake.lock() = std::make_unique<WakeSender>(wake);
  mount();
  NotifyCard a = reminder_card("A");
  NotifyCard b = reminder_card("B");
  enqueue_cards(*st, {a, b});
  // Showing the two cards has already left a timer and events behind; clearing them makes the
  // counts below belong to the answers alone.
  delays.clear();
  sh.clear_events();

  ASSERT_TRUE(notify_card_action(*st, a.key, "done", std::nullopt).ok());
  EXPECT_EQ(sh.events_named(kEventNotifyChanged).size(), 1u);
  EXPECT_EQ(sh.events_named(kEventDataChanged).size(), 1u);
  // The scheduler looks again at once (a snooze changes its next moment).
  EXPECT_TRUE(wake->take_pending());
  EXPECT_EQ(delays.size(), 0u);  // a card is left: no hiding

  auto win = sh.fake_window("notify");
  win->visible = true;
  // This answer takes the last card away. The window is not hidden at once but by a timer, which
  // the test runs by hand; until then it stays visible.
  ASSERT_TRUE(notify_card_action(*st, b.key, "done", std::nullopt).ok());
  EXPECT_EQ(delays.delays(), std::vector<std::chrono::milliseconds>{kHideNotifyDelay});
  delays.run_all();
  EXPECT_FALSE(win->visible);
}

TEST_F(CardsTest, KeysNotShownAreNoFailure) {
  NotifyCard pending = reminder_card("A");
  enqueue_cards(*st, {pending});  // not mounted: stays pending
  sh.clear_events();
  // Neither a card that still waits nor a key that does not exist can be answered. Both calls
  // succeed, yet they change no row, leave the queue alone and send no event.
  EXPECT_TRUE(notify_card_action(*st, pending.key, "done", std::nullopt).ok());
  EXPECT_TRUE(notify_card_action(*st, "h999", "done", std::nullopt).ok());
  EXPECT_EQ(history(*pending.historyId).status, "queued");
  EXPECT_EQ(pending_keys(), std::vector<std::string>{pending.key});
  EXPECT_TRUE(sh.events().empty());
}

TEST_F(CardsTest, OffSwitchesTheReminderOffAndTakesItsCards) {
  mount();
  const int64_t rid = add_reminder("Water");
  const int64_t h1 = add_occurrence(rid, kT0 - 7200, HistoryStatus::Queued);
  const int64_t h2 = add_occurrence(rid, kT0 - 3600, HistoryStatus::Queued);
  const int64_t h3 = add_occurrence(rid, kT0, HistoryStatus::Queued);
  std::vector<CardContent> contents;
  // Three occurrences of one reminder: two will be on screen and one waiting when "off" is chosen
  // on the first. The card of the other reminder shows that the removal goes by reminder id.
  for (int64_t h : {h1, h2, h3}) {
    CardContent cc;
    cc.historyId = h;
    cc.reminderId = rid;
    cc.title = "Water";
    contents.push_back(cc);
  }
  NotifyCard other = reminder_card("Other");
  {
    auto g = st->notify.lock();
    g->mounted = true;
  }
  auto cards = cards_from_content(contents);
  enqueue_cards(*st, {cards[0], cards[1], other});
  {
    auto g = st->notify.lock();
    // Put into the queue directly, because enqueue_cards would show it at once while there is
    // room.
    g->pending.push_back(cards[2]);  // one still waiting
  }
  ASSERT_TRUE(notify_card_action(*st, cards[0].key, "off", std::nullopt).ok());
  EXPECT_EQ(history(h1).status, "dismissed");
  EXPECT_EQ(shown_keys(), std::vector<std::string>{other.key});
  EXPECT_TRUE(pending_keys().empty());
  auto db = st->db.lock();
  auto r = fetch_reminder(*db, rid);
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_FALSE((*r)->enabled);
}

TEST_F(CardsTest, CardsWithoutHistoryRecordNothing) {
  mount();
  FocusState before;
  {
    auto g = st->focus.lock();
    // A copy of the whole focus state, to show that "off" on an info card leaves it untouched.
    before = *g;
  }
  enqueue_cards(*st, {plain_card("info-1", "info"), plain_card("focus-1", "focus")});
  // "off" on a card with no reminder only takes it away.
  ASSERT_TRUE(notify_card_action(*st, "info-1", "off", std::nullopt).ok());
  EXPECT_EQ(shown_keys(), std::vector<std::string>{"focus-1"});
  {
    auto g = st->focus.lock();
    EXPECT_EQ(*g, before);
  }
  // A focus card's button starts the phase it names.
  ASSERT_TRUE(notify_card_action(*st, "focus-1", "focus:short_break", std::nullopt).ok());
  {
    auto g = st->focus.lock();
    EXPECT_EQ(g->phase, FocusPhase::ShortBreak);
    EXPECT_TRUE(g->running);
  }
  // The fixture's database started without occurrences, and none of these answers may add one.
  EXPECT_EQ(history_rows(), 0);
}

// A failed write must not lose the user's answer silently: the card stays
// where it was and the page is told to look again.
TEST_F(CardsTest, FailedRecordKeepsTheCard) {
  mount();
  NotifyCard a = reminder_card("A");
  NotifyCard b = reminder_card("B");
  NotifyCard c = reminder_card("C");
  enqueue_cards(*st, {a, b, c});
  {
    auto db = st->db.lock();
    // The trigger makes each later update of a history row fail while reads still work. It is
    // created after the cards are enqueued, because showing them updates their rows too.
    ASSERT_TRUE(db->exec("CREATE TRIGGER no_writes BEFORE UPDATE ON reminder_history BEGIN "
                         "SELECT RAISE(ABORT, 'disk is full'); END")
                    .ok());
  }
  sh.clear_events();
  delays.clear();
  // The middle card is used so that a card removed and put back at the end would be noticed. All
  // four actions fail on the history write and return the database's own text.
  for (const char* action : {"done", "snooze", "dismiss", "off"}) {
    Status s = notify_card_action(*st, b.key, action, std::nullopt);
    ASSERT_FALSE(s.ok()) << action;
    EXPECT_EQ(s.error(), "disk is full");
    EXPECT_EQ(shown_keys(), (std::vector<std::string>{a.key, b.key, c.key})) << action;
  }
  EXPECT_EQ(history(*b.historyId).status, "shown");
  // One event for each of the four failed answers tells the page to read the cards again. No data
  // changed, so that event is absent, and no timer to hide the window was started.
  EXPECT_EQ(sh.events_named(kEventNotifyChanged).size(), 4u);
  EXPECT_TRUE(sh.events_named(kEventDataChanged).empty());
  EXPECT_EQ(delays.size(), 0u);
  auto db = st->db.lock();
  auto r = fetch_reminder(*db, *b.reminderId);
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_TRUE((*r)->enabled);  // "off" stopped before switching anything
}

TEST_F(CardsTest, ActOnCardLaterActsAfterItsDelay) {
  mount();
  enqueue_cards(*st, {plain_card("close-hint", "info")});
  delays.clear();
  // Only sets a timer: the card stays in view until the delayed calls are run.
  act_on_card_later(*st, "close-hint", std::chrono::seconds(6));
  EXPECT_EQ(delays.delays(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(6)});
  EXPECT_EQ(shown_keys(), std::vector<std::string>{"close-hint"});
  delays.run_all();
  EXPECT_TRUE(shown_keys().empty());
  // Already gone: a second late "done" changes nothing.
  act_on_card_later(*st, "close-hint", std::chrono::seconds(6));
  delays.run_all();
  EXPECT_TRUE(shown_keys().empty());
}

// ---- removing a reminder's cards ----

TEST(CardRemoval, KeepsOthersInOrder) {
  auto card = [](const std::string& key, std::optional<int64_t> rid) {
    NotifyCard c;
    c.key = key;
    c.reminderId = rid;
    return c;
  };
  std::deque<NotifyCard> pending = {card("a", 1), card("b", 2), card("c", std::nullopt),
                                    card("d", 1)};
  // Two of the four cards belong to reminder 1. The card without a reminder id matches no id and
  // stays, and the rest keep their order; the return value is the number removed.
  EXPECT_EQ(remove_pending_cards_of(pending, 1), 2u);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].key, "b");
  EXPECT_EQ(pending[1].key, "c");
  std::vector<NotifyCard> shown = {card("x", std::nullopt), card("y", 3)};
  EXPECT_EQ(remove_shown_cards_of(shown, 1), 0u);
  EXPECT_EQ(remove_shown_cards_of(shown, 3), 1u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].key, "x");
}

TEST_F(CardsTest, DropReminderCards) {
  mount();
  NotifyCard a = reminder_card("A");
  NotifyCard b = reminder_card("B");
  enqueue_cards(*st, {a});
  {
    auto g = st->notify.lock();
    // Put into the queue directly although there is room on screen, to have one shown and one
    // waiting card.
    g->pending.push_back(b);
  }
  auto win = sh.fake_window("notify");
  win->visible = true;
  sh.clear_events();

  // Only a pending card goes: nothing on screen changed, nothing is sent.
  drop_reminder_cards(*st, *b.reminderId);
  EXPECT_TRUE(pending_keys().empty());
  EXPECT_TRUE(sh.events().empty());

  // The last shown card goes: the window hides at once.
  drop_reminder_cards(*st, *a.reminderId);
  EXPECT_TRUE(shown_keys().empty());
  // Nothing has run the delayed calls, so the window was hidden by the call itself, unlike after
  // an answer, where a timer does it. The waiting card had been dropped before, so none was left
  // to move up.
  EXPECT_FALSE(win->visible);
  EXPECT_EQ(sh.events_named(kEventNotifyChanged).size(), 1u);
}

TEST_F(CardsTest, DroppingAShownCardBringsTheNextOneUp) {
  mount();
  std::vector<NotifyCard> cards;
  // The `<=` makes one card more than fits, so exactly the last one waits.
  for (size_t i = 0; i <= kMaxShownCards; ++i) {
    cards.push_back(reminder_card("R" + std::to_string(i)));
  }
  enqueue_cards(*st, cards);
  ASSERT_EQ(pending_keys(), std::vector<std::string>{cards.back().key});
  drop_reminder_cards(*st, *cards[0].reminderId);
  const auto shown = shown_keys();
  ASSERT_EQ(shown.size(), kMaxShownCards);
  EXPECT_EQ(shown.back(), cards.back().key);
  EXPECT_TRUE(pending_keys().empty());
  // A card that moves up because another was dropped goes through the same step as a newly
  // enqueued one: its row is marked "shown".
  EXPECT_EQ(history(*cards.back().historyId).status, "shown");
}

// ---- the hint after closing the main window ----

TEST_F(CardsTest, ClosingTheMainWindowQueuesOneHint) {
  mount();
  const shell::WindowEvent close{shell::WindowEventKind::CloseRequested, {}};
  handle_window_event(st.get(), "main", close);
  ASSERT_EQ(shown_keys(), std::vector<std::string>{"close-hint"});
  {
    auto g = st->notify.lock();
    const NotifyCard& c = g->shown[0];
    EXPECT_EQ(c.kind, "info");
    EXPECT_EQ(c.title, "Ivlora is still running");
    EXPECT_EQ(c.primary, (CardAction{"Got it", "done"}));
    EXPECT_FALSE(c.canSnooze);
    EXPECT_FALSE(c.canDismiss);
    EXPECT_EQ(c.scheduledAt, kT0);
  }
  // Closing starts two timers: one shows the notification window, the other answers the hint by
  // itself after 6 seconds.
  EXPECT_EQ(delays.delays(),
            (std::vector<std::chrono::milliseconds>{kShowNotifyDelay, std::chrono::seconds(6)}));

  // Reopened and closed again while the hint is up: no second hint.
  handle_window_event(st.get(), "main", close);
  EXPECT_EQ(shown_keys(), std::vector<std::string>{"close-hint"});
  // Still the two timers from the first close: the second one neither adds a hint nor starts
  // another countdown for it.
  EXPECT_EQ(delays.size(), 2u);

  // Six seconds later it goes by itself; the next close brings it back.
  delays.run_all();
  EXPECT_TRUE(shown_keys().empty());
  handle_window_event(st.get(), "main", close);
  EXPECT_EQ(shown_keys(), std::vector<std::string>{"close-hint"});

  // Other windows and other events queue nothing.
  {
    // With a hint still in view, another one would be dropped as a duplicate and the checks below
    // would prove nothing, so the list is emptied first.
    auto g = st->notify.lock();
    g->shown.clear();
  }
  handle_window_event(st.get(), "notify", close);
  handle_window_event(st.get(), "main", shell::WindowEvent{shell::WindowEventKind::Destroyed, {}});
  EXPECT_TRUE(shown_keys().empty());
  EXPECT_TRUE(pending_keys().empty());
}

// ---- usage counts ----

TEST_F(CardsTest, EachAnswerIsCounted) {
  testing::HttpsServer server(dir);
  // Events go to a server on this machine, checked against its own certificate; the empty last
  // member keeps the system's random source.
  set_usage_test_overrides({server.url("/v1/event"), server.ca_file().string(), {}});
  // Spawned posts run within the call that sends them, so the server has all bodies, in sending
  // order, when the test reads them.
  sh.spawn_inline = true;
  edit_settings([](Settings& s) { s.usageChoice = "on"; });
  // Writes the record by hand, since events need an id. No sync runs here, so "joined" and
  // "app_active" do not mix with the counted answers.
  save_usage_state(*st, UsageState{std::string(32, 'a'), "", "1.1.0", false});
  mount();
  const std::pair<const char*, const char*> cases[] = {{"done", "card_done"},
                                                       {"snooze", "card_snoozed"},
                                                       {"dismiss", "card_dismissed"},
                                                       {"off", "card_dismissed"},
                                                       {"focus:focus", "card_dismissed"}};
  std::vector<std::string> want;
  for (const auto& [action, event] : cases) {
    NotifyCard c = reminder_card(std::string("R ") + action);
    enqueue_cards(*st, {c});
    ASSERT_TRUE(notify_card_action(*st, c.key, action, std::nullopt).ok());
    want.push_back(event);
    // A focus button on a reminder card counts twice: first the card as dismissed, then the start
    // of the focus session.
    if (std::string(action) == "focus:focus") want.push_back("focus_started");
  }
  // Cards without an occurrence count nothing.
  enqueue_cards(*st, {plain_card("preview-1", "preview")});
  ASSERT_TRUE(notify_card_action(*st, "preview-1", "done", std::nullopt).ok());

  std::vector<std::string> got;
  for (const auto& b : server.bodies()) {
    const auto j = nlohmann::json::parse(b);
    got.push_back(j["event"]);
    EXPECT_EQ(j["detail"], "");
    EXPECT_EQ(j["id"], std::string(32, 'a'));
  }
  EXPECT_EQ(got, want);
  // The overrides are process-wide and outlive this test, while the server is local to it.
  testing::use_local_endpoints();
}

}  // namespace
}  // namespace ivlora
