/*
 * Runs the scheduler one pass at a time against the app's database and a clock moved by hand, and
 * checks the history rows, the cards, the next fire times and the wait that each pass returns. A
 * typical test stores a reminder, places its next fire time, calls pass() and reads the result
 * back through the fixture's helpers. Cards wait in the pending list until the page is mounted, so
 * tests that expect them in view call mount() first. What a pass remembers about the clock and the
 * zone is carried in mem from one pass to the next. The loop tests replace the pass with a lambda
 * and need no database.
 */
#include "scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <limits>
#include <nlohmann/json.hpp>

#include "db/history.h"
#include "db/schema.h"
#include "db/store.h"
#include "db/validate.h"
#include "notify/cards.h"
#include "notify/notify_window.h"
#include "schedule/localtime.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"
#include "support/https_server.h"
#include "usage/usage.h"

namespace ivlora {
namespace {

using testing::FakeShell;

// Monday 2025-06-02 10:00 in Berlin (the zone app_tests run in).
constexpr int64_t kT0 = 1748851200;

// The fields stand in the column order of the query in rows_of, which fills them by position.
struct Row {
  std::string status;
  int64_t scheduledAt = 0;
  int64_t snoozeCount = 0;
};

// The helpers take the database or notify lock for the length of one call and return copies, so a
// test can mix them freely with passes as long as it holds no such lock itself.
class SchedulerTest : public testing::AppFixture {
 protected:
  void SetUp() override { start_at(kT0); }

  // Hides the base version, because the scheduler's memory has to be made after the clock has its
  // new time. Memory from an earlier start would make the next pass see a clock jump and plan
  // everything again.
  void start_at(int64_t unix) {
    ASSERT_NO_FATAL_FAILURE(AppFixture::start_at(unix));
    mem = SchedulerMemory::starting_now(clock);
  }

  // The date matters for one-time reminders, though table tests pass it for daily ones as well.
  // Afterwards a test either sets the next fire time itself or lets a first pass plan it.
  int64_t add_reminder(const std::string& type, std::vector<std::string> times,
                       std::optional<std::string> date = std::nullopt, bool ring_in_quiet = false) {
    ReminderInput in;
    in.title = "R" + std::to_string(++made);
    in.recurrenceType = type;
    in.scheduledTimes = std::move(times);
    in.scheduledDate = std::move(date);
    in.ringInQuiet = ring_in_quiet;
    if (type == "interval") {
      in.intervalMinutes = 60;
      in.scheduledTimes.clear();
    }
    auto db = st->db.lock();
    auto id = store_reminder(*db, in, clock.unix_seconds() - 86400);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : 0;
  }

  // A failed ASSERT here leaves only this helper, not the test that called it.
  void sql(const std::string& text) {
    auto db = st->db.lock();
    auto r = db->exec(text);
    ASSERT_TRUE(r.ok()) << r.error() << "\n" << text;
  }

  // Gives a default Reminder when the row is missing or unreadable, so the calling test fails on
  // its expectations instead of dereferencing nothing.
  Reminder reminder(int64_t id) {
    auto db = st->db.lock();
    auto r = fetch_reminder(*db, id);
    EXPECT_TRUE(r.ok() && r->has_value());
    return r.ok() && r->has_value() ? **r : Reminder{};
  }

  // Rows come oldest occurrence first, so index 0 is the earliest instant whatever the order of
  // insertion.
  std::vector<Row> rows_of(int64_t reminder_id) {
    auto db = st->db.lock();
    auto stmt = db->prepare(
        "SELECT status, scheduled_at, snooze_count FROM reminder_history WHERE reminder_id=?1 "
        "ORDER BY scheduled_at");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind(1, reminder_id).ok());
    std::vector<Row> out;
    while (*stmt->step()) {
      out.push_back({*stmt->get_text(0), *stmt->get_int(1), *stmt->get_int(2)});
    }
    return out;
  }

  // Records the occurrence with the app's own function and then sets the snooze count directly.
  // The reminder must exist, as it is dereferenced unchecked. The returned row id is the number in
  // the card's key: row 7 has the card "h7".
  int64_t add_occurrence(int64_t reminder_id, int64_t at, HistoryStatus status,
                         int64_t snooze_count = 0) {
    auto db = st->db.lock();
    auto r = fetch_reminder(*db, reminder_id);
    auto id = history_record_occurrence(*db, **r, at, status);
    EXPECT_TRUE(id.ok() && id->has_value());
    auto stmt = db->prepare("UPDATE reminder_history SET snooze_count=?1 WHERE id=?2");
    EXPECT_TRUE(stmt->bind(1, snooze_count).ok());
    EXPECT_TRUE(stmt->bind(2, **id).ok());
    EXPECT_TRUE(stmt->run().ok());
    return **id;
  }

  size_t shown() {
    auto g = st->notify.lock();
    return g->shown.size();
  }
  size_t pending() {
    auto g = st->notify.lock();
    return g->pending.size();
  }
  std::vector<NotifyCard> shown_cards() {
    auto g = st->notify.lock();
    return g->shown;
  }

  // Returns the milliseconds until the next pass is wanted.
  int64_t pass() { return scheduler_pass(*st, mem); }

  SchedulerMemory mem;
  // Numbers the titles R1, R2 and so on. Table tests that call SetUp again do not reset it.
  int made = 0;
};

// ---- lateness ----

TEST_F(SchedulerTest, LateOccurrencesAreQueuedOrMissed) {
  struct Case {
    const char* name;
    const char* type;
    int64_t late;
    const char* want_status;
  };
  // Both limits are inclusive: a recurring occurrence is still worth a card at 600 seconds, a
  // one-time one at 86400, and one second more makes either missed.
  const Case cases[] = {
      {"recurring 600 s late", "daily", 600, "queued"},
      {"recurring 601 s late", "daily", 601, "missed"},
      {"recurring on time", "daily", 0, "queued"},
      {"one-time a day late", "once", 86400, "queued"},
      {"one-time a day and a second late", "once", 86401, "missed"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh app. The framework has already run the first SetUp and will run the
    // last TearDown, so tearing down first keeps the calls paired.
    TearDown();
    SetUp();
    const int64_t id = add_reminder(c.type, {"09:00"}, std::string("2025-06-01"));
    const int64_t due = kT0 - c.late;
    set_next_fire(id, due);
    pass();
    const auto rows = rows_of(id);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].scheduledAt, due) << c.name;
    // Not mounted: a queued card waits in the queue.
    EXPECT_EQ(pending(), std::string(c.want_status) == "queued" ? 1u : 0u) << c.name;
    EXPECT_EQ(rows[0].status, c.want_status) << c.name;
    const Reminder r = reminder(id);
    // Even a missed occurrence moves the reminder on, and the value stored is the instant it was
    // due, not the time of the pass.
    EXPECT_EQ(r.lastFiredAt, due) << c.name;
    if (std::string(c.type) == "once") {
      // Both one-time cases are due on 1 June at or just before 10:00, after that date's only time
      // of 09:00, so nothing is left to plan.
      EXPECT_EQ(r.nextFireAt, std::nullopt) << c.name;
    } else {
      // Tomorrow 09:00: the occurrences in between are skipped.
      EXPECT_EQ(r.nextFireAt, kT0 + 23 * 3600) << c.name;
    }
  }
}

TEST_F(SchedulerTest, AnOccurrenceIsRecordedOnce) {
  mount();
  const int64_t id = add_reminder("daily", {"10:00"});
  set_next_fire(id, kT0);
  pass();
  ASSERT_EQ(shown(), 1u);
  // Something put the same instant back (a re-plan): no second row, no card.
  set_next_fire(id, kT0);
  {
    // Emptying the view makes a card from the second pass visible as such; otherwise the first
    // card would still be counted.
    auto g = st->notify.lock();
    g->shown.clear();
  }
  pass();
  EXPECT_EQ(rows_of(id).size(), 1u);
  EXPECT_EQ(shown(), 0u);
}

// A one-time reminder found late moves on from its own time, not from now:
// a later time on the same date still comes.
TEST_F(SchedulerTest, ALateOneTimeReminderKeepsItsLaterTimeThatDay) {
  // The times are given out of order on purpose, so the test also covers picking the earlier one.
  // kT0 - 3600 is 09:00 and kT0 - 3300 is 09:05.
  const int64_t id = add_reminder("once", {"09:05", "09:00"}, std::string("2025-06-02"));
  set_next_fire(id, kT0 - 3600);  // 09:00, found at 10:00
  pass();
  EXPECT_EQ(reminder(id).nextFireAt, kT0 - 3300);
  // 09:05 is itself 55 minutes old, but a one-time reminder may come up to a day late, so this
  // pass still queues it.
  pass();
  const auto rows = rows_of(id);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].scheduledAt, kT0 - 3600);
  EXPECT_EQ(rows[1].scheduledAt, kT0 - 3300);
  EXPECT_EQ(rows[1].status, "queued");
  EXPECT_EQ(reminder(id).nextFireAt, std::nullopt);
}

// Before the page mounts nothing comes into view, so the pass's own
// data-changed is what tells the main window about new queued occurrences.
TEST_F(SchedulerTest, APassAnnouncesOnlyTheCardsItMade) {
  // Quiet hours begin only at 11:00, so the missed case at 10:00 is judged by its lateness alone.
  edit_settings([](Settings& s) {
    s.quietEnabled = true;
    s.quietStart = "11:00";
    s.quietEnd = "12:00";
  });
  const int64_t missed = add_reminder("daily", {"09:00"});
  set_next_fire(missed, kT0 - 601);
  pass();
  ASSERT_EQ(rows_of(missed).size(), 1u);
  EXPECT_EQ(rows_of(missed)[0].status, "missed");
  EXPECT_TRUE(sh.events_named(kEventDataChanged).empty());

  // advance_ms lets ordinary time pass on both clocks. The hour is not taken for a clock jump,
  // which would plan the reminders again.
  clock.advance_ms(3600 * 1000);  // 11:00, quiet hours
  const int64_t suppressed = add_reminder("daily", {"11:00"});
  set_next_fire(suppressed, clock.unix_seconds());
  pass();
  ASSERT_EQ(rows_of(suppressed).size(), 1u);
  EXPECT_EQ(rows_of(suppressed)[0].status, "suppressed");
  EXPECT_TRUE(sh.events_named(kEventDataChanged).empty());

  // ringInQuiet lets this one through the same quiet hour that suppressed the one before.
  const int64_t queued = add_reminder("daily", {"11:00"}, std::nullopt, true);
  set_next_fire(queued, clock.unix_seconds());
  pass();
  EXPECT_EQ(rows_of(queued)[0].status, "queued");
  EXPECT_EQ(pending(), 1u);
  EXPECT_EQ(sh.events_named(kEventDataChanged).size(), 1u);

  // A focus phase's end card is announced the same way.
  sh.clear_events();
  {
    auto f = st->focus.lock();
    f->phase = FocusPhase::Focus;
    f->running = true;
    // An end equal to now already counts as reached.
    f->endsAt = clock.wall_ms();
  }
  pass();
  EXPECT_EQ(pending(), 2u);
  EXPECT_EQ(sh.events_named(kEventDataChanged).size(), 1u);
}

// ---- quiet hours and pause ----

TEST_F(SchedulerTest, QuietHoursAndPause) {
  struct Case {
    const char* name;
    const char* type;
    bool quiet_hours;
    bool paused;
    bool ring_in_quiet;
    const char* want_status;
    size_t want_shown;
  };
  // At 10:00 the clock is inside both the quiet hours, 09:00 to 11:00, and the pause, which lasts
  // until 10:30. ringInQuiet overrides quiet hours but not a pause. A suppressed recurring
  // occurrence still gets its history row, but no card.
  const Case cases[] = {
      {"quiet, plain", "daily", true, false, false, "suppressed", 0},
      {"quiet, ring in quiet", "daily", true, false, true, "shown", 1},
      {"paused, ring in quiet", "daily", false, true, true, "suppressed", 0},
      {"paused, plain", "daily", false, true, false, "suppressed", 0},
      {"neither", "daily", false, false, false, "shown", 1},
      // One-time reminders are recorded; their card is held instead.
      {"quiet, one-time", "once", true, false, false, "queued", 0},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    mount();
    edit_settings([&](Settings& s) {
      s.quietEnabled = c.quiet_hours;
      s.quietStart = "09:00";
      s.quietEnd = "11:00";
      if (c.paused) s.pausedUntil = kT0 + 1800;
    });
    const int64_t id = add_reminder(c.type, {"10:00"}, std::string("2025-06-02"), c.ring_in_quiet);
    set_next_fire(id, kT0);
    const int64_t wait = pass();
    const auto rows = rows_of(id);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].status, c.want_status) << c.name;
    EXPECT_EQ(shown(), c.want_shown) << c.name;
    if (std::string(c.type) == "once") {
      // The held card comes up the moment quiet hours end (11:00).
      EXPECT_EQ(pending(), 1u);
      EXPECT_EQ(wait, kIdleWaitMs);  // 3600 s away: capped
      // Moves the clock to 10:59:50, ten seconds before the end, which is near enough for the wait
      // to follow the held card instead of the cap.
      clock.advance_ms(3600 * 1000 - 10000);
      EXPECT_EQ(pass(), 10000 + kAfterDueMs);
      clock.advance_ms(10000);
      // The held card needs a pass at 11:00 to come up. Its row turns from queued to shown with
      // it, and no second row is written.
      pass();
      EXPECT_EQ(shown(), 1u);
      EXPECT_EQ(rows_of(id)[0].status, "shown");
    }
  }
}

// ---- restore at start ----

TEST_F(SchedulerTest, RestoreOpenOccurrences) {
  struct Case {
    const char* name;
    const char* type;
    int64_t age;
    int64_t snooze_count;
    const char* status_before;
    const char* want;  // status afterwards
    bool want_late;
  };
  // A recurring occurrence is put back for up to two hours, inclusive. One-time reminders and
  // occurrences snoozed before get a whole day. The late mark appears on old ones, not on the one
  // a minute old, and not on a snoozed one, whose delay the user chose.
  const Case cases[] = {
      {"recurring 90 min", "daily", 5400, 0, "queued", "queued", true},
      {"recurring 2 h", "daily", 7200, 0, "shown", "queued", true},
      {"recurring 2 h 1 s", "daily", 7201, 0, "queued", "missed", false},
      {"recurring snoozed before", "daily", 7201, 1, "queued", "queued", false},
      {"snoozed, a day and a second", "daily", 86401, 2, "queued", "missed", false},
      {"one-time a day", "once", 86400, 0, "shown", "queued", true},
      {"one-time a day and a second", "once", 86401, 0, "queued", "missed", false},
      {"fresh", "daily", 60, 0, "queued", "queued", false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    const int64_t id = add_reminder(c.type, {"09:00"}, std::string("2025-06-01"));
    // The text must be a known status word, since the conversion is dereferenced unchecked.
    const int64_t hid =
        add_occurrence(id, kT0 - c.age, *history_status_from_text(c.status_before), c.snooze_count);
    restore_open_occurrences(*st);
    EXPECT_EQ(rows_of(id)[0].status, c.want) << c.name;
    // A row that was shown before the restart ends up queued like the others, because its card is
    // no longer in any window.
    const bool kept = std::string(c.want) == "queued";
    ASSERT_EQ(pending(), kept ? 1u : 0u) << c.name;
    EXPECT_EQ(shown(), 0u) << c.name;  // the page has not mounted yet
    if (kept) {
      NotifyCard card;
      {
        auto g = st->notify.lock();
        card = g->pending.front();
      }
      // The key is built from the history row's id, so the restored card acts on the same
      // occurrence.
      EXPECT_EQ(card.key, "h" + std::to_string(hid)) << c.name;
      EXPECT_EQ(card.late, c.want_late) << c.name;
      EXPECT_EQ(card.snoozeCount, c.snooze_count) << c.name;
    }
  }
}

TEST_F(SchedulerTest, RestoreMarksGoneAndSwitchedOffRemindersMissed) {
  const int64_t gone = add_reminder("daily", {"09:00"});
  const int64_t off = add_reminder("daily", {"09:00"});
  // The occurrences must be written before the delete and the switch-off below, since
  // add_occurrence copies from the existing reminder.
  const int64_t h_gone = add_occurrence(gone, kT0 - 60, HistoryStatus::Queued);
  add_occurrence(off, kT0 - 60, HistoryStatus::Shown);
  sql("DELETE FROM reminders WHERE id=" + std::to_string(gone));
  sql("UPDATE reminders SET enabled=0 WHERE id=" + std::to_string(off));
  restore_open_occurrences(*st);
  EXPECT_EQ(rows_of(off)[0].status, "missed");
  auto db = st->db.lock();
  // Read by the row's own id: rows_of searches by reminder, and that reminder is gone. acted_at
  // must be the moment of the restore.
  auto stmt = db->prepare("SELECT status, acted_at FROM reminder_history WHERE id=?1");
  ASSERT_TRUE(stmt->bind(1, h_gone).ok());
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->get_text(0), "missed");
  EXPECT_EQ(*stmt->get_int(1), kT0);
  EXPECT_EQ(pending(), 0u);
}

// A restore that stops on a failing write still shows the occurrences it
// had already put back in the queue; the rest stay as they were, for the
// next start.
TEST_F(SchedulerTest, AFailedRestoreKeepsTheCardsOfWhatItRequeued) {
  const int64_t a = add_reminder("daily", {"09:00"});
  const int64_t b = add_reminder("daily", {"09:00"});
  const int64_t ha = add_occurrence(a, kT0 - 120, HistoryStatus::Shown);
  const int64_t hb = add_occurrence(b, kT0 - 60, HistoryStatus::Shown);
  // The trigger refuses updates of b's row alone. That row is the younger one, so a's has already
  // been put back when the failure comes.
  sql("CREATE TRIGGER no_b BEFORE UPDATE ON reminder_history WHEN old.id = " + std::to_string(hb) +
      " BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  restore_open_occurrences(*st);
  EXPECT_EQ(rows_of(a)[0].status, "queued");
  EXPECT_EQ(rows_of(b)[0].status, "shown");
  auto g = st->notify.lock();
  ASSERT_EQ(g->pending.size(), 1u);
  EXPECT_EQ(g->pending.front().key, "h" + std::to_string(ha));
}

// Many open rows are written batch by batch; a failure in a later batch
// keeps the batches before it and the rows of its own batch before it.
TEST_F(SchedulerTest, RestoreWritesInBatchesAndKeepsWhatCameBeforeAFailure) {
  const int64_t id = add_reminder("once", {"09:00"}, std::string("2025-06-01"));
  // Two full batches and a short third one. If a batch held 500 rows, there would be 1200 rows
  // with the failure at 650, and 1 to 649 would be queued afterwards: the whole first batch and
  // 149 rows of the second.
  const int64_t rows = static_cast<int64_t>(kRestoreBatch) * 2 + 200;
  const int64_t fail_at = static_cast<int64_t>(kRestoreBatch) + 150;  // in the second batch
  // The recursive query yields 1 to rows, used both as the id and as an offset in seconds.
  // Starting 80000 seconds back keeps these one-time occurrences within their day, so none is
  // marked missed.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows) +
      ") INSERT INTO reminder_history (id, reminder_id, title, scheduled_at, status) SELECT i, " +
      std::to_string(id) + ", 'Call', " + std::to_string(kT0 - 80000) + " + i, 'shown' FROM n");
  sql("CREATE TRIGGER no_row BEFORE UPDATE ON reminder_history WHEN old.id = " +
      std::to_string(fail_at) + " BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  restore_open_occurrences(*st);
  const auto after = rows_of(id);
  ASSERT_EQ(after.size(), static_cast<size_t>(rows));
  // Row ids run with the times, from 1.
  for (size_t k = 0; k < after.size(); ++k) {
    const int64_t row_id = static_cast<int64_t>(k) + 1;
    EXPECT_EQ(after[k].status, row_id < fail_at ? "queued" : "shown") << row_id;
  }
  EXPECT_EQ(pending(), static_cast<size_t>(fail_at - 1));

  // Without the failure the rest follows at the next start.
  sql("DROP TRIGGER no_row");
  restore_open_occurrences(*st);
  for (const auto& h : rows_of(id)) EXPECT_EQ(h.status, "queued");
  // Exactly one card per row: the cards left waiting from the first restore are not added a second
  // time.
  EXPECT_EQ(pending(), static_cast<size_t>(rows));
}

// ---- many at once ----

TEST_F(SchedulerTest, FourteenDueShowTwelve) {
  mount();
  std::vector<int64_t> ids;
  for (int i = 0; i < 14; ++i) {
    ids.push_back(add_reminder("daily", {"10:00"}));
    // One second apart, so all fourteen are due and at most 13 seconds late, far from being
    // missed.
    set_next_fire(ids.back(), kT0 - i);
  }
  pass();
  EXPECT_EQ(shown(), 12u);
  EXPECT_EQ(pending(), 2u);
  int shown_rows = 0, queued_rows = 0;
  for (int64_t id : ids) {
    const auto rows = rows_of(id);
    // The limit shows in the history as well: a row is marked shown only when its card is in view,
    // and the two waiting ones stay queued.
    ASSERT_EQ(rows.size(), 1u);
    shown_rows += rows[0].status == "shown";
    queued_rows += rows[0].status == "queued";
  }
  EXPECT_EQ(shown_rows, 12);
  EXPECT_EQ(queued_rows, 2);
  // Acting on one brings the thirteenth up at once.
  ASSERT_TRUE(notify_card_action(*st, shown_cards().front().key, "done", std::nullopt).ok());
  // No pass runs in between; the action itself fills the free place from the queue.
  EXPECT_EQ(shown(), 12u);
  EXPECT_EQ(pending(), 1u);
}

// ---- snoozes ----

TEST_F(SchedulerTest, SnoozeRoundTrip) {
  mount();
  const int64_t id = add_reminder("daily", {"10:00"});
  // 400 seconds is past the point where a card is marked late, but within the 600 that a recurring
  // occurrence is allowed.
  set_next_fire(id, kT0 - 400);  // late, so the card says so
  pass();
  ASSERT_EQ(shown(), 1u);
  const NotifyCard first = shown_cards()[0];
  EXPECT_TRUE(first.late);
  // Snoozes for five minutes, that is until 300 seconds from now. That is beyond the cap, so the
  // next wait is the idle one.
  ASSERT_TRUE(notify_card_action(*st, first.key, "snooze", 5).ok());
  EXPECT_EQ(rows_of(id)[0].status, "snoozed");

  // Tomorrow's 10:00 is further away than the snooze: the wait follows it.
  EXPECT_EQ(pass(), kIdleWaitMs);
  // Leaves 20 of the 300 seconds, so the wait now ends with the snooze.
  clock.advance_ms(280 * 1000);
  EXPECT_EQ(pass(), 20 * 1000 + kAfterDueMs);
  EXPECT_EQ(shown(), 0u);
  clock.advance_ms(20 * 1000);
  pass();
  ASSERT_EQ(shown(), 1u);
  const NotifyCard back = shown_cards()[0];
  // The same occurrence returns: same key, same row, snooze count one. It is no longer late, as it
  // comes exactly when asked for.
  EXPECT_EQ(back.key, first.key);
  EXPECT_FALSE(back.late);
  EXPECT_EQ(back.snoozeCount, 1);
  const auto rows = rows_of(id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "shown");
  EXPECT_EQ(rows[0].snoozeCount, 1);
}

TEST_F(SchedulerTest, DueSnoozesOfGoneRemindersAreDismissed) {
  const int64_t off = add_reminder("daily", {"09:00"});
  const int64_t hid = add_occurrence(off, kT0 - 600, HistoryStatus::Queued);
  {
    auto db = st->db.lock();
    // The snooze was made 300 seconds ago and ran out one second ago, so the next pass finds it
    // due.
    ASSERT_TRUE(history_snooze(*db, hid, kT0 - 1, kT0 - 300).ok());
  }
  sql("UPDATE reminders SET enabled=0 WHERE id=" + std::to_string(off));
  pass();
  // A snooze whose reminder was switched off ends as dismissed, not as missed, which is what the
  // restore at start writes.
  EXPECT_EQ(rows_of(off)[0].status, "dismissed");
  EXPECT_EQ(pending(), 0u);
}

// ---- waiting ----

TEST(SchedulerWait, Table) {
  struct Case {
    std::vector<int64_t> candidates;
    int64_t now;
    int64_t want;
  };
  // Subtracting a now of -1000 from this would overflow, so the calculation has to hold at the
  // ends of the range.
  const int64_t max = std::numeric_limits<int64_t>::max();
  // The earliest candidate decides: its distance from now plus 2 ms, held between 250 and 30000.
  // With 41000 and 5000 at 1000 that is 4000 + 2 = 4002. 30998 gives 29998 + 2, exactly the cap. A
  // moment already past gives the minimum of 250, so the loop never spins.
  const Case cases[] = {
      {{}, 1000, 30000},
      // A card is due within a few milliseconds of its moment.
      {{2000}, 1000, 1002},
      {{1000}, 1000, 250},
      {{500}, 1000, 250},
      {{41000, 5000}, 1000, 4002},
      {{30998}, 1000, 30000},
      {{30997}, 1000, 29999},
      {{max}, -1000, 30000},
      {{std::numeric_limits<int64_t>::min()}, 1000, 250},
  };
  for (const auto& c : cases) EXPECT_EQ(scheduler_wait_ms(c.candidates, c.now), c.want);
}

TEST_F(SchedulerTest, WaitFollowsWhatIsPlanned) {
  // Nothing at all: every 30 s.
  EXPECT_EQ(pass(), kIdleWaitMs);
  // A reminder ten seconds away.
  const int64_t id = add_reminder("daily", {"09:00"});
  // Ten seconds plus the 2 ms added after a due moment gives the 10002 expected below.
  set_next_fire(id, kT0 + 10);
  EXPECT_EQ(pass(), 10002);
  // A disabled reminder does not count.
  sql("UPDATE reminders SET enabled=0 WHERE id=" + std::to_string(id));
  EXPECT_EQ(pass(), kIdleWaitMs);
  // A focus phase ending in 2 s.
  {
    // The block gives the focus lock back before pass() has to look at the same state.
    auto f = st->focus.lock();
    f->phase = FocusPhase::Focus;
    f->running = true;
    f->endsAt = clock.wall_ms() + 2000;
  }
  EXPECT_EQ(pass(), 2002);
  // A paused phase has no end to wait for.
  {
    auto f = st->focus.lock();
    // endsAt is still set here, so this shows that the running flag decides whether the end
    // counts.
    f->running = false;
  }
  EXPECT_EQ(pass(), kIdleWaitMs);
}

TEST(SchedulerLoop, SeveralWakesDuringOneWaitAreOnePass) {
  FakeShell sh;
  ManualClock clock(kT0 * 1000);
  // The connection is empty and the path leads nowhere, which works because the lambda passed to
  // the loop never touches the state.
  AppState st("/nonexistent", db::Connection{}, default_settings(), sh, clock);
  auto wake = std::make_shared<WakeChannel>();
  int passes = 0;
  scheduler_loop(st, wake, [&](AppState&, SchedulerMemory&) -> int64_t {
    ++passes;
    if (passes == 1) {
      // These wakes arrive while the pass is running, before the loop waits. They must be
      // remembered, yet collapse into a single further pass.
      for (int i = 0; i < 3; ++i) wake->send();
    } else {
      // Closing the channel is what lets scheduler_loop return; without it the test would not end.
      wake->close();
    }
    return 60 * 60 * 1000;  // would hang the test if the wakes were lost
  });
  EXPECT_EQ(passes, 2);
}

TEST(SchedulerLoop, AFailingPassIsLoggedAndTheLoopGoesOn) {
  FakeShell sh;
  ManualClock clock(kT0 * 1000);
  AppState st("/nonexistent", db::Connection{}, default_settings(), sh, clock);
  auto wake = std::make_shared<WakeChannel>();
  int passes = 0;
  ::testing::internal::CaptureStderr();
  scheduler_loop(st, wake, [&](AppState&, SchedulerMemory&) -> int64_t {
    if (++passes == 1) {
      // Sent before the throw, so the wake is already pending when the loop next waits and the
      // second pass follows without a real delay.
      wake->send();
      throw std::runtime_error("boom");
    }
    wake->close();
    return 0;
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[pavix] scheduler error: boom\n");
  EXPECT_EQ(passes, 2);
}

// ---- failures inside a pass ----

TEST_F(SchedulerTest, AFailedWriteIsLoggedAndRetried) {
  mount();
  // Three due reminders; moving the second on fails after its occurrence
  // was written, and a snooze of the first comes back in the same pass.
  const int64_t a = add_reminder("daily", {"10:00"});
  const int64_t b = add_reminder("daily", {"10:00"});
  const int64_t c = add_reminder("daily", {"10:00"});
  // The due times put b in the middle: a comes before the failing write and c after it, so the
  // test sees what happens to work on both sides.
  set_next_fire(a, kT0 - 2);
  set_next_fire(b, kT0 - 1);
  set_next_fire(c, kT0);
  const int64_t snoozed = add_occurrence(a, kT0 - 3600, HistoryStatus::Queued);
  {
    auto db = st->db.lock();
    ASSERT_TRUE(history_snooze(*db, snoozed, kT0, kT0 - 600).ok());
  }
  // Fires only when last_fired_at of b is updated, so recording its occurrence succeeds and moving
  // the reminder on does not.
  sql("CREATE TRIGGER no_fire BEFORE UPDATE OF last_fired_at ON reminders WHEN old.id = " +
      std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  ::testing::internal::CaptureStderr();
  pass();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[pavix] scheduler error: disk is full\n");
  // Nothing of the pass stays: no occurrence is left queued without its
  // card, and every reminder is still due.
  EXPECT_EQ(rows_of(a).size(), 1u);  // only the snoozed one, still snoozed
  EXPECT_EQ(rows_of(a)[0].status, "snoozed");
  EXPECT_TRUE(rows_of(b).empty());
  EXPECT_TRUE(rows_of(c).empty());
  EXPECT_EQ(shown() + pending(), 0u);
  EXPECT_EQ(reminder(a).nextFireAt, kT0 - 2);
  EXPECT_EQ(reminder(b).nextFireAt, kT0 - 1);

  sql("DROP TRIGGER no_fire");
  // The clock has not moved. The retry works because the failed pass left the due times as they
  // were.
  pass();
  for (int64_t id : {b, c}) {
    ASSERT_EQ(rows_of(id).size(), 1u);
    EXPECT_EQ(rows_of(id)[0].status, "shown");
  }
  // The older row is the snoozed one from an hour ago, the younger the occurrence due at kT0 - 2.
  ASSERT_EQ(rows_of(a).size(), 2u);
  EXPECT_EQ(rows_of(a)[0].status, "shown");  // the snooze came back
  EXPECT_EQ(rows_of(a)[1].status, "shown");
  // Two cards for a, one each for b and c.
  EXPECT_EQ(shown(), 4u);
}

// ---- clock jumps and offsets ----

TEST_F(SchedulerTest, ClockJumpReplans) {
  struct Case {
    int64_t jump_s;
    bool want_replan;
  };
  // Up to 90 seconds in either direction is tolerated; from 91 on the pass plans again.
  for (const Case c : {Case{90, false}, Case{91, true}, Case{-90, false}, Case{-91, true}}) {
    TearDown();
    SetUp();
    const int64_t id = add_reminder("daily", {"09:00"});
    pass();
    const int64_t planned = *reminder(id).nextFireAt;
    // A deliberately wrong time serves as a marker: it survives a plain pass and is corrected by
    // one that plans again.
    set_next_fire(id, planned + 5000);  // not where the rule puts it
    // The 20 seconds pass on both clocks and must not count towards the jump. Together with the 90
    // they would be over the limit.
    clock.advance_ms(20000);
    clock.jump_wall_ms(c.jump_s * 1000);
    sh.clear_events();
    pass();
    EXPECT_EQ(*reminder(id).nextFireAt, c.want_replan ? planned : planned + 5000) << c.jump_s;
    EXPECT_EQ(sh.events_named(kEventDataChanged).size(), c.want_replan ? 1u : 0u) << c.jump_s;
  }
}

// A suspend moves only the wall clock. Recurring occurrences that fell into
// it are not recorded; a one-time reminder is found again and comes late.
TEST_F(SchedulerTest, ResumeAfterSuspend) {
  mount();
  const int64_t daily = add_reminder("daily", {"11:00"});
  const int64_t once = add_reminder("once", {"11:00"}, std::string("2025-06-02"));
  EXPECT_EQ(pass(), kIdleWaitMs);
  EXPECT_EQ(reminder(daily).nextFireAt, kT0 + 3600);
  EXPECT_EQ(reminder(once).nextFireAt, kT0 + 3600);
  // Only the wall clock moves, so the pass sees a jump of two hours and plans again before it
  // looks for due reminders.
  clock.jump_wall_ms(2 * 3600 * 1000);  // wake up at 12:00
  pass();
  EXPECT_TRUE(rows_of(daily).empty());
  // Tomorrow's 11:00; today's left no row at all, not even a missed one.
  EXPECT_EQ(reminder(daily).nextFireAt, kT0 + 3600 + 86400);
  const auto rows = rows_of(once);
  ASSERT_EQ(rows.size(), 1u);
  // An hour late is within the day allowed to a one-time reminder, so its card appears, marked
  // late.
  EXPECT_EQ(rows[0].status, "shown");
  ASSERT_EQ(shown(), 1u);
  EXPECT_TRUE(shown_cards()[0].late);
}

TEST_F(SchedulerTest, AChangeOfZoneReplans) {
  const int64_t id = add_reminder("daily", {"09:00"});
  pass();
  EXPECT_EQ(reminder(id).nextFireAt, kT0 + 23 * 3600);
  // An empty TZ is treated like an unset one when it is put back below.
  const std::string old_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
  setenv("TZ", "UTC", 1);
  clock.advance_ms(1000);
  pass();
  // Planned again in UTC: 08:00Z now, so 09:00Z today.
  EXPECT_EQ(reminder(id).nextFireAt, kT0 + 3600);
  // The variable belongs to the whole process, so it must be restored for the tests that follow.
  // The checks above are EXPECTs, so a mismatch still gets here.
  if (old_tz.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", old_tz.c_str(), 1);
  }
  // Setting TZ alone is not enough: the program's own view of the zone has to be refreshed too.
  refresh_time_zone();
}

// Berlin, 2025-03-30: 02:00 to 03:00 does not exist. A daily 02:30 resolves
// to 03:00 that day. The pass that sees the new offset must still record it
// rather than plan it onto the next day.
TEST_F(SchedulerTest, SpringForwardGapStillFires) {
  if (!testing::in_berlin()) GTEST_SKIP() << "the change day is Berlin's";
  // Replaces the app that SetUp started at kT0; start_at then does the job of SetUp at the moment
  // this test needs.
  TearDown();
  // 1743296400 is 01:00 UTC, the instant at which Berlin's clocks go from 02:00 to 03:00.
  const int64_t before = 1743296400 - 30;  // 01:59:30 CET
  start_at(before);
  mount();
  const int64_t in_gap = add_reminder("daily", {"02:30"});
  const int64_t after_gap = add_reminder("daily", {"03:00"});
  // The change is 30 seconds away, and with the 2 ms added the wait would be 30002, so the cap
  // applies.
  EXPECT_EQ(pass(), kIdleWaitMs);
  EXPECT_EQ(reminder(in_gap).nextFireAt, 1743296400);
  EXPECT_EQ(reminder(after_gap).nextFireAt, 1743296400);

  // Real time passes here and only the offset changes. A pass that planned again before recording
  // would move both reminders to the next day and lose today's.
  clock.advance_ms(30000 + kAfterDueMs);  // just after 03:00 CEST, offset now +2 h
  pass();
  for (int64_t id : {in_gap, after_gap}) {
    const auto rows = rows_of(id);
    ASSERT_EQ(rows.size(), 1u) << id;
    EXPECT_EQ(rows[0].scheduledAt, 1743296400);
    EXPECT_EQ(rows[0].status, "shown");
  }
  EXPECT_EQ(shown(), 2u);
  // Tomorrow 02:30 and 03:00 CEST.
  EXPECT_EQ(reminder(in_gap).nextFireAt, 1743296400 + 86400 - 1800);
  // One day of 86400 seconds is right here, as both ends lie in summer time.
  EXPECT_EQ(reminder(after_gap).nextFireAt, 1743296400 + 86400);
}

// ---- focus phases ----

TEST_F(SchedulerTest, FocusPhaseEnds) {
  struct Case {
    const char* name;
    const char* phase;
    int64_t completed_before;
    int64_t long_break_every;
    bool auto_breaks;
    // expected
    int64_t want_completed;
    std::string want_next;
    std::string want_title;
    std::string want_body;
    CardAction want_button;
    std::string want_icon;
    std::string want_phase_after;
  };
  const std::string done = "Focus session complete ✨";
  // The finished phase is added first and the new count then decides: 3 + 1 = 4 is a multiple of
  // 4, so a long break follows, while 2 + 1 = 3 gives a short one. The setting is held between 2
  // and 12, so with 20 the twelfth phase already earns the long break. A finished break leaves the
  // count alone.
  const Case cases[] = {
      {"fourth focus offers a long break",
       "focus",
       3,
       4,
       false,
       4,
       "long_break",
       done,
       "Nice work. Take a 15 minute break.",
       {"Start break", "focus:long_break"},
       "target",
       "idle"},
      {"third focus offers a short one",
       "focus",
       2,
       4,
       false,
       3,
       "short_break",
       done,
       "Nice work. Take a 5 minute break.",
       {"Start break", "focus:short_break"},
       "target",
       "idle"},
      {"every 1 behaves as 2",
       "focus",
       1,
       1,
       false,
       2,
       "long_break",
       done,
       "Nice work. Take a 15 minute break.",
       {"Start break", "focus:long_break"},
       "target",
       "idle"},
      {"every 20 behaves as 12",
       "focus",
       11,
       20,
       false,
       12,
       "long_break",
       done,
       "Nice work. Take a 15 minute break.",
       {"Start break", "focus:long_break"},
       "target",
       "idle"},
      {"every 20, fourth is short",
       "focus",
       3,
       20,
       false,
       4,
       "short_break",
       done,
       "Nice work. Take a 5 minute break.",
       {"Start break", "focus:short_break"},
       "target",
       "idle"},
      {"breaks start by themselves",
       "focus",
       0,
       4,
       true,
       1,
       "short_break",
       done,
       "Nice work. Your 5 minute break has started.",
       {"OK", "done"},
       "target",
       "short_break"},
      {"a break ends",
       "short_break",
       2,
       4,
       true,
       2,
       "focus",
       "Break's over",
       "Ready for another focus session?",
       {"Start focus", "focus:focus"},
       "coffee",
       "idle"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    mount();
    edit_settings([&](Settings& s) {
      s.longBreakEvery = c.long_break_every;
      s.autoStartBreaks = c.auto_breaks;
    });
    const int64_t started_ms = kT0 * 1000 - 25 * 60000;
    {
      // The state is that of a 25 minute phase that ends exactly now. The same length is used for
      // the break, so one set of expected session values fits all cases.
      auto f = st->focus.lock();
      f->phase = testing::phase_of(c.phase);
      f->running = true;
      f->startedAt = started_ms;
      f->durationMs = 25 * 60000;
      f->remainingMs = 25 * 60000;
      f->endsAt = kT0 * 1000;
      f->completedInCycle = c.completed_before;
    }
    sh.clear_events();
    pass();
    FocusState f;
    {
      // Copied under the lock, so the checks below do not hold the focus state.
      auto g = st->focus.lock();
      f = *g;
    }
    EXPECT_EQ(f.completedInCycle, c.want_completed) << c.name;
    EXPECT_EQ(f.nextPhase, testing::phase_of(c.want_next)) << c.name;
    // With automatic breaks the next phase is already running and the button only says OK;
    // otherwise the phase is idle and the button starts the next one.
    EXPECT_EQ(f.phase, testing::phase_of(c.want_phase_after)) << c.name;
    ASSERT_EQ(shown(), 1u) << c.name;
    const NotifyCard card = shown_cards()[0];
    // The key comes from the moment the phase ended, in milliseconds.
    EXPECT_EQ(card.key, "focus-" + std::to_string(kT0 * 1000)) << c.name;
    EXPECT_EQ(card.kind, "focus");
    EXPECT_EQ(card.title, c.want_title) << c.name;
    EXPECT_EQ(card.body, c.want_body) << c.name;
    EXPECT_EQ(card.primary, c.want_button) << c.name;
    EXPECT_EQ(card.icon, c.want_icon) << c.name;
    EXPECT_EQ(card.categoryName, "Focus");
    EXPECT_EQ(card.gradientId, "lilac");
    EXPECT_FALSE(card.canSnooze);
    EXPECT_TRUE(card.canDismiss);
    // A focus card has no row in the reminder history behind it, which fits with it not being
    // snoozable.
    EXPECT_FALSE(card.historyId);
    EXPECT_FALSE(sh.events_named(kEventFocusChanged).empty()) << c.name;

    // Taken last, after the helpers and the pass are done, and given back at the end of the round,
    // before the next TearDown.
    auto db = st->db.lock();
    auto row = db->prepare(
        "SELECT kind, started_at, ended_at, planned_minutes, completed FROM focus_sessions");
    ASSERT_TRUE(*row->step()) << c.name;
    EXPECT_EQ(*row->get_text(0), c.phase);
    // The session table holds seconds and whole minutes, while the focus state counts in
    // milliseconds.
    EXPECT_EQ(*row->get_int(1), kT0 - 25 * 60);
    EXPECT_EQ(*row->get_int(2), kT0);
    EXPECT_EQ(*row->get_int(3), 25);
    EXPECT_EQ(*row->get_int(4), 1);
    // One row per finished phase; a break is recorded too, under its own kind.
    EXPECT_FALSE(*row->step());
  }
}

TEST_F(SchedulerTest, UnfinishedOrPausedPhasesGoOn) {
  for (bool running : {true, false}) {
    {
      auto f = st->focus.lock();
      f->phase = FocusPhase::Focus;
      f->running = running;
      // Running with one millisecond left, then paused without an end. remainingMs is 0 in both
      // rounds, so a pass that judged by it would end the phase wrongly.
      f->endsAt = running ? std::optional<int64_t>(kT0 * 1000 + 1) : std::nullopt;
      f->remainingMs = 0;
    }
    pass();
    auto f = st->focus.lock();
    EXPECT_EQ(f->phase, FocusPhase::Focus);
    EXPECT_EQ(f->completedInCycle, 0);
  }
  EXPECT_EQ(pending() + shown(), 0u);
}

TEST_F(SchedulerTest, OnlyAFinishedFocusPhaseIsCounted) {
  testing::HttpsServer server(dir);
  set_usage_test_overrides({server.url("/v1/event"), server.ca_file().string(), {}});
  // Background work runs at once on the calling thread, so a sent event has reached the server by
  // the time its bodies are read.
  sh.spawn_inline = true;
  edit_settings([](Settings& s) { s.usageChoice = "on"; });
  save_usage_state(*st, UsageState{std::string(32, 'b'), "", "1.1.0", false});
  // The break comes first and must send nothing. Both phases end at the current instant, so each
  // pass finishes one.
  for (const char* phase : {"short_break", "focus"}) {
    {
      auto f = st->focus.lock();
      f->phase = testing::phase_of(phase);
      f->running = true;
      f->endsAt = clock.wall_ms();
    }
    pass();
  }
  std::vector<std::string> got;
  for (const auto& b : server.bodies()) got.push_back(nlohmann::json::parse(b)["event"]);
  // Comparing the whole list catches a wrong event from the break as well as a doubled one from
  // the focus phase.
  EXPECT_EQ(got, std::vector<std::string>{"focus_finished"});
  // The overrides outlive the fixture, so they are cleared here; later tests would otherwise send
  // to a server that is gone.
  set_usage_test_overrides({});
}

}  // namespace
}  // namespace ivlora
