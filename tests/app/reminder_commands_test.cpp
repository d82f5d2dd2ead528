// save_reminder, delete_reminder and set_reminder_enabled through the
// dispatcher, against the fake shell. Times are Berlin wall-clock times.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/rules.h"
#include "db/records_json.h"
#include "db/store.h"
#include "support/app_fixture.h"

namespace ivlora {
namespace {

using json = nlohmann::json;

// Tuesday 2026-03-10 12:00 in Berlin.
constexpr int64_t kNoon = 1773140400;

// The times go in as raw JSON, so a case can hand over unreadable ones such as "25:00" and leave
// the judgement to the command.
json once_input(const std::string& date, json times) {
  return {{"title", "Call Mum"},
          {"recurrenceType", "once"},
          {"scheduledDate", date},
          {"scheduledTimes", std::move(times)}};
}

// Every test here begins at kNoon, and the expected fire times are offsets from it. Where the
// process does not run in Berlin's zone, SetUp skips before start_at, so no test body runs on
// wrong wall-clock assumptions.
class ReminderCommandsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    if (!testing::in_berlin()) GTEST_SKIP() << "wall-clock expectations are Berlin's";
    start_at(kNoon);
  }

  // A saved daily reminder's id.
  int64_t add_daily(const std::string& title = "Stretch") {
    // The reminder goes in through save_reminder rather than straight into the table, so it is
    // validated and planned as a real one is. With the clock at noon, 18:00 lies six hours ahead,
    // which the switching test counts on.
    const testing::Sent s =
        call("save_reminder",
             {{"input",
               {{"title", title}, {"recurrenceType", "daily"}, {"scheduledTimes", {"18:00"}}}}});
    EXPECT_TRUE(s.r->resolved) << s.r->rejected.value_or("");
    // EXPECT_TRUE does not stop the helper, so this return keeps an empty answer from being
    // dereferenced below. The -1 then matches no stored reminder.
    if (!s.r->resolved) return -1;
    return json::parse(*s.r->resolved)["id"].get<int64_t>();
  }

  // Builds a card by hand, without an occurrence behind it. The commands are expected to pick
  // cards by reminderId; the key is only a label by which a test tells which card survived.
  NotifyCard card_of(int64_t reminder_id, const std::string& key) {
    NotifyCard c;
    c.key = key;
    c.kind = "reminder";
    c.reminderId = reminder_id;
    c.title = "t";
    return c;
  }
};

// Pins the grace of 30 seconds, measured from the latest readable time of the date: 12:00 is still
// taken at 12:00:30 and refused at 12:00:31. With 08:00 and 12:01 at 12:01:00 the later time is on
// the minute, so the earlier one does no harm.
TEST_F(ReminderCommandsTest, PastTimeRuleForOneTimeReminders) {
  struct Case {
    const char* what;
    json input;
    int64_t now;
    bool refused_as_past;
  };
  // These three inputs are an hour late and still must not get the past-time answer: the rule
  // leaves out switched-off reminders, and it compares the type exactly, so "Once" and "once " do
  // not count as "once".
  json off = once_input("2026-03-10", {"12:00"});
  off["enabled"] = false;
  json capital = once_input("2026-03-10", {"12:00"});
  capital["recurrenceType"] = "Once";
  json spaced = once_input("2026-03-10", {"12:00"});
  spaced["recurrenceType"] = "once ";
  const Case cases[] = {
      {"30 s late", once_input("2026-03-10", {"12:00"}), kNoon + 30, false},
      {"31 s late", once_input("2026-03-10", {"12:00"}), kNoon + 31, true},
      {"the latest time counts", once_input("2026-03-10", {"08:00", "12:01"}), kNoon + 60, false},
      {"every time passed", once_input("2026-03-10", {"08:00", "11:59"}), kNoon, true},
      {"unreadable times are skipped", once_input("2026-03-10", {"25:00", "11:00"}), kNoon, true},
      {"trimmed time", once_input("2026-03-10", {" 11:00 "}), kNoon, true},
      {"yesterday", once_input("2026-03-09", {"23:59"}), kNoon, true},
      {"switched off", off, kNoon + 3600, false},
      {"capital O", capital, kNoon + 3600, false},
      {"trailing space", spaced, kNoon + 3600, false},
      {"no readable time", once_input("2026-03-10", {"noon"}), kNoon + 3600, false},
      {"no readable date", once_input("10.03.2026", {"08:00"}), kNoon + 3600, false},
  };
  for (const Case& k : cases) {
    // Refused cases expect an empty reminders table although accepted cases ran before them, so
    // each case depends on start_at leaving no rows of the previous one.
    start_at(k.now);
    const testing::Sent s = call("save_reminder", {{"input", k.input}});
    ASSERT_EQ(s.r->calls, 1) << k.what;
    if (k.refused_as_past) {
      EXPECT_EQ(s.r->rejected, commands::kPastTimeText) << k.what;
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminders"), 0) << k.what;
      EXPECT_TRUE(sh.events_named("pavix://data-changed").empty()) << k.what;
    } else {
      // This asks only that the past-time sentence is not the answer. An input such as the time
      // "noon" may still be refused for another reason, and a successful save passes too, because
      // an empty optional differs from any text.
      EXPECT_NE(s.r->rejected, commands::kPastTimeText) << k.what;
    }
    // Without this, the event of an accepted save could be counted against the next refused case,
    // which expects none.
    sh.clear_events();
  }
}

TEST_F(ReminderCommandsTest, SaveAnswersTheStoredReminderPlanned) {
  // The channel stands in for the scheduler's end of the wake-up, so the test can see that a save
  // wakes the scheduler without running its loop.
  auto ch = std::make_shared<WakeChannel>();
  *st->scheduler_wake.lock() = std::make_unique<WakeSender>(ch);
  const testing::Sent s = call("save_reminder", {{"input", once_input("2026-03-10", {"15:30"})}});
  ASSERT_TRUE(s.r->resolved) << s.r->rejected.value_or("");
  const json r = json::parse(*s.r->resolved);
  EXPECT_EQ(r["title"], "Call Mum");
  // 15:30 is three and a half hours after noon, 10800 + 1800 seconds.
  EXPECT_EQ(r["nextFireAt"], kNoon + 3 * 3600 + 1800);
  EXPECT_EQ(r["createdAt"], kNoon);
  {
    // The lock lives only in this block, so the second save further down is not called while the
    // test holds the database.
    auto db = st->db.lock();
    auto stored = fetch_reminder(*db, r["id"].get<int64_t>());
    ASSERT_TRUE(stored.ok() && *stored);
    // Compares the raw text, not parsed JSON, so the order and formatting of the fields must match
    // what write_reminder_json gives for the stored row.
    EXPECT_EQ(*s.r->resolved, write_reminder_json(**stored));
  }
  EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u);
  EXPECT_TRUE(ch->take_pending());

  // A validation failure is the validation's sentence, with no event.
  sh.clear_events();
  const testing::Sent bad = call(
      "save_reminder",
      {{"input", {{"title", "   "}, {"recurrenceType", "daily"}, {"scheduledTimes", {"09:00"}}}}});
  EXPECT_TRUE(bad.r->rejected);
  EXPECT_TRUE(sh.events_named("pavix://data-changed").empty());
}

// A bad value of 10 MB is quoted by its first 40 characters: the answer,
// which goes back over the bridge and may be shown, stays a sentence.
TEST_F(ReminderCommandsTest, AnswersQuoteOnlyTheBeginningOfABadValue) {
  const std::string huge = std::string(10 << 20, '9');
  const std::string cut = std::string(40, '9') + "…";
  struct Case {
    const char* what;
    json input;
    std::string answer;
  };
  // The two values fail at different stages: the time is read as a string and then refused by
  // validation, while intervalMinutes already fails when the arguments are decoded, since a string
  // of digits is not taken as a number. Both answers must shorten the value.
  const Case cases[] = {
      {"a time", {{"title", "T"}, {"recurrenceType", "daily"}, {"scheduledTimes", {huge}}},
       "\"" + cut + "\" is not a valid time."},
      {"a number", {{"title", "T"}, {"recurrenceType", "interval"}, {"intervalMinutes", huge}},
       "invalid args `input` for command `save_reminder`: invalid type: string \"" + cut +
           "\", expected i64"},
  };
  for (const Case& c : cases) {
    const testing::Sent s = call("save_reminder", {{"input", c.input}});
    ASSERT_TRUE(s.r->rejected) << c.what;
    EXPECT_EQ(*s.r->rejected, c.answer) << c.what;
  }
}

TEST_F(ReminderCommandsTest, DeleteKeepsHistoryDismissesOpenRowsAndDropsCards) {
  const int64_t id = add_daily();
  const int64_t other = add_daily("Water");
  // Five rows belong to the deleted reminder, one per status, and one queued row to the other.
  // Queued, shown and snoozed are open and become dismissed, which makes three; done and missed
  // are closed and keep their status.
  exec_sql(
      "INSERT INTO reminder_history (reminder_id, title, scheduled_at, status) VALUES "
      "(" +
      std::to_string(id) + ", 'a', 1, 'queued'), (" + std::to_string(id) + ", 'a', 2, 'shown'), (" +
      std::to_string(id) + ", 'a', 3, 'snoozed'), (" + std::to_string(id) + ", 'a', 4, 'done'), (" +
      std::to_string(id) + ", 'a', 5, 'missed'), (" + std::to_string(other) +
      ", 'b', 6, 'queued')");
  {
    auto g = st->notify.lock();
    g->pending.push_back(card_of(id, "h1"));
    g->pending.push_back(card_of(other, "h6"));
    g->shown.push_back(card_of(id, "h2"));
  }
  sh.clear_events();
  const testing::Sent s = call("delete_reminder", {{"id", id}});
  // The answer is the JSON text null, which is not the same as an empty optional: the call
  // resolved.
  EXPECT_EQ(s.r->resolved, "null");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminders"), 1);
  // Deleting clears the link instead of removing the rows, so all five stay as history.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminder_history WHERE reminder_id IS NULL"), 5);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminder_history WHERE status='dismissed'"), 3);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminder_history WHERE status='done'"), 1);
  // The one row still queued is the other reminder's.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminder_history WHERE status='queued'"), 1);
  {
    auto g = st->notify.lock();
    ASSERT_EQ(g->pending.size(), 1u);
    EXPECT_EQ(g->pending[0].key, "h6");
    EXPECT_TRUE(g->shown.empty());
  }
  EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u);

  // An id that matches nothing: still null, still the data-change step.
  sh.clear_events();
  EXPECT_EQ(call("delete_reminder", {{"id", 9999}}).r->resolved, "null");
  EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u);
}

// The two writes of a deletion stand or fall together: when the deletion
// fails, the reminder's occurrences are not left dismissed behind it.
TEST_F(ReminderCommandsTest, FailedDeleteLeavesOccurrencesOpen) {
  const int64_t id = add_daily();
  exec_sql("INSERT INTO reminder_history (reminder_id, title, scheduled_at, status) VALUES (" +
           std::to_string(id) + ", 'a', 1, 'queued')");
  // RAISE(ABORT) undoes only the failing statement and leaves an open transaction standing. Writes
  // made before it disappear only if the command rolls back, which the count of queued rows below
  // checks.
  exec_sql(
      "CREATE TRIGGER no_delete BEFORE DELETE ON reminders BEGIN SELECT RAISE(ABORT, "
      "'deleting is blocked'); END");
  sh.clear_events();
  const testing::Sent s = call("delete_reminder", {{"id", id}});
  EXPECT_EQ(s.r->rejected, "deleting is blocked");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminders"), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminder_history WHERE status='queued'"), 1);
  EXPECT_TRUE(sh.events_named("pavix://data-changed").empty());
}

TEST_F(ReminderCommandsTest, SwitchingOffDropsCardsSwitchingOnKeepsThem) {
  const int64_t id = add_daily();
  // Resets both lists to one card each, so the second half of the test starts from the same state
  // after switching off has emptied them.
  auto put_cards = [&] {
    auto g = st->notify.lock();
    g->pending.assign({card_of(id, "h1")});
    g->shown.assign({card_of(id, "h2")});
  };
  put_cards();
  sh.clear_events();
  const testing::Sent off = call("set_reminder_enabled", {{"id", id}, {"enabled", false}});
  ASSERT_TRUE(off.r->resolved) << off.r->rejected.value_or("");
  EXPECT_EQ(json::parse(*off.r->resolved)["enabled"], false);
  EXPECT_TRUE(json::parse(*off.r->resolved)["nextFireAt"].is_null());
  {
    auto g = st->notify.lock();
    EXPECT_TRUE(g->pending.empty());
    EXPECT_TRUE(g->shown.empty());
  }
  EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u);

  put_cards();
  const testing::Sent on = call("set_reminder_enabled", {{"id", id}, {"enabled", true}});
  ASSERT_TRUE(on.r->resolved) << on.r->rejected.value_or("");
  // Switching on plans afresh from now: 18:00 today, six hours after noon.
  EXPECT_EQ(json::parse(*on.r->resolved)["nextFireAt"], kNoon + 6 * 3600);
  {
    auto g = st->notify.lock();
    EXPECT_EQ(g->pending.size(), 1u);
    EXPECT_EQ(g->shown.size(), 1u);
  }

  sh.clear_events();
  // Unlike deletion, switching an unknown id is refused, and no data change is announced.
  const testing::Sent gone = call("set_reminder_enabled", {{"id", 9999}, {"enabled", true}});
  EXPECT_EQ(gone.r->rejected, "Reminder not found.");
  EXPECT_TRUE(sh.events_named("pavix://data-changed").empty());
}

}  // namespace
}  // namespace ivlora
