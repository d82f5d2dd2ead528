// The read-only view commands through the dispatcher: agenda_today,
// agenda_range, recent_history, get_stats and journey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/agenda.h"
#include "engine/journey.h"
#include "engine/stats.h"
#include "schedule/localtime.h"
#include "support/app_fixture.h"

namespace ivlora {
namespace {

using json = nlohmann::json;

// Tuesday 2026-03-10 12:00 in Berlin.
constexpr int64_t kNow = 1773140400;
constexpr int64_t kWeek = 604800;

// Answers are compared with fixed values or with the engine called directly. The clock starts at
// kNow and the direct calls are given the same kNow, so both sides work from one moment.
class ViewCommandsTest : public testing::AppFixture {
 protected:
  void SetUp() override { start_at(kNow); }

  // Parses a successful answer. A rejection is recorded as a failure with its message and gives
  // null JSON, so the missing value is not dereferenced. An ASSERT cannot be used in a function
  // that returns a value.
  json answer(const std::string& command, const json& args = json::object()) {
    const testing::Sent s = call(command, args);
    EXPECT_TRUE(s.r->resolved) << command << ": " << s.r->rejected.value_or("");
    return s.r->resolved ? json::parse(*s.r->resolved) : json();
  }

  // Title and status are pasted into the SQL as they are, so they must hold no single quote.
  void add_history(int64_t scheduled_at, const std::string& status, const std::string& title) {
    exec_sql("INSERT INTO reminder_history (title, scheduled_at, status) VALUES ('" + title +
             "', " + std::to_string(scheduled_at) + ", '" + status + "')");
  }
};

TEST_F(ViewCommandsTest, EmptyStoreAnswersEmptyLists) {
  for (const char* cmd : {"agenda_today", "recent_history"}) {
    EXPECT_EQ(call(cmd).r->resolved, "[]") << cmd;
  }
  // A day without reminders is still listed, with an empty items array.
  const json days = answer("agenda_range", {{"start", "2026-03-10"}, {"days", 1}});
  EXPECT_EQ(days, json::parse(R"([{"date":"2026-03-10","items":[]}])"));
}

TEST_F(ViewCommandsTest, AgendaRangeDatesAndClamps) {
  struct Case {
    json start;
    int64_t days;
    std::size_t count;
    const char* first;
    const char* last;
  };
  // The number of days is held between 1 and 62: 0 and -7 become 1, and 100 becomes 62, which ends
  // on 10 May, 61 days after 10 March. Month and day may come without a leading zero but are
  // answered padded.
  const Case cases[] = {
      {"2026-03-10", 0, 1, "2026-03-10", "2026-03-10"},
      {"2026-03-10", -7, 1, "2026-03-10", "2026-03-10"},
      {"2026-03-10", 100, 62, "2026-03-10", "2026-05-10"},
      {"2026-3-1", 3, 3, "2026-03-01", "2026-03-03"},
      // Across the end of a month and the spring change of the clocks.
      {"2026-03-28", 5, 5, "2026-03-28", "2026-04-01"},
      {"2028-02-28", 2, 2, "2028-02-28", "2028-02-29"},
  };
  for (const Case& k : cases) {
    const json days = answer("agenda_range", {{"start", k.start}, {"days", k.days}});
    ASSERT_EQ(days.size(), k.count) << k.start << " " << k.days;
    EXPECT_EQ(days.front()["date"], k.first) << k.start;
    EXPECT_EQ(days.back()["date"], k.last) << k.start;
    for (std::size_t i = 1; i < days.size(); ++i) {
      // Padded year-month-day strings sort as their dates do, so strict order also rules out a
      // repeated day.
      EXPECT_LT(days[i - 1]["date"].get<std::string>(), days[i]["date"].get<std::string>());
    }
  }
  // A day that does not exist is not rolled over into March, and surrounding spaces are not
  // trimmed.
  for (const char* bad : {"2026-02-30", "10.03.2026", " 2026-03-10", "2026-03-10 ", ""}) {
    EXPECT_EQ(call("agenda_range", {{"start", bad}, {"days", 1}}).r->rejected,
              "Date must look like 2026-11-20.")
        << bad;
  }
}

TEST_F(ViewCommandsTest, AgendaAnswersTheEnginesDays) {
  exec_sql(
      "INSERT INTO reminders (title, recurrence_type, scheduled_times, created_at, "
      "updated_at) VALUES ('Stretch', 'daily', '[\"09:00\",\"18:00\"]', 1, 1)");
  const Settings s = settings_snapshot(*st);
  std::string today;
  std::string range;
  {
    // The lock ends with this block, because the commands called below need the database
    // themselves.
    auto db = st->db.lock();
    auto items = build_day_agenda(*db, s, local_date_of(kNow), kNow);
    ASSERT_TRUE(items.ok());
    today = write_agenda_items_json(*items);
    auto days = collect_range_agenda(*db, s, local_date_of(kNow), 3, kNow);
    ASSERT_TRUE(days.ok());
    range = write_agenda_days_json(*days);
  }
  // Both times are listed, 09:00 already past and 18:00 still ahead at noon. The check also keeps
  // the comparison below from passing on two empty lists.
  EXPECT_EQ(json::parse(today).size(), 2u);
  EXPECT_EQ(call("agenda_today").r->resolved, today);
  EXPECT_EQ(call("agenda_range", {{"start", "2026-03-10"}, {"days", 3}}).r->resolved, range);
}

TEST_F(ViewCommandsTest, RecentHistoryWindowFilterOrderAndLimit) {
  // Both ends of the week are inside: a row exactly 604800 seconds old counts and one a second
  // older does not; a row at now counts and one a second later does not. Queued and suppressed
  // rows are left out. Of the two rows 50 seconds old, the one added later comes first.
  add_history(kNow - kWeek - 1, "done", "too old");
  add_history(kNow - kWeek, "done", "oldest");
  add_history(kNow - 100, "queued", "queued");
  add_history(kNow - 90, "suppressed", "suppressed");
  add_history(kNow - 50, "missed", "first of two");
  add_history(kNow - 50, "dismissed", "second of two");
  add_history(kNow, "snoozed", "now");
  add_history(kNow + 1, "done", "future");
  auto titles = [&](const json& args) {
    std::vector<std::string> out;
    for (const auto& h : answer("recent_history", args)) out.push_back(h["title"]);
    return out;
  };
  const std::vector<std::string> all = {"now", "second of two", "first of two", "oldest"};
  EXPECT_EQ(titles(json::object()), all);
  // A null limit acts like a missing one, and a limit above the number of rows returns what there
  // is. 0 and -3 are raised to 1, so the newest entry still comes back.
  EXPECT_EQ(titles({{"limit", nullptr}}), all);
  EXPECT_EQ(titles({{"limit", 1000}}), all);
  EXPECT_EQ(titles({{"limit", 0}}), std::vector<std::string>{"now"});
  EXPECT_EQ(titles({{"limit", -3}}), std::vector<std::string>{"now"});
  EXPECT_EQ(titles({{"limit", 2}}), (std::vector<std::string>{"now", "second of two"}));

  // The key order of an entry.
  const testing::Sent one = call("recent_history", {{"limit", 1}});
  // ordered_json keeps the keys as they stand in the text; plain json would sort them by name and
  // hide a change of order.
  const auto entry = nlohmann::ordered_json::parse(*one.r->resolved)[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : entry.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "reminderId", "title", "scheduledAt", "displayedAt",
                                      "actedAt", "snoozedUntil", "snoozeCount", "status"}));
}

TEST_F(ViewCommandsTest, StatsAndJourneyAnswerTheEngine) {
  add_history(kNow - 3600, "done", "Water");
  const Settings s = settings_snapshot(*st);
  std::string stats7;
  std::string stats30;
  std::string journey;
  {
    auto db = st->db.lock();
    auto a = compute_stats(*db, s, 7, kNow);
    auto b = compute_stats(*db, s, 30, kNow);
    auto j = compute_journey(*db, s, kNow);
    ASSERT_TRUE(a.ok() && b.ok() && j.ok());
    stats7 = write_stats_json(*a);
    stats30 = write_stats_json(*b);
    journey = write_journey_json(*j);
  }
  EXPECT_EQ(call("get_stats").r->resolved, stats7);
  // Seven days is the default for both a missing and a null argument. Text is not converted, so
  // "7" in quotes is rejected further down.
  EXPECT_EQ(call("get_stats", {{"days", nullptr}}).r->resolved, stats7);
  EXPECT_EQ(call("get_stats", {{"days", 30}}).r->resolved, stats30);
  EXPECT_EQ(call("journey").r->resolved, journey);
  EXPECT_TRUE(call("get_stats", {{"days", "7"}}).r->rejected);
}

}  // namespace
}  // namespace ivlora
