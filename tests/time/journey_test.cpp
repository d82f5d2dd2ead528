/*
 * Checks the figures compute_journey derives from a store: the first day, days together, the
 * letter due, reminders done, days showed up, streaks, the top reminder and focus time. Each
 * fixture test inserts rows through the helpers, calls journey(), which computes at now_, and
 * compares the reply. The milestone table needs no store, and the letter test then uses the same
 * milestones through the store.
 */
#include "engine/journey.h"

#include <gtest/gtest.h>

#include "time/engine_fixture.h"
#include "time/zone_support.h"

namespace ivlora {
namespace {

using testing::ymd;

const LocalDate kToday = ymd(2026, 6, 17);

class JourneyTest : public testing::EngineDb {
 protected:
  // Not const, because the test of extreme instants moves it; journey() reads it at call time, so
  // change it before calling.
  int64_t now_ = at(kToday, 12, 0).unix;

  // The category's creation time is what the tests use as the first use of the app.
  void first_use(int64_t t) {
    exec(
        "INSERT INTO categories (name, icon, gradient_id, created_at) VALUES ('C', 'bell', "
        "'mint', " +
        std::to_string(t) + ")");
  }
  // A failed computation is recorded and a default reply returned, so the calling test runs on and
  // may report further mismatches.
  JourneyReply journey(int64_t last_letter = 0) {
    Settings s;
    s.lastLetter = last_letter;
    auto r = compute_journey(db_, s, now_);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : JourneyReply{};
  }
};

TEST(Milestones, ReachedAfterDays) {
  struct Case {
    int64_t days;
    std::optional<int64_t> milestone;
  };
  // Each result is the largest milestone not above the day count. After a year they are multiples
  // of 365, so 729 still gives 365 and 730 gives 730; the last case rounds INT64_MAX down the same
  // way.
  for (const Case c :
       {Case{0, std::nullopt}, Case{1, 1}, Case{2, 1}, Case{3, 3}, Case{13, 7}, Case{14, 14},
        Case{99, 60}, Case{100, 100}, Case{364, 180}, Case{365, 365}, Case{729, 365},
        Case{730, 730}, Case{800, 730}, Case{INT64_MAX, INT64_MAX / 365 * 365}}) {
    EXPECT_EQ(reached_milestone(c.days), c.milestone) << c.days;
  }
}

TEST_F(JourneyTest, FreshStore) {
  const JourneyReply r = journey();
  JourneyReply want;
  want.firstDay = "2026-06-17";
  EXPECT_EQ(r, want);
  // Pins the order of the keys, and that absent values are written as null, not left out.
  EXPECT_EQ(write_journey_json(r),
            "{\"firstDay\":\"2026-06-17\",\"daysTogether\":0,\"letter\":null,\"remindersDone\":0,"
            "\"daysShowedUp\":0,\"bestStreak\":0,\"focusMinutes\":0,\"focusSessions\":0,"
            "\"topReminder\":null,\"topReminderCount\":0}");
}

TEST_F(JourneyTest, LettersByDaysTogether) {
  struct Case {
    int days_ago;
    int64_t last_letter;
    std::optional<int64_t> letter;
  };
  // A letter is due only if the reached milestone is above the last one sent: after 10 days, 3
  // yields 7, but 7 yields none. Milestones passed in between are not caught up, so 364 days
  // yields just 180.
  const Case cases[] = {
      {0, 0, std::nullopt}, {2, 0, 1},       {10, 7, std::nullopt}, {10, 3, 7},
      {364, 0, 180},        {365, 180, 365}, {800, 365, 730},       {800, 730, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days_ago);
    exec("DELETE FROM categories");
    // Late in the evening, so that only whole local dates count.
    first_use(at(add_days(kToday, -c.days_ago), 23, 30).unix);
    const JourneyReply r = journey(c.last_letter);
    // From 23:30 two days ago to noon today is about 36 hours, one full day by elapsed time, yet 2
    // is expected.
    EXPECT_EQ(r.daysTogether, c.days_ago);
    EXPECT_EQ(r.firstDay, format_date(add_days(kToday, -c.days_ago)));
    EXPECT_EQ(r.letter, c.letter);
  }
}

TEST_F(JourneyTest, FirstUseAfterNowMeansToday) {
  first_use(now_ + 86400 * 3);
  const JourneyReply r = journey();
  EXPECT_EQ(r.firstDay, "2026-06-17");
  EXPECT_EQ(r.daysTogether, 0);
  EXPECT_EQ(r.letter, std::nullopt);
}

TEST_F(JourneyTest, DaysShowedUpAndBestStreak) {
  // Acted on at 23:59 and 00:01 on consecutive dates.
  occurrence(std::nullopt, "A", at(ymd(2026, 6, 1), 20, 0).unix, "done",
             at(ymd(2026, 6, 1), 23, 59).unix);
  // Scheduled on the 1st but acted on during the 2nd, so it counts for the 2nd.
  occurrence(std::nullopt, "A", at(ymd(2026, 6, 1), 21, 0).unix, "done",
             at(ymd(2026, 6, 2), 0, 1).unix);
  // Monday, Tuesday, Thursday, by the scheduled time when nobody acted.
  occurrence(std::nullopt, "B", at(ymd(2026, 6, 8), 9, 0).unix, "done");
  occurrence(std::nullopt, "B", at(ymd(2026, 6, 9), 9, 0).unix, "done");
  occurrence(std::nullopt, "B", at(ymd(2026, 6, 11), 9, 0).unix, "done");
  occurrence(std::nullopt, "B", at(ymd(2026, 6, 12), 9, 0).unix, "missed");
  // Not counted: planned after now.
  occurrence(std::nullopt, "B", now_ + 60, "done");
  const JourneyReply r = journey();
  EXPECT_EQ(r.remindersDone, 5);
  // The dates are the 1st, 2nd, 8th, 9th and 11th.
  EXPECT_EQ(r.daysShowedUp, 5);
  EXPECT_EQ(r.bestStreak, 2);

  // Joins the 8th to the 11th into four days; the missed 12th does not make it five.
  occurrence(std::nullopt, "B", at(ymd(2026, 6, 10), 9, 0).unix, "done");
  EXPECT_EQ(journey().bestStreak, 4);
}

TEST_F(JourneyTest, TopReminderTieBreak) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> done;
    std::optional<std::string> top;
    int64_t count;
  };
  const Case cases[] = {
      {"most often", {{"Water", 4}, {"Stretch", 3}}, "Water", 4},
      {"equal: smaller title", {{"Water", 3}, {"Stretch", 3}}, "Stretch", 3},
      {"a prefix is smaller", {{"Walking", 2}, {"Walk", 2}}, "Walk", 2},
      {"case matters, bytewise", {{"water", 2}, {"Water", 2}}, "Water", 2},
      {"bytes above ASCII sort last", {{"\xC3\x84pfel", 2}, {"Zebra", 2}}, "Zebra", 2},
      {"nothing done", {}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM reminder_history");
    int64_t t = at(ymd(2026, 6, 1), 9, 0).unix;
    for (const auto& [title, n] : c.done) {
      for (int i = 0; i < n; ++i) occurrence(std::nullopt, title, t++, "done");
      // Must not raise the count, so Water stays at 4.
      occurrence(std::nullopt, title, t++, "dismissed");
    }
    const JourneyReply r = journey();
    EXPECT_EQ(r.topReminder, c.top);
    EXPECT_EQ(r.topReminderCount, c.count);
  }
}

TEST_F(JourneyTest, FocusTimeFromStartAndEnd) {
  const int64_t t = at(ymd(2026, 6, 1), 9, 0).unix;
  focus_session("focus", t, t + 25 * 60 + 59, 50, true);  // 25 minutes, not the planned 50
  // Still counts as a session, hence two sessions but 25 minutes.
  focus_session("focus", t + 7200, t + 3600, 25, true);   // ends before it starts: 0 minutes
  focus_session("focus", t, t + 3600, 60, false);         // not completed
  focus_session("long_break", t, t + 900, 15, true);
  focus_session("focus", now_, now_ + 1500, 25, true);  // ends after now
  const JourneyReply r = journey();
  EXPECT_EQ(r.focusSessions, 2);
  EXPECT_EQ(r.focusMinutes, 25);
}

TEST_F(JourneyTest, ExtremeInstantsDoNotFail) {
  first_use(INT64_MIN);
  occurrence(std::nullopt, "A", 5, "done", INT64_MAX);  // acted at an instant with no date
  focus_session("focus", INT64_MIN, 10, 25, true);
  // With now at the maximum, neither the action nor the session end counts as future.
  now_ = INT64_MAX;
  const JourneyReply r = journey();
  EXPECT_EQ(r.remindersDone, 1);
  EXPECT_EQ(r.daysShowedUp, 0);
  EXPECT_EQ(r.focusSessions, 1);
  // The true length exceeds 64 bits, so the expected value is the saturated length in minutes.
  EXPECT_EQ(r.focusMinutes, INT64_MAX / 60);
}

}  // namespace
}  // namespace ivlora
