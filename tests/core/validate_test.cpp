// Saving a reminder: the order of checks, their sentences, the tidying that
// is stored, and insert versus update.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/store.h"
#include "db/validate.h"
#include "store_fixture.h"

namespace ivlora {
namespace {

using testing::must_exec;
using testing::query_int;
using testing::query_text;
using testing::StoreTest;

// Starts from a minimal valid daily reminder, changes a few fields, and passes it to
// store_reminder with a fixed time in place of a clock. The result is either an id or a sentence
// for the user. The tests compare that sentence, or read the row back through fetch_reminder or
// plain SQL to see what was kept. The fixture's db_ is the state that saves within a test share,
// so row counts there are compared before and after. store_reminder also rewrites the input it is
// given, which decides where the tests need a copy or a fresh input.
ReminderInput daily() {
  ReminderInput in;
  in.title = "Water";
  in.recurrenceType = "daily";
  in.scheduledTimes = {"09:00"};
  return in;
}

// n counts copies of s, not bytes: 120 copies of a two-byte letter make 240 bytes but 120
// characters, which is what the title limit is tested with. Zero or a negative n gives an empty
// text.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One row of the table in SentencesInOrder. The change is applied to a fresh daily(), so a row
// states only what differs from a valid reminder.
struct Case {
  const char* name;
  std::function<void(ReminderInput&)> change;
  std::string want;  // "ok" or the sentence
};

class ValidateTest : public StoreTest {
 protected:
  // Takes the input by value because store_reminder tidies its argument in place. The caller's
  // input stays as it was and can be changed and saved again, as the later tests do.
  std::string save(ReminderInput in) {
    auto r = store_reminder(db_, in, 1000);
    return r.ok() ? "ok" : r.error();
  }
};

// Rows with two faults pin the order of checks, since only the first fault is reported: title,
// description, repeat type, date, times, the rules of the repeat type, gradient, icon, snooze.
// Moving a check changes which sentence the user sees.
TEST_F(ValidateTest, SentencesInOrder) {
  const Case cases[] = {
      {"valid daily", [](auto&) {}, "ok"},
      {"blank title", [](auto& in) { in.title = " \t\xE3\x80\x80 "; },
       "Give the reminder a title."},
      {"120 accented letters", [](auto& in) { in.title = repeat("\xC3\xA9", 120); }, "ok"},
      {"121 accented letters", [](auto& in) { in.title = repeat("\xC3\xA9", 121); },
       "Keep the title under 120 characters."},
      {"120 letters inside blanks", [](auto& in) { in.title = "  " + repeat("a", 120) + "  "; },
       "ok"},
      {"500 emoji description", [](auto& in) { in.description = repeat("\xF0\x9F\x92\xA7", 500); },
       "ok"},
      {"501 description", [](auto& in) { in.description = repeat("d", 501); },
       "Keep the description under 500 characters."},
      {"title before description",
       [](auto& in) {
         // Both fields are bad, and the title's sentence must win.
         in.title = "";
         in.description = repeat("d", 501);
       },
       "Give the reminder a title."},
      {"repeat type case", [](auto& in) { in.recurrenceType = "Daily"; }, "Unknown repeat type."},
      {"repeat type before date",
       [](auto& in) {
         in.recurrenceType = "monthly";
         in.scheduledDate = "nonsense";
       },
       "Unknown repeat type."},
      {"impossible date", [](auto& in) { in.scheduledDate = "2026-02-30"; },
       "Date must look like 2026-11-20."},
      {"date with blank", [](auto& in) { in.scheduledDate = " 2026-11-20"; },
       "Date must look like 2026-11-20."},
      {"bad time",
       [](auto& in) {
         // The first time is good, so the sentence has to quote the one that failed and not simply
         // the first.
         in.scheduledTimes = {"09:00", "25:00"};
       },
       "\"25:00\" is not a valid time."},
      {"bad time quoted as sent", [](auto& in) { in.scheduledTimes = {" 9.30 "}; },
       "\" 9.30 \" is not a valid time."},
      {"date checked before times",
       [](auto& in) {
         in.scheduledDate = "2026-02-30";
         in.scheduledTimes = {"25:00"};
       },
       "Date must look like 2026-11-20."},
      {"times checked for interval reminders too",
       [](auto& in) {
         // The interval is valid, so the only fault is the time. An interval reminder may have no
         // times, but those it has must still read.
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         in.scheduledTimes = {"later"};
       },
       "\"later\" is not a valid time."},
      {"once: time checked before date",
       [](auto& in) {
         // The date is missing too. The form of the times is checked for every repeat type, before
         // the rules that belong to "once" alone.
         in.recurrenceType = "once";
         in.scheduledTimes = {"25:00"};
       },
       "\"25:00\" is not a valid time."},
      {"once: no date", [](auto& in) { in.recurrenceType = "once"; },
       "Pick a date for a one-time reminder."},
      {"once: blank date",
       [](auto& in) {
         in.recurrenceType = "once";
         // A date of nothing but blanks counts as no date at all, so it gets the "pick a date"
         // sentence. A real date with a blank before it is a badly formed date instead.
         in.scheduledDate = "  ";
       },
       "Pick a date for a one-time reminder."},
      {"once: no times",
       [](auto& in) {
         in.recurrenceType = "once";
         // A good date is set so that the empty list of times is the only fault left.
         in.scheduledDate = "2026-11-20";
         in.scheduledTimes = {};
       },
       "Add at least one time."},
      {"once: valid",
       [](auto& in) {
         in.recurrenceType = "once";
         in.scheduledDate = "2026-11-20";
       },
       "ok"},
      {"daily: no times", [](auto& in) { in.scheduledTimes = {}; }, "Add at least one time."},
      {"weekly: no times",
       [](auto& in) {
         in.recurrenceType = "weekly";
         in.scheduledTimes = {};
       },
       "Add at least one time."},
      {"weekly: only weekday 9",
       [](auto& in) {
         in.recurrenceType = "weekly";
         // Weekdays outside 0 to 6 are dropped, not reported. Dropping 9 empties the list, and the
         // empty list is what is refused.
         in.recurrenceDays = {9};
       },
       "Pick at least one day of the week."},
      {"weekly: valid",
       [](auto& in) {
         in.recurrenceType = "weekly";
         // 6 is the highest weekday that is kept.
         in.recurrenceDays = {6};
       },
       "ok"},
      {"interval: none", [](auto& in) { in.recurrenceType = "interval"; },
       "Repeat every 5 to 720 minutes."},
      {"interval 4",
       [](auto& in) {
         in.recurrenceType = "interval";
         // One below the lower limit. The rows for 5 and 720 show that both limits are themselves
         // allowed.
         in.intervalMinutes = 4;
       },
       "Repeat every 5 to 720 minutes."},
      {"interval 721",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 721;
       },
       "Repeat every 5 to 720 minutes."},
      {"interval 5, no times needed",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 5;
         // Only once, daily and weekly reminders need a time of day.
         in.scheduledTimes = {};
       },
       "ok"},
      {"interval 720",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 720;
       },
       "ok"},
      {"window start only",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         // Half a window is refused, whichever half is missing.
         in.windowStart = "08:00";
       },
       "Set both the start and end of the active window."},
      {"window end only",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         in.windowEnd = "08:00";
       },
       "Set both the start and end of the active window."},
      {"interval checked before the window",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 4;
         in.windowStart = "08:00";
       },
       "Repeat every 5 to 720 minutes."},
      {"window bad start",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         // Start and end are both unreadable, and the start is reported first.
         in.windowStart = "8am";
         in.windowEnd = "nope";
       },
       "Invalid start time."},
      {"window bad end",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         in.windowStart = "08:00";
         // 24:00 is not a time of day, so a window can reach 23:59 at the latest.
         in.windowEnd = "24:00";
       },
       "Invalid end time."},
      {"window empty",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         in.windowStart = "08:00";
         // Start equal to end would be a window of no length, so the end has to be strictly later.
         in.windowEnd = "08:00";
       },
       "The active window must end after it starts."},
      {"window over midnight",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         // As minutes of the day, 22:00 is 1320 and 02:00 is 120, so the end comes before the
         // start. A window cannot wrap past midnight.
         in.windowStart = "22:00";
         in.windowEnd = "02:00";
       },
       "The active window must end after it starts."},
      {"window compared as times, not text",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         // As text "9:00" sorts after "10:00" and would be refused. As minutes, 540 is less than
         // 600 and the window holds.
         in.windowStart = "9:00";
         in.windowEnd = "10:00";
       },
       "ok"},
      {"daily ignores a bad window",
       [](auto& in) {
         // Neither field is checked for a daily reminder, because neither is stored for one.
         in.windowStart = "nonsense";
         in.intervalMinutes = 1;
       },
       "ok"},
      {"repeat-type checks before gradient",
       [](auto& in) {
         in.scheduledTimes = {};
         in.gradientId = "X";
       },
       "Add at least one time."},
      {"window checked before gradient",
       [](auto& in) {
         in.recurrenceType = "interval";
         in.intervalMinutes = 30;
         in.windowStart = "10:00";
         in.windowEnd = "09:00";
         in.gradientId = "X";
       },
       "The active window must end after it starts."},
      {"empty gradient", [](auto& in) { in.gradientId = ""; }, "ok"},
      {"gradient cosmic-blue", [](auto& in) { in.gradientId = "cosmic-blue"; }, "ok"},
      {"gradient capital", [](auto& in) { in.gradientId = "Cosmic-blue"; }, "Unknown gradient."},
      {"empty icon", [](auto& in) { in.icon = ""; }, "That icon isn't available."},
      {"icon digit", [](auto& in) { in.icon = "star2"; }, "That icon isn't available."},
      {"icon 41 bytes", [](auto& in) { in.icon = repeat("a", 41); }, "That icon isn't available."},
      {"icon person-standing", [](auto& in) { in.icon = "person-standing"; }, "ok"},
      {"gradient before icon",
       [](auto& in) {
         // The empty icon would fail as well, but the gradient is checked first.
         in.gradientId = "X";
         in.icon = "";
       },
       "Unknown gradient."},
      {"snooze 0", [](auto& in) { in.snoozeDuration = 0; },
       "Snooze must be between 1 and 240 minutes."},
      {"snooze 241", [](auto& in) { in.snoozeDuration = 241; },
       "Snooze must be between 1 and 240 minutes."},
      {"snooze 1", [](auto& in) { in.snoozeDuration = 1; }, "ok"},
      {"snooze 240", [](auto& in) { in.snoozeDuration = 240; }, "ok"},
      {"icon before snooze",
       [](auto& in) {
         in.icon = "A";
         in.snoozeDuration = 0;
       },
       "That icon isn't available."},
  };
  for (const auto& c : cases) {
    ReminderInput in = daily();
    c.change(in);
    // Rows pile up over the loop, so the count is taken around each save: a valid case must add
    // exactly one row, and a refused one must leave the table as it was.
    const int64_t before = query_int(db_, "SELECT COUNT(*) FROM reminders");
    EXPECT_EQ(save(in), c.want) << c.name;
    const int64_t after = query_int(db_, "SELECT COUNT(*) FROM reminders");
    EXPECT_EQ(after - before, c.want == "ok" ? 1 : 0) << c.name;
  }
}

TEST_F(ValidateTest, TidiedValuesAreStored) {
  ReminderInput in = daily();
  in.title = "\xC2\xA0 Drink \n";
  in.description = "  a note  ";
  // Duplicates go and the rest is sorted by bytes: a blank (0x20) comes before "0" (0x30), which
  // comes before "1" (0x31). Hence " 9:00", "07:30", "12:00", which is not the order of the day.
  in.scheduledTimes = {"12:00", "07:30", "07:30", " 9:00"};
  // 7 is out of range and dropped, the second 3 is a duplicate, and sorting leaves 0 and 3.
  in.recurrenceDays = {7, 3, 3, 0};
  in.intervalMinutes = 30;
  in.windowStart = "08:00";
  in.windowEnd = "18:00";
  // An empty gradient is accepted and read back as no gradient.
  in.gradientId = "";
  // The date is valid without its leading zeros, and is stored as typed, not rewritten as
  // 2026-01-05.
  in.scheduledDate = "2026-1-5";
  auto id = store_reminder(db_, in, 1000);
  ASSERT_TRUE(id.ok()) << id.error();
  // The caller's input is tidied in place too.
  EXPECT_EQ(in.title, "Drink");
  EXPECT_EQ(in.scheduledTimes, (std::vector<std::string>{" 9:00", "07:30", "12:00"}));

  const Reminder r = fetch_reminder(db_, *id).value().value();
  EXPECT_EQ(r.title, "Drink");
  EXPECT_EQ(r.description, "a note");
  // Times are stored as received, sorted as text: a leading blank sorts first.
  EXPECT_EQ(query_text(db_, "SELECT scheduled_times FROM reminders"),
            R"([" 9:00","07:30","12:00"])");
  EXPECT_EQ(query_text(db_, "SELECT recurrence_days FROM reminders"), "[0,3]");
  // A daily reminder drops interval and window but keeps a given date.
  EXPECT_FALSE(r.intervalMinutes);
  EXPECT_FALSE(r.windowStart);
  EXPECT_FALSE(r.windowEnd);
  EXPECT_EQ(r.scheduledDate, "2026-1-5");
  EXPECT_FALSE(r.gradientId);
  EXPECT_EQ(r.createdAt, 1000);
  EXPECT_EQ(r.updatedAt, 1000);
  // Saving does not work out the next firing; the field stays empty in the new row.
  EXPECT_FALSE(r.nextFireAt);
  EXPECT_FALSE(r.lastFiredAt);
}

// The counterpart of the daily case: here interval and window are kept, and so are times and
// weekdays, though an interval reminder needs neither.
TEST_F(ValidateTest, IntervalKeepsItsTimesAndDays) {
  ReminderInput in = daily();
  in.recurrenceType = "interval";
  in.intervalMinutes = 45;
  in.windowStart = "08:00";
  in.windowEnd = "17:00";
  in.recurrenceDays = {2};
  auto id = store_reminder(db_, in, 1000);
  ASSERT_TRUE(id.ok()) << id.error();
  const Reminder r = fetch_reminder(db_, *id).value().value();
  EXPECT_EQ(r.intervalMinutes, 45);
  EXPECT_EQ(r.windowStart, "08:00");
  EXPECT_EQ(r.windowEnd, "17:00");
  EXPECT_EQ(r.scheduledTimes, std::vector<std::string>{"09:00"});
  EXPECT_EQ(r.recurrenceDays, std::vector<uint8_t>{2});
}

TEST_F(ValidateTest, OnceKeepsWeekdays) {
  ReminderInput in = daily();
  in.recurrenceType = "once";
  in.scheduledDate = "2026-11-20";
  in.recurrenceDays = {4};
  // 10 is a valid interval, yet it is dropped, because the repeat type decides whether it is
  // stored.
  in.intervalMinutes = 10;
  auto id = store_reminder(db_, in, 1000);
  ASSERT_TRUE(id.ok()) << id.error();
  const Reminder r = fetch_reminder(db_, *id).value().value();
  EXPECT_EQ(r.recurrenceDays, std::vector<uint8_t>{4});
  EXPECT_FALSE(r.intervalMinutes);
}

TEST_F(ValidateTest, OnlyIntervalRemindersKeepIntervalAndWindow) {
  for (const char* kind : {"once", "daily", "weekly"}) {
    // Built anew for each kind, since store_reminder changes its argument. All the optional fields
    // are filled, so one input satisfies every kind: "once" needs the date and "weekly" needs a
    // weekday.
    ReminderInput in = daily();
    in.recurrenceType = kind;
    in.scheduledDate = "2026-11-20";
    in.recurrenceDays = {1};
    in.intervalMinutes = 30;
    in.windowStart = "08:00";
    in.windowEnd = "18:00";
    auto id = store_reminder(db_, in, 1000);
    ASSERT_TRUE(id.ok()) << kind << ": " << id.error();
    const Reminder r = fetch_reminder(db_, *id).value().value();
    EXPECT_FALSE(r.intervalMinutes) << kind;
    EXPECT_FALSE(r.windowStart) << kind;
    EXPECT_FALSE(r.windowEnd) << kind;
    // Date and weekdays are never cleared.
    EXPECT_EQ(r.scheduledDate, "2026-11-20") << kind;
    EXPECT_EQ(r.recurrenceDays, std::vector<uint8_t>{1}) << kind;
  }
}

// An update replaces the whole row and does not merge: a field left unset in the edit is cleared.
// Only the id and the creation time survive.
TEST_F(ValidateTest, UpdateRewritesAndReplans) {
  ReminderInput in = daily();
  in.icon = "leaf";
  auto id = store_reminder(db_, in, 1000);
  ASSERT_TRUE(id.ok());
  // Saving never sets these two by itself here, so they are filled by hand. Otherwise finding them
  // empty after the update would prove nothing.
  must_exec(db_, "UPDATE reminders SET next_fire_at = 5000, last_fired_at = 4000");

  ReminderInput edit = daily();
  // The id is what turns the save into an update; daily() leaves it unset.
  edit.id = *id;
  edit.title = "Tea";
  edit.enabled = false;
  edit.ringInQuiet = true;
  edit.snoozeDuration = 7;
  auto same = store_reminder(db_, edit, 2000);
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(*same, *id);
  const Reminder r = fetch_reminder(db_, *id).value().value();
  EXPECT_EQ(r.title, "Tea");
  EXPECT_FALSE(r.enabled);
  EXPECT_TRUE(r.ringInQuiet);
  EXPECT_EQ(r.snoozeDuration, 7);
  // The edit never mentions an icon, so the "leaf" of the first save is gone.
  EXPECT_FALSE(r.icon);
  EXPECT_EQ(r.createdAt, 1000);
  EXPECT_EQ(r.updatedAt, 2000);
  EXPECT_FALSE(r.nextFireAt);
  EXPECT_FALSE(r.lastFiredAt);
}

TEST_F(ValidateTest, UpdateOfMissingReminder) {
  ReminderInput in = daily();
  // An id with no row gives an error; it must not fall back to inserting a new reminder, which the
  // row count below confirms.
  in.id = 999;
  EXPECT_EQ(save(in), "That reminder no longer exists.");
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders"), 0);
  // Validation comes first, even with a stale id.
  in.title = "";
  EXPECT_EQ(save(in), "Give the reminder a title.");
}

TEST_F(ValidateTest, UnknownCategoryFailsOnTheForeignKey) {
  ReminderInput in = daily();
  // No check looks the category up beforehand. The database refuses the row, and its own message
  // comes back as the error.
  in.categoryId = 42;
  EXPECT_EQ(save(in), "FOREIGN KEY constraint failed");
  // With the category in place the same input saves, so the missing category was the only
  // obstacle.
  must_exec(db_,
            "INSERT INTO categories (id, name, icon, gradient_id, created_at) VALUES (42, 'C', "
            "'leaf', 'mint', 0)");
  EXPECT_EQ(save(in), "ok");
}

TEST_F(ValidateTest, TextIsBoundNotSpliced) {
  ReminderInput in = daily();
  // Put straight into the SQL, this title would close the string literal and start a new
  // statement. The description holds text that looks like numbered parameters. Both have to come
  // back byte for byte.
  in.title = "x'); DROP TABLE reminders; --";
  in.description = "?1 ?2 \"quoted\"";
  auto id = store_reminder(db_, in, 1);
  ASSERT_TRUE(id.ok()) << id.error();
  const Reminder r = fetch_reminder(db_, *id).value().value();
  EXPECT_EQ(r.title, in.title);
  EXPECT_EQ(r.description, in.description);
}

}  // namespace
}  // namespace ivlora
