// The backup document: its printed form, the check cascade of a read, and
// the one-transaction replacement of the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/backup.h"
#include "db/history.h"
#include "db/reset.h"
#include "db/seed.h"
#include "db/store.h"
#include "store_fixture.h"
#include "support/backup_doc.h"

namespace ivlora {
namespace {

using nlohmann::json;
using testing::must_exec;
using testing::query_int;
using testing::query_text;
using testing::StoreTest;

// Feeds backup text to the reader and compares either its success or its exact failure message,
// then writes, imports, clears and resets a real store. The read tests need no database: they
// start from valid_doc(), change one thing in the JSON value or in its printed text, and pass the
// result on. The store tests fill db_ through the fixture, export it into a string and use that
// string both as input for an import and as a snapshot. An unchanged snapshot after a failed
// import or reset is the proof of a rollback. Times are passed in, so no expectation depends on
// the clock.
constexpr int64_t kNow = 1'767'225'600;

using testing::valid_doc;

// Goes through text because the reader takes text. A json value cannot hold a repeated key or
// broken syntax, so tests of those build their strings by hand and call read_backup_document
// directly.
Result<BackupContent> read(const json& doc) { return read_backup_document(doc.dump()); }

// Folds success and failure into one string, so a single comparison checks both whether the read
// passed and which message it gave.
std::string outcome(const Result<BackupContent>& r) { return r.ok() ? "ok" : r.error(); }

TEST(BackupRead, TextThatIsNotABackupDocument) {
  const std::string unreadable = kBackupUnreadable;
  EXPECT_EQ(outcome(read_backup_document("")), unreadable);
  EXPECT_EQ(outcome(read_backup_document("{\"app\": \"Ivlora\",")), unreadable);
  // Nesting far beyond any document of ours is refused as unreadable, even
  // inside a member nobody reads.
  json doc = valid_doc();
  const std::string text = doc.dump();
  // Cutting the last character removes the closing brace of the whole document, so one more member
  // can be appended before it is closed again. With the outer object this text nests 101 levels
  // deep.
  const std::string deep = text.substr(0, text.size() - 1) + ",\"extra\":" + std::string(100, '[') +
                           std::string(100, ']') + "}";
  EXPECT_EQ(outcome(read_backup_document(deep)), unreadable);
  // The same unknown member with 50 arrays, 51 levels in total, is accepted. The refusal above
  // therefore comes from the depth and not from the extra key.
  const std::string shallow = text.substr(0, text.size() - 1) +
                              ",\"extra\":" + std::string(50, '[') + std::string(50, ']') + "}";
  EXPECT_EQ(outcome(read_backup_document(shallow)), "ok");
}

TEST(BackupRead, SizeLimitIsExact) {
  std::string text = valid_doc().dump();
  // Spaces after a JSON document are legal, so the padding changes the length and nothing else. A
  // text of exactly kMaxBackupBytes passes; the single space added next is one byte too many and
  // gets a message of its own.
  text.resize(kMaxBackupBytes, ' ');
  EXPECT_EQ(outcome(read_backup_document(text)), "ok");
  text.push_back(' ');
  EXPECT_EQ(outcome(read_backup_document(text)), std::string(kBackupTooBig));
}

TEST(BackupRead, RecordCountLimit) {
  // With the one category, reminder and history entry: one over the limit.
  const std::string text = valid_doc().dump();
  const std::string session = valid_doc()["focusSessions"][0].dump();
  const size_t at = text.find("\"focusSessions\":[") + std::string("\"focusSessions\":[").size();
  std::string many;
  many.reserve((session.size() + 1) * kMaxBackupRecords);
  // Adds kMaxBackupRecords - 3 copies. With the session already in the list and the three other
  // records that makes kMaxBackupRecords + 1. The copies share one id, but that is not what is
  // refused here: repeated session ids pass the reader and fail later, in the replacement.
  for (size_t i = 0; i + 3 < kMaxBackupRecords; ++i) many += session + ",";
  // The copies go in right after the opening bracket. Each ends in a comma and the original
  // session follows the last one, so the list stays valid JSON.
  const std::string over = text.substr(0, at) + many + text.substr(at);
  EXPECT_EQ(outcome(read_backup_document(over)), std::string(kBackupDamaged));
}

TEST(BackupRead, RepeatedListKeyTakesTheLastValue) {
  const std::string text = valid_doc().dump();
  const std::string body = text.substr(0, text.size() - 1);
  // The valid history list comes first in the text and the appended one second. If the first won,
  // this read would succeed; the number 1 in the later list is no record, so the document counts
  // as damaged.
  EXPECT_EQ(outcome(read_backup_document(body + ",\"history\":[1]}")), std::string(kBackupDamaged));
  auto r = read_backup_document(body + ",\"history\":[]}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->history.empty());
}

TEST(BackupRead, ReadsRecordsAndAdjustsSettings) {
  json doc = valid_doc();
  // Replaces the whole settings object. The volume 3 is pulled down to 1.0, the display "tray"
  // turns into "widget", lastLetter is taken as given, and the absent theme falls back to its
  // default. Odd settings are adjusted rather than failing the read.
  doc["settings"] = {{"soundVolume", 3}, {"timerDisplay", "tray"}, {"lastLetter", 4}};
  auto r = read(doc);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->settings.soundVolume, 1.0);
  EXPECT_EQ(r->settings.timerDisplay, "widget");
  EXPECT_EQ(r->settings.lastLetter, 4);
  EXPECT_EQ(r->settings.theme, default_settings().theme);
  ASSERT_EQ(r->categories.size(), 1u);
  EXPECT_EQ(r->categories[0].name, "Health");
  ASSERT_EQ(r->reminders.size(), 1u);
  EXPECT_EQ(r->reminders[0].scheduledTimes, std::vector<std::string>{"09:00"});
  ASSERT_EQ(r->history.size(), 1u);
  EXPECT_EQ(r->history[0].status, "done");
  ASSERT_EQ(r->focusSessions.size(), 1u);
  EXPECT_EQ(r->focusSessions[0].plannedMinutes, 25);

  // The lower end of the same range: -2 is raised to 0.0.
  doc["settings"]["soundVolume"] = -2;
  auto low = read(doc);
  ASSERT_TRUE(low.ok());
  EXPECT_EQ(low->settings.soundVolume, 0.0);
}

TEST(BackupRead, ImportedSettingsKeepTheLocalMembers) {
  Settings backup;
  backup.theme = "dark";
  backup.timerX = 1;
  backup.usageChoice = "on";
  backup.pausedUntil = 99;
  backup.onboarded = false;
  backup.welcomeShown = false;
  backup.lastLetter = 3;
  Settings current;
  current.timerX = 400;
  current.timerY = 300;
  current.launchAtStartup = true;
  current.closeHintShown = true;
  current.usageChoice = "off";
  // Merges two sources. Theme and last letter come from the backup, while the timer position,
  // launch at startup, the close hint and the usage choice stay as they are on this machine.
  const Settings s = settings_for_import(backup, current);
  EXPECT_EQ(s.theme, "dark");
  EXPECT_EQ(s.lastLetter, 3);
  EXPECT_EQ(s.timerX, 400);
  EXPECT_EQ(s.timerY, 300);
  EXPECT_TRUE(s.launchAtStartup);
  EXPECT_TRUE(s.closeHintShown);
  EXPECT_EQ(s.usageChoice, "off");
  // The backup's pause until 99 is not carried over, so an import cannot leave the reminders
  // paused.
  EXPECT_FALSE(s.pausedUntil);
  // Both flags come out true although the backup holds false, so an imported backup does not bring
  // the first-run steps back.
  EXPECT_TRUE(s.onboarded);
  EXPECT_TRUE(s.welcomeShown);
}

// ---- the written document ----

class BackupStoreTest : public StoreTest {
 protected:
  // The sink joins the pieces in the order they arrive, so the result does not depend on how the
  // writer splits its output. If writing fails, the test is marked failed and the partial text is
  // returned; ASSERT_TRUE would not compile in a function that returns a value.
  std::string export_text(int64_t at = kNow) {
    std::string out;
    auto r = write_backup_document(db_, at, [&](std::string_view s) -> Status {
      out += s;
      return {};
    });
    EXPECT_TRUE(r.ok()) << r.error();
    return out;
  }

  // Inserts with plain SQL, so rows can hold states and times that the history functions would not
  // produce. The snooze count is fixed at 2 and acted_at is the scheduled time plus 5, as ?3 is
  // used twice. A failed ASSERT leaves this helper but not the calling test.
  void add_history(int64_t id, std::optional<int64_t> reminder, int64_t at, const char* status,
                   std::optional<int64_t> snoozed_until = std::nullopt,
                   const char* title = "Stretch") {
    auto st = db_.prepare(
        "INSERT INTO reminder_history (id, reminder_id, title, scheduled_at, snoozed_until, "
        "snooze_count, status, acted_at) VALUES (?1, ?2, ?6, ?3, ?4, 2, ?5, ?3 + 5)");
    ASSERT_TRUE(st.ok());
    ASSERT_TRUE(st->bind(1, id).ok());
    ASSERT_TRUE(st->bind(2, reminder).ok());
    ASSERT_TRUE(st->bind(3, at).ok());
    ASSERT_TRUE(st->bind(4, snoozed_until).ok());
    ASSERT_TRUE(st->bind(5, status).ok());
    ASSERT_TRUE(st->bind(6, title).ok());
    ASSERT_TRUE(st->run().ok());
  }

  int64_t count(const char* table) {
    // A table name cannot be a bound parameter, so it is joined into the SQL; callers pass
    // literals.
    return query_int(db_, std::string("SELECT COUNT(*) FROM ") + table);
  }
};

TEST_F(BackupStoreTest, WritesSortedIndentedDocument) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  add_history(1, 1, 2000, "done");
  // Scheduled before entry 1 although its id is higher, so order by time and order by id differ.
  // The title holds quotes, a multi-byte character, a newline, a tab and a backslash to exercise
  // the writer's escaping.
  add_history(2, 2, 1000, "snoozed", 5000, "Say \"hi\" \xE2\x9C\xA8\n\ttwice \\ slowly");
  add_history(3, 1, -5, "done");  // before 1970: not written
  add_history(4, std::nullopt, 3000, "missed");
  // The second session starts at -900 and is left out like the history entry before 1970. The
  // first starts at exactly 0 and is written.
  must_exec(db_,
            "INSERT INTO focus_sessions VALUES (1, 'focus', 0, 1500, 25, 1), "
            "(2, 'short_break', -900, -600, 5, 0)");
  const std::string text = export_text();

  // The same document built whole and printed by the JSON library.
  json want = json::object();
  // This json type keeps its keys sorted, so the order of these assignments has no effect on the
  // printed text.
  want["app"] = "Ivlora";
  want["schemaVersion"] = 3;
  want["exportedAt"] = kNow;
  want["settings"] = encode_settings(*load_settings(db_));
  const auto cats = fetch_categories(db_);
  const auto rems = fetch_reminders(db_);
  // Starting at 0 leaves out entry 3, scheduled at -5, just as the writer does. Three of the four
  // entries remain.
  const auto hist = history_between(db_, 0, INT64_MAX);
  ASSERT_TRUE(cats.ok() && rems.ok() && hist.ok());
  want["categories"] = json::array();
  for (const auto& c : *cats) want["categories"].push_back(category_to_sorted_json(c));
  want["reminders"] = json::array();
  for (const auto& r : *rems) want["reminders"].push_back(reminder_to_sorted_json(r));
  want["history"] = json::array();
  for (const auto& h : *hist) want["history"].push_back(history_entry_to_sorted_json(h));
  want["focusSessions"] = {focus_session_to_sorted_json({1, "focus", 0, 1500, 25, true})};
  EXPECT_EQ(text, want.dump(2));
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(json::parse(text)["history"].size(), 3u);
  EXPECT_EQ(json::parse(text)["history"][0]["id"], 2);  // oldest first
}

TEST_F(BackupStoreTest, EmptyStoreWritesEmptyListsAndSettings) {
  const std::string text = export_text();
  EXPECT_NE(text.find("\"categories\": [],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"history\": [],\n"), std::string::npos);
  const json doc = json::parse(text);
  // Pins the number of members in the written settings. A setting added to or removed from the
  // document fails here until the number is changed with it.
  EXPECT_EQ(doc["settings"].size(), 36u);
  // Parsing and printing again gives the identical text, so the layout matches the library's even
  // when the lists are empty.
  EXPECT_EQ(doc.dump(2), text);
}

TEST_F(BackupStoreTest, SinkFailureEndsTheWriting) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  int calls = 0;
  auto r = write_backup_document(db_, kNow, [&](std::string_view) -> Status {
    ++calls;
    return make_err("No space left on device");
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No space left on device");
  // The first failure ends the writing: the sink is not called again, not even to close the
  // document, and its message reaches the caller unchanged.
  EXPECT_EQ(calls, 1);
}

TEST_F(BackupStoreTest, ExportedDocumentReadsBackToTheSameRecords) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  // Gives one reminder a planned time and switches it on, so the comparison below can show that
  // the import drops the first and keeps the second.
  must_exec(db_, "UPDATE reminders SET enabled = 1, next_fire_at = 9999 WHERE id = 2");
  add_history(1, 2, 2000, "done");
  add_history(2, 3, 3000, "snoozed", 5000);
  add_history(3, 4, 4000, "shown");
  must_exec(db_, "INSERT INTO focus_sessions VALUES (7, 'focus', 0, 1500, 25, 1)");
  const auto before_reminders = *fetch_reminders(db_);
  const auto before_categories = *fetch_categories(db_);

  auto content = read_backup_document(export_text());
  ASSERT_TRUE(content.ok()) << content.error();
  // The settings must be merged before the replacement, because the local members are read from
  // the store that is about to be overwritten.
  const Settings to_store = settings_for_import(content->settings, *load_settings(db_));
  ASSERT_TRUE(replace_with_backup(db_, *content, to_store, kNow + 60).ok());

  EXPECT_EQ(*fetch_categories(db_), before_categories);
  auto after = *fetch_reminders(db_);
  // Must hold before the loop, which pairs the old and new reminders by position.
  ASSERT_EQ(after.size(), before_reminders.size());
  for (size_t i = 0; i < after.size(); ++i) {
    Reminder want = before_reminders[i];
    want.nextFireAt.reset();    // planned afresh after an import
    want.snoozedUntil.reset();  // no snooze survives
    EXPECT_EQ(after[i], want) << want.title;
  }
  // The done entry keeps its status, while the snoozed and the shown one come back as missed: an
  // import leaves no occurrence waiting. The inner query sorts first so that the joined text
  // follows the ids.
  EXPECT_EQ(query_text(db_,
                       "SELECT group_concat(status, ',') FROM (SELECT status FROM "
                       "reminder_history ORDER BY id)"),
            "done,missed,missed");
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminder_history WHERE snoozed_until IS NOT NULL"),
            0);
  EXPECT_EQ(count("focus_sessions"), 1);
  EXPECT_EQ(*load_settings(db_), to_store);
}

TEST_F(BackupStoreTest, ReplacementDropsLinksToRecordsNotInTheBackup) {
  json doc = valid_doc();
  doc["reminders"][0]["categoryId"] = 42;  // no such category
  doc["history"].push_back(doc["history"][0]);
  doc["history"][1]["id"] = 6;
  doc["history"][1]["reminderId"] = 77;  // no such reminder
  doc["history"].push_back(doc["history"][0]);
  doc["history"][2]["id"] = 8;  // same reminder and time as entry 5: skipped
  doc["history"].push_back(doc["history"][0]);
  doc["history"][3]["scheduledAt"] = 2000;  // same id as entry 5: skipped
  auto content = read(doc);
  ASSERT_TRUE(content.ok()) << content.error();
  // Missing links and repeated entries do not fail the import. Of the four history entries, 5 and
  // 6 are stored and the two clashing ones are passed over.
  ASSERT_TRUE(replace_with_backup(db_, *content, content->settings, kNow).ok());

  EXPECT_EQ(query_text(db_, "SELECT category_id FROM reminders WHERE id = 10"), "<null>");
  // The category's creation time is the time given to the replacement.
  EXPECT_EQ(query_int(db_, "SELECT created_at FROM categories WHERE id = 1"), kNow);
  EXPECT_EQ(count("reminder_history"), 2);
  EXPECT_EQ(query_text(db_, "SELECT reminder_id FROM reminder_history WHERE id = 6"), "<null>");
  // Entry 6 has no known reminder to take a category from, so its category is empty as well.
  EXPECT_EQ(query_text(db_, "SELECT category_id FROM reminder_history WHERE id = 6"), "<null>");
  EXPECT_EQ(query_int(db_, "SELECT reminder_id FROM reminder_history WHERE id = 5"), 10);
}

// A failure half way through leaves the old data, and a connection that
// goes on working.
TEST_F(BackupStoreTest, FailedReplacementChangesNothing) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  add_history(1, 1, 2000, "done");
  const std::string before = export_text();

  // One way to make the replacement fail: either the document is edited so that it clashes with
  // itself, or a trigger aborts an insert.
  struct Failure {
    const char* name;
    std::function<void(json&)> edit;
    const char* trigger;  // SQL that makes a write fail, or nullptr
  };
  // The cases fail while writing focus sessions, reminders and settings, so the rollback is tried
  // from different points of the transaction.
  const std::vector<Failure> failures = {
      {"repeated focus-session id",
       [](json& d) { d["focusSessions"].push_back(d["focusSessions"][0]); }, nullptr},
      {"reminder insert refused", [](json&) {},
       "CREATE TEMP TRIGGER no_reminders BEFORE INSERT ON reminders BEGIN SELECT RAISE(ABORT, "
       "'refused'); END;"},
      {"settings write refused", [](json&) {},
       "CREATE TEMP TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, "
       "'refused'); END;"},
  };
  for (const auto& f : failures) {
    json doc = valid_doc();
    f.edit(doc);
    auto content = read(doc);
    // The reader has to accept the document, or the case would never get as far as the database.
    ASSERT_TRUE(content.ok()) << f.name << ": " << content.error();
    if (f.trigger) must_exec(db_, f.trigger);
    EXPECT_FALSE(replace_with_backup(db_, *content, content->settings, kNow).ok()) << f.name;
    // Both drops use IF EXISTS because a case creates at most one trigger. They must run before
    // the later writes, which the settings trigger would refuse.
    must_exec(db_,
              "DROP TRIGGER IF EXISTS temp.no_reminders; DROP TRIGGER IF EXISTS temp.no_settings;");
    // One comparison covers the settings, categories, reminders, history and sessions. It works
    // because both exports carry the same kNow as their time.
    EXPECT_EQ(export_text(), before) << f.name;
    // Later writes go through.
    Settings s = *load_settings(db_);
    s.theme = "dark";
    EXPECT_TRUE(save_settings(db_, s).ok()) << f.name;
    // Puts the theme back, so the next case again starts from the state held in before.
    s.theme = default_settings().theme;
    EXPECT_TRUE(save_settings(db_, s).ok()) << f.name;
  }
}

// ---- clearing and reset ----

TEST_F(BackupStoreTest, ClearingKeepsOpenOccurrences) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  const char* statuses[] = {"queued",  "shown",  "done",      "dismissed",
                            "snoozed", "missed", "suppressed"};
  // The times differ by one second because the same reminder and time cannot be recorded twice.
  for (int i = 0; i < 7; ++i) add_history(i + 1, 1, 1000 + i, statuses[i]);
  must_exec(db_, "INSERT INTO focus_sessions VALUES (1, 'focus', 0, 1500, 25, 1)");
  ASSERT_TRUE(clear_finished_history(db_).ok());
  EXPECT_EQ(query_text(db_,
                       "SELECT group_concat(status, ',') FROM (SELECT status FROM "
                       "reminder_history ORDER BY id)"),
            "queued,shown,snoozed");
  EXPECT_EQ(count("focus_sessions"), 0);
}

TEST_F(BackupStoreTest, ResetGivesTheFirstRunContent) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  // Leaves the seeded content altered, with six categories and the reminders enabled, so the
  // counts below show that the reset seeds afresh instead of keeping what it finds.
  must_exec(db_, "UPDATE reminders SET enabled = 1; DELETE FROM categories WHERE id = 7");
  add_history(1, 1, 2000, "done");
  must_exec(db_, "INSERT INTO focus_sessions VALUES (1, 'focus', 0, 1500, 25, 1)");
  Settings s = *load_settings(db_);
  s.usageChoice = "on";
  s.pausedUntil = kNow + 600;
  s.lastLetter = 5;
  ASSERT_TRUE(save_settings(db_, s).ok());

  ASSERT_TRUE(reset_to_first_run(db_, kNow + 60).ok());
  EXPECT_EQ(count("categories"), 7);
  EXPECT_EQ(count("reminders"), 8);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders WHERE enabled = 0"), 8);
  EXPECT_EQ(count("reminder_history"), 0);
  EXPECT_EQ(count("focus_sessions"), 0);
  // Usage choice, pause and last letter go back to their defaults. The two flags are set
  // explicitly: onboarding runs again, but the welcome counts as shown.
  Settings want = default_settings();
  want.onboarded = false;
  want.welcomeShown = true;
  EXPECT_EQ(*load_settings(db_), want);
}

TEST_F(BackupStoreTest, FailedResetChangesNothing) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  add_history(1, 1, 2000, "done");
  const std::string before = export_text();
  // Seeding fails at its first starter reminder, after the store was
  // emptied and the categories written.
  must_exec(db_,
            "CREATE TEMP TRIGGER no_reminders BEFORE INSERT ON reminders BEGIN SELECT "
            "RAISE(ABORT, 'disk I/O error'); END;");
  auto r = reset_to_first_run(db_, kNow + 60);
  ASSERT_FALSE(r.ok());
  // The trigger's own text arrives unchanged, which also shows that the reset failed at the
  // intended insert.
  EXPECT_EQ(r.error(), "disk I/O error");
  must_exec(db_, "DROP TRIGGER temp.no_reminders");
  EXPECT_EQ(export_text(), before);
  // With the trigger gone, the same call succeeds on the same connection, so the failed attempt
  // left it usable.
  EXPECT_TRUE(reset_to_first_run(db_, kNow + 60).ok());
  EXPECT_EQ(count("reminder_history"), 0);
}

}  // namespace
}  // namespace ivlora
