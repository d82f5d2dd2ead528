// Backup export and import, clearing, reset and the crash notes, called the
// way the settings screen calls them: by name through the dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "db/backup.h"
#include "db/history.h"
#include "db/seed.h"
#include "db/store.h"
#include "db/validate.h"
#include "engine/agenda.h"
#include "engine/journey.h"
#include "engine/stats.h"
#include "notify/cards.h"
#include "notify/focus.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "scheduler/scheduler.h"
#include "support/app_fixture.h"
#include "support/backup_doc.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Other expectations are built on this hour: an export made at it is named with 20250602-1000, the
// 11:00 reminder is still one hour ahead, and a pause of 60 minutes ends at 11:00.
constexpr int64_t kT0 = 1748851200;  // Monday 2025-06-02 10:00 in Berlin

using testing::Answer;

// Each test gets its own running app at kT0 with an empty download folder, sends commands through
// call() and then looks at the store, the settings in memory, the recorded events and the fake
// windows. The helpers add_reminder, seed and store_text lock the store themselves, so a test
// closes the block that holds its own guard before it uses them or sends a command.
class DataCommandsTest : public testing::CommandFixture {
 protected:
  void SetUp() override {
    // A fatal failure inside start_at only returns from start_at. The wrapper stops SetUp as well,
    // so nothing below runs on a half-built fixture.
    ASSERT_NO_FATAL_FAILURE(start_at(kT0));
    downloads = dir / "Downloads";
    fs::create_directory(downloads);
    sh.downloads = downloads;
    // With no documents folder reported, exports land in the download folder unless a test sets
    // the two paths itself.
    sh.documents.reset();
  }

  // Writes straight to the store instead of going through a command, so it sends no event and
  // tests may call it before they compare the event list. Returns the new id, or 0 when the store
  // refuses, which callers can check with a simple comparison against 0.
  int64_t add_reminder(const std::string& title, bool enabled = true) {
    ReminderInput in;
    in.title = title;
    in.recurrenceType = "daily";
    in.scheduledTimes = {"11:00"};
    in.enabled = enabled;
    auto db = st->db.lock();
    auto id = store_reminder(*db, in, kT0);
    // The text after the macro is evaluated only when the check fails, so error() is not asked of
    // a successful result. EXPECT is used because ASSERT returns without a value and cannot
    // compile in a function that returns one.
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : 0;
  }

  void seed() {
    auto db = st->db.lock();
    ASSERT_TRUE(seed_defaults(*db, kT0).ok());
  }

  // The whole store as a backup document would hold it.
  std::string store_text() {
    std::string out;
    auto db = st->db.lock();
    // The export time is fixed at 0, so two texts taken at different moments are equal exactly
    // when the written data are equal. The writer hands over the document in pieces, and the empty
    // status tells it to go on.
    auto r = write_backup_document(*db, 0, [&](std::string_view s) -> Status {
      out += s;
      return {};
    });
    EXPECT_TRUE(r.ok()) << r.error();
    return out;
  }

  // The command answers with the path of the file, not its content. The file is read at once
  // because a later export in the same minute overwrites it.
  std::string exported_file() {
    const Answer a = call("export_data");
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? testing::read_file(a.value().get<std::string>()) : std::string();
  }

  // Keeps the order of sending, since tests compare the whole sequence and not just which events
  // occurred.
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : sh.events()) out.push_back(e.event);
    return out;
  }

  fs::path downloads;
};

// ---- export ----

TEST_F(DataCommandsTest, ExportWritesAPrivateFileNamedByTheLocalMinute) {
  // The expected file name holds a local time as fixed text, and 10:00 is right for kT0 only in
  // the Berlin zone.
  if (!testing::in_berlin()) GTEST_SKIP();
  seed();
  const Answer a = call("export_data");
  ASSERT_TRUE(a.ok) << a.text;
  const fs::path path = a.value().get<std::string>();
  EXPECT_EQ(path, downloads / "ivlora-backup-20250602-1000.json");
  struct stat sb {};
  ASSERT_EQ(::stat(path.c_str(), &sb), 0);
  // The mask removes the file type bits from st_mode, leaving the permissions: read and write for
  // the owner, nothing for group and others.
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  // Nothing else is left beside it, no temporary file either.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
  const std::string text = testing::read_file(path);
  // The searched text is 15 characters long, 12 for the quoted name and 3 for the colon, space and
  // zero, so exactly the zero time gives way to kT0. The position comes from a second call of
  // store_text, which fits the first text because the store does not change in between.
  EXPECT_EQ(text, store_text().replace(store_text().find("\"exportedAt\": 0"), 15,
                                       "\"exportedAt\": " + std::to_string(kT0)));
  // An export only reads, so no page has to be told to reload.
  EXPECT_TRUE(sh.events().empty());

  // Within the same minute the second export replaces the first.
  add_reminder("Later");
  // Thirty seconds after 10:00:00 it is still 10:00, so the name is the same. The new reminder is
  // what tells the second content from the first.
  clock.advance_ms(30'000);
  const Answer again = call("export_data");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.value().get<std::string>(), path.string());
  EXPECT_NE(testing::read_file(path).find("Later"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
}

TEST_F(DataCommandsTest, ExportFolderFallsBackInOrder) {
  const fs::path docs = dir / "Documents";
  fs::create_directory(docs);
  // A folder can be absent in two ways: the platform reports none (nullopt), or it reports a path
  // that does not exist on disk. Both must lead on to the next choice, from downloads to documents
  // to the data folder.
  struct Case {
    const char* name;
    std::optional<fs::path> downloads, documents;
    fs::path want;
  };
  const std::vector<Case> cases = {
      {"download folder", downloads, docs, downloads},
      {"no download folder", std::nullopt, docs, docs},
      {"download folder missing on disk", dir / "gone", docs, docs},
      {"neither", std::nullopt, std::nullopt, dir},
      {"documents missing on disk", std::nullopt, dir / "gone", dir},
  };
  for (const auto& c : cases) {
    sh.downloads = c.downloads;
    sh.documents = c.documents;
    const Answer a = call("export_data");
    ASSERT_TRUE(a.ok) << c.name << ": " << a.text;
    EXPECT_EQ(fs::path(a.value().get<std::string>()).parent_path(), c.want) << c.name;
  }
}

TEST_F(DataCommandsTest, ExportFailureLeavesNoFile) {
  // The store cannot be read: its file is not where the data folder says.
  const fs::path moved = dir / "elsewhere.db";
  // The test's own store stays open during this. The export still fails, which shows that it opens
  // the database by its path and does not read through the store's connection.
  fs::rename(dir / "ivlora.db", moved);
  const Answer a = call("export_data");
  // Moved back before the checks, because a failing ASSERT would leave the test with the file
  // still out of place.
  fs::rename(moved, dir / "ivlora.db");
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text, "unable to open database file");
  EXPECT_TRUE(fs::is_empty(downloads));
}

// ---- import ----

TEST_F(DataCommandsTest, ExportThenImportRestoresTheData) {
  seed();
  const int64_t r1 = add_reminder("Water");
  add_reminder("Stretch", false);
  edit_settings([](Settings& s) { s.timerX = 40; });
  {
    auto db = st->db.lock();
    Settings s = *load_settings(*db);
    s.theme = "dark";
    s.lastLetter = 2;
    s.usageChoice = "on";
    ASSERT_TRUE(save_settings(*db, s).ok());
    // Puts next firing times in place, planned at kT0 with these settings. The import plans again
    // at the same clock time, so the list read below can be compared whole, firing times included.
    ASSERT_TRUE(reschedule_all(*db, s, local_or_utc(kT0)).ok());
  }
  const std::string file = exported_file();
  std::vector<Reminder> before;
  {
    auto db = st->db.lock();
    before = *fetch_reminders(*db);
  }

  // Things change after the export; the import takes them back.
  {
    auto db = st->db.lock();
    // Settings are stored as JSON text, hence the double quotes inside the SQL strings. The
    // deleted reminder and the theme must come back from the backup, while usageChoice must keep
    // the value written here.
    ASSERT_TRUE(db->exec("DELETE FROM reminders WHERE title = 'Water'; UPDATE settings SET value = "
                         "'\"light\"' WHERE key = 'theme'; UPDATE settings SET value = '\"off\"' "
                         "WHERE key = 'usageChoice'")
                    .ok());
  }
  // A pause that would last ten more minutes. The import has to end it, both in the store and in
  // memory.
  edit_settings([](Settings& s) { s.pausedUntil = kT0 + 600; });
  sh.clear_events();

  const Answer a = call("import_data", {{"json", file}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, std::to_string(before.size()));
  // Settings are announced before data, and this order is part of what the command promises.
  EXPECT_EQ(event_names(), (std::vector<std::string>{kEventSettingsChanged, kEventDataChanged}));

  auto db = st->db.lock();
  const auto after = *fetch_reminders(*db);
  EXPECT_EQ(after, before);  // next firing times computed afresh, the same again
  // Looked up by the id from before the export, so this also checks that an import keeps the ids
  // of the reminders.
  const auto water = *fetch_reminder(*db, r1);
  ASSERT_TRUE(water && water->nextFireAt);
  const Settings stored = *load_settings(*db);
  EXPECT_EQ(stored.theme, "dark");
  EXPECT_EQ(stored.lastLetter, 2);
  EXPECT_EQ(stored.usageChoice, "off");  // the choice made here stays
  EXPECT_FALSE(stored.pausedUntil);
  EXPECT_TRUE(stored.onboarded);
  // The copy in memory must match the stored row values after an import, or the running app would
  // go on with the old settings.
  EXPECT_EQ(settings_snapshot(*st), stored);
}

TEST_F(DataCommandsTest, ImportTakesCardsOfReplacedOccurrencesAway) {
  const int64_t rid = add_reminder("Water");
  // Exported before any occurrence exists, so importing it replaces the history with an empty one
  // and the card shown below loses the row it stands for.
  const std::string file = exported_file();
  const NotifyCard shown = show_occurrence_card(rid, kT0 - 60, HistoryStatus::Shown);
  NotifyCard focus;
  focus.key = "focus-1";
  focus.kind = "focus";
  {
    auto g = st->notify.lock();
    // Three cards in two lists: an occurrence and a focus card on screen, an occurrence waiting.
    // The import must empty the waiting list and take only the occurrence from the shown one,
    // since a focus card does not depend on history.
    g->shown.push_back(focus);
    CardContent queued;
    queued.historyId = 99;
    queued.reminderId = rid;
    g->pending.push_back(cards_from_content({queued})[0]);
  }
  auto win = sh.fake_window("notify");
  ASSERT_TRUE(win->show().ok());
  sh.clear_events();

  ASSERT_TRUE(call("import_data", {{"json", file}}).ok);
  {
    auto g = st->notify.lock();
    EXPECT_TRUE(g->pending.empty());
    ASSERT_EQ(g->shown.size(), 1u);
    EXPECT_EQ(g->shown[0].key, "focus-1");
  }
  EXPECT_FALSE(sh.events_named(kEventNotifyChanged).empty());
  // The occurrence's key now names nothing: acting on it changes nothing.
  EXPECT_TRUE(call("notify_action", {{"key", shown.key}, {"action", "done"}}).ok);
  EXPECT_EQ(history_rows(), 0);

  // With only occurrence cards on screen, the window goes away.
  show_occurrence_card(rid, kT0 - 120, HistoryStatus::Shown);
  {
    auto g = st->notify.lock();
    // The focus card survived the first import and so stands first, with the new occurrence card
    // behind it. Once it is erased, the next import leaves no card and the window has no reason to
    // stay.
    g->shown.erase(g->shown.begin());  // the focus card
  }
  ASSERT_TRUE(win->show().ok());
  ASSERT_TRUE(call("import_data", {{"json", file}}).ok);
  EXPECT_FALSE(*win->is_visible());
}

// The checks in their order, through the command. Each refusal answers its
// text, sends nothing, changes nothing, and leaves a store that takes later
// writes; each acceptance answers the number of reminders.
TEST_F(DataCommandsTest, ImportChecksInCascadeOrder) {
  // The valid document has one reminder, which is why an accepted variant of it answers "1".
  const json base = testing::valid_doc();
  const std::string damaged = kBackupDamaged, not_ours = kBackupNotOurs, newer = kBackupNewer,
                    unreadable = kBackupUnreadable, ok = "1";
  struct Case {
    const char* name;
    // Empty for the rows that send their own text, so the loop tests it first: calling an empty
    // std::function throws.
    std::function<void(json&)> edit;
    std::string want;                                // the answer: the count, or the refusal's text
    std::optional<std::string> text = std::nullopt;  // sent instead of the edited document
  };
  // The written return type matters. Without it the lambda would return a copy, and the edits
  // would never reach the document.
  auto reminder = [](json& d) -> json& { return d["reminders"][0]; };
  const json session = base["focusSessions"][0];
  const std::vector<Case> cases = {
      {"valid", [](json&) {}, ok},
      {"not JSON", nullptr, unreadable, "{\"app\""},
      {"nested too deep", nullptr, unreadable, std::string(200, '[') + std::string(200, ']')},
      {"not an object", [](json& d) { d = json::array({d}); }, not_ours},
      {"app missing", [](json& d) { d.erase("app"); }, not_ours},
      {"app in lower case", [](json& d) { d["app"] = "ivlora"; }, not_ours},
      {"app not a string", [](json& d) { d["app"] = 1; }, not_ours},
      {"app wrong before a bad version",
       [](json& d) {
         // Both the name and the version are wrong here. The answer about the name shows that it
         // is checked first.
         d["app"] = "x";
         d["schemaVersion"] = 0;
       },
       not_ours},
      {"version missing", [](json& d) { d.erase("schemaVersion"); }, damaged},
      {"version 3.0", [](json& d) { d["schemaVersion"] = 3.0; }, damaged},
      {"version as a string", [](json& d) { d["schemaVersion"] = "3"; }, damaged},
      {"version 0", [](json& d) { d["schemaVersion"] = 0; }, damaged},
      {"version negative", [](json& d) { d["schemaVersion"] = -1; }, damaged},
      {"version 1", [](json& d) { d["schemaVersion"] = 1; }, ok},
      {"version 2", [](json& d) { d["schemaVersion"] = 2; }, ok},
      {"version 4", [](json& d) { d["schemaVersion"] = 4; }, newer},
      {"newer before damaged records",
       [](json& d) {
         // Version 4 together with a missing list answers "newer", so a backup from a later
         // version is never called damaged merely because its shape differs.
         d["schemaVersion"] = 4;
         d.erase("reminders");
       },
       newer},
      {"categories missing", [](json& d) { d.erase("categories"); }, damaged},
      {"reminders missing", [](json& d) { d.erase("reminders"); }, damaged},
      {"settings missing", [](json& d) { d.erase("settings"); }, damaged},
      {"history missing", [](json& d) { d.erase("history"); }, ok},
      {"focus sessions missing", [](json& d) { d.erase("focusSessions"); }, ok},
      {"no reminders",
       [](json& d) {
         // An empty list is accepted and answers 0, unlike the row above in which the list is
         // missing altogether.
         d["reminders"] = json::array();
         d.erase("history");
       },
       "0"},
      {"categories an object", [](json& d) { d["categories"] = json::object(); }, damaged},
      {"history null", [](json& d) { d["history"] = nullptr; }, damaged},
      {"history element a number", [](json& d) { d["history"].push_back(3); }, damaged},
      {"history element a list", [](json& d) { d["history"].push_back(json::array()); }, damaged},
      {"history entry without status", [](json& d) { d["history"][0].erase("status"); }, damaged},
      {"history status unknown", [](json& d) { d["history"][0]["status"] = "later"; }, damaged},
      {"focus id with a fraction", [](json& d) { d["focusSessions"][0]["id"] = 1.5; }, damaged},
      {"settings not an object", [](json& d) { d["settings"] = 1; }, damaged},
      {"repeated category id", [](json& d) { d["categories"].push_back(d["categories"][0]); },
       damaged},
      {"blank category name", [](json& d) { d["categories"][0]["name"] = "   "; }, damaged},
      {"repeated reminder id", [&](json& d) { d["reminders"].push_back(reminder(d)); }, damaged},
      {"blank title", [&](json& d) { reminder(d)["title"] = "\t "; }, damaged},
      {"repeat type in capitals", [&](json& d) { reminder(d)["recurrenceType"] = "Daily"; },
       damaged},
      {"hour 25", [&](json& d) { reminder(d)["scheduledTimes"] = {"25:00"}; }, damaged},
      {"weekday 7",
       [&](json& d) {
         // Weekdays run from 0 to 6. The valid 1 beside the 7 shows that a single bad member
         // refuses the whole document.
         reminder(d)["recurrenceDays"] = {1, 7};
       },
       damaged},
      {"window start not a time", [&](json& d) { reminder(d)["windowStart"] = "noon"; }, damaged},
      {"date that does not exist", [&](json& d) { reminder(d)["scheduledDate"] = "2026-02-30"; },
       damaged},
      {"interval without minutes", [&](json& d) { reminder(d)["recurrenceType"] = "interval"; },
       damaged},
      {"interval of 0 minutes",
       [&](json& d) {
         reminder(d)["recurrenceType"] = "interval";
         // This row and the next mark the lower limit: 0 minutes is refused and 1 minute is
         // accepted.
         reminder(d)["intervalMinutes"] = 0;
       },
       damaged},
      {"interval of 1 minute",
       [&](json& d) {
         reminder(d)["recurrenceType"] = "interval";
         reminder(d)["intervalMinutes"] = 1;
       },
       ok},
      {"quiet start 24:00", [](json& d) { d["settings"]["quietStart"] = "24:00"; }, damaged},
      {"working day 7", [](json& d) { d["settings"]["workingDays"] = {7}; }, damaged},
      {"default snooze 1441", [](json& d) { d["settings"]["defaultSnooze"] = 1441; }, damaged},
      {"default snooze 0", [](json& d) { d["settings"]["defaultSnooze"] = 0; }, damaged},
      {"no snooze options", [](json& d) { d["settings"]["snoozeOptions"] = json::array(); },
       damaged},
      {"13 snooze options",
       [](json& d) { d["settings"]["snoozeOptions"] = std::vector<int>(13, 5); }, damaged},
      {"snooze option 0",
       [](json& d) {
         // The first option is fine and the second is not, so the check has to look past the
         // first.
         d["settings"]["snoozeOptions"] = {5, 0};
       },
       damaged},
      {"settings member of the wrong type", [](json& d) { d["settings"]["soundEnabled"] = "yes"; },
       damaged},
      // Found only by the store, half way through the writing.
      {"repeated focus-session id",
       [&](json& d) {
         // Two equal objects in one array. Validation lets them through and the refusal is the
         // database's own message, so this row shows, through the comparison in the loop, that a
         // failed write is rolled back with all that was written before it.
         d["focusSessions"] = {session, session};
       },
       "UNIQUE constraint failed: focus_sessions.id"},
  };
  for (const auto& c : cases) {
    // Starting each row from the valid document keeps rows independent of each other. The reminder
    // added next is not in that document, so a refused import that had already replaced something
    // would show up in the comparison.
    ASSERT_TRUE(call("import_data", {{"json", base.dump()}}).ok) << c.name;
    add_reminder("Added after the last import");
    const std::string before = store_text();
    const Settings settings_before = settings_snapshot(*st);
    sh.clear_events();

    json doc = base;
    if (c.edit) c.edit(doc);
    const Answer a = call("import_data", {{"json", c.text.value_or(doc.dump())}});
    // One comparison covers both outcomes, because the answer's text is the count on success and
    // the reason on refusal.
    EXPECT_EQ(a.text, c.want) << c.name;
    if (a.ok) {
      EXPECT_EQ(event_names(), (std::vector<std::string>{kEventSettingsChanged, kEventDataChanged}))
          << c.name;
      continue;
    }
    EXPECT_TRUE(sh.events().empty()) << c.name;
    EXPECT_EQ(store_text(), before) << c.name;
    EXPECT_EQ(settings_snapshot(*st), settings_before) << c.name;
    // An id above 0 means the write went through, so the refused import left no unfinished
    // transaction in the way.
    EXPECT_GT(add_reminder(std::string("Written after ") + c.name), 0) << c.name;
  }
  // Missing and wrongly typed arguments are answered with the argument's name and the command's
  // name, not with one of the backup texts.
  EXPECT_EQ(call("import_data", json::object()).text,
            "invalid args `json` for command `import_data`: command import_data missing required "
            "key json");
  EXPECT_EQ(call("import_data", {{"json", 3}}).text,
            "invalid args `json` for command `import_data`: invalid type: integer 3, expected a "
            "string");
}

// Numbers at the ends of their range come through an import and everything
// computed from them afterwards without overflowing anywhere.
TEST_F(DataCommandsTest, ExtremeValuesSurviveImportAndLaterComputations) {
  const int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  // An export of the store as it stands supplies the categories and settings, so only the parts
  // under test are replaced.
  json doc = json::parse(exported_file());
  // Defaults shared by the four reminders, already at their limits: the last minute of the day,
  // the first and last weekday, and creation and update times at the two ends of the range.
  auto reminder = [](int64_t id, const char* type) {
    return json{{"id", id},
                {"title", "Edge"},
                {"description", ""},
                {"recurrenceType", type},
                {"scheduledTimes", {"23:59"}},
                {"recurrenceDays", {0, 6}},
                {"enabled", true},
                {"createdAt", INT64_MIN},
                {"updatedAt", INT64_MAX}};
  };
  json r1 = reminder(1, "interval");
  // An interval of INT64_MAX minutes cannot be turned into seconds, since multiplying by 60 leaves
  // the range. The last firing at INT64_MAX is as bad for additions: even one second more
  // overflows.
  r1["intervalMinutes"] = kMax;
  r1["windowStart"] = "00:00";
  r1["windowEnd"] = "23:59";
  r1["lastFiredAt"] = kMax;
  r1["snoozeDuration"] = kMax;
  json r2 = reminder(2, "once");
  r2["scheduledDate"] = "9999-12-31";
  // With a last firing at INT64_MIN, the time elapsed since then does not fit: kT0 minus INT64_MIN
  // is larger than INT64_MAX.
  r2["lastFiredAt"] = kMin;
  json r3 = reminder(3, "weekly");
  r3["lastFiredAt"] = kMin;
  json r4 = reminder(4, "daily");
  r4["createdAt"] = kMax;
  doc["reminders"] = {r1, r2, r3, r4};
  doc["history"] = json::array();
  for (int64_t at : {kMin, int64_t{-1}, kT0, kMax - 1, kMax}) {
    // The size is read before the entry is added, so the five entries get the ids 1 to 5.
    doc["history"].push_back({{"id", doc["history"].size() + 1},
                              {"reminderId", 1},
                              {"title", "Edge"},
                              {"scheduledAt", at},
                              {"displayedAt", kMin},
                              {"actedAt", kMax},
                              {"snoozeCount", kMax},
                              {"status", "done"}});
  }
  // The first session's length, end minus start, is far beyond the range of int64_t. The second
  // ends before it starts, so its length is below the range.
  doc["focusSessions"] = {{{"id", 1},
                           {"kind", "focus"},
                           {"startedAt", kMin},
                           {"endedAt", kMax - 1},
                           {"plannedMinutes", kMax},
                           {"completed", true}},
                          {{"id", 2},
                           {"kind", "focus"},
                           {"startedAt", kMax},
                           {"endedAt", kMin},
                           {"plannedMinutes", kMin},
                           {"completed", true}}};
  doc["settings"]["lastLetter"] = kMax;
  const Answer a = call("import_data", {{"json", doc.dump()}});
  ASSERT_TRUE(a.ok) << a.text;

  const Settings s = settings_snapshot(*st);
  // Three positions of the present: the test's own time, the epoch, and the last second of the
  // year 9999 in UTC, which is also the last day the "once" reminder can name.
  for (int64_t now : {kT0, int64_t{0}, int64_t{253402300799}}) {
    auto db = st->db.lock();
    EXPECT_TRUE(reschedule_all(*db, s, local_or_utc(now)).ok());
    EXPECT_TRUE(compute_stats(*db, s, 365, now).ok());
    EXPECT_TRUE(compute_journey(*db, s, now).ok());
    EXPECT_TRUE(build_day_agenda(*db, s, local_or_utc(now).date, now).ok());
  }
  // The scheduler plans, records and presents from them.
  clock.set_unix(kT0);
  mount();
  SchedulerMemory mem = SchedulerMemory::starting_now(clock);
  // One memory goes through the three passes, so the later ones see gaps of an hour and then
  // almost three days. Their results are not checked here; the passes have to get through, and the
  // reads below have to answer.
  for (int64_t step : {int64_t{0}, int64_t{3600}, int64_t{86400 * 3}}) {
    clock.set_unix(kT0 + step);
    (void)scheduler_pass(*st, mem);
  }
  // And the pages' reads of them answer.
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"get_stats", {{"days", 365}}},
           {"journey", json::object()},
           {"agenda_today", json::object()},
           {"agenda_range", {{"start", "2025-06-01"}, {"days", 31}}},
           {"recent_history", {{"limit", 100}}},
           {"list_reminders", json::object()},
           {"notify_current", json::object()},
       }) {
    const Answer r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.text;
  }
  // A second export carries the values as they are.
  const json again = json::parse(exported_file());
  EXPECT_EQ(again["reminders"].size(), 4u);
  // Session 2 ended at INT64_MIN, so session 1 is the one left, and its planned minutes must come
  // out unchanged.
  ASSERT_EQ(again["focusSessions"].size(), 1u);  // the one ended before 1970 is not written
  EXPECT_EQ(again["focusSessions"][0]["plannedMinutes"], kMax);
}

// A sort order at the top of the range leaves room for the categories made
// after the import, which land after it and read back as whole numbers.
TEST_F(DataCommandsTest, ImportedSortOrderAtTheTopLeavesRoomForNewCategories) {
  seed();
  json doc = json::parse(exported_file());
  // Placing a new category one above the highest order would leave the range here, and SQLite
  // turns an overflowing integer sum into a floating-point number.
  doc["categories"][0]["sortOrder"] = INT64_MAX;
  ASSERT_TRUE(call("import_data", {{"json", doc.dump()}}).ok);

  for (const char* name : {"Garden", "Reading"}) {
    const Answer a = call("save_category",
                          {{"input", {{"name", name}, {"icon", "leaf"}, {"gradientId", "mint"}}}});
    ASSERT_TRUE(a.ok) << a.text;
  }
  const Answer list = call("list_categories");
  ASSERT_TRUE(list.ok) << list.text;
  const json cats = list.value();
  // Seven seeded categories and the two new ones. Index 6 is the last place among the seeded,
  // taken by the one whose order was raised.
  ASSERT_EQ(cats.size(), 9u);
  EXPECT_EQ(cats[6]["sortOrder"], INT64_MAX);
  EXPECT_EQ(cats[7]["name"], "Garden");
  EXPECT_EQ(cats[8]["name"], "Reading");
}

// ---- clearing and reset ----

TEST_F(DataCommandsTest, ClearHistoryKeepsOpenOccurrences) {
  const int64_t rid = add_reminder("Water");
  const NotifyCard card = show_occurrence_card(rid, kT0 - 60, HistoryStatus::Shown);
  {
    auto db = st->db.lock();
    auto r = fetch_reminder(*db, rid);
    // A finished occurrence from an hour ago beside the open one from a minute ago. The double
    // star unwraps the result first and then the optional reminder inside it.
    ASSERT_TRUE(history_record_occurrence(*db, **r, kT0 - 3600, HistoryStatus::Done).ok());
  }
  const Answer a = call("clear_history");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  // The row left is that of the open occurrence, whose card is still on screen and needs it when
  // the user answers.
  EXPECT_EQ(history_rows(), 1);
  EXPECT_EQ(event_names(), std::vector<std::string>{kEventDataChanged});
  EXPECT_EQ(st->notify.lock()->shown.size(), 1u);
}

TEST_F(DataCommandsTest, ResetAllReturnsTheFirstRunContent) {
  const int64_t rid = add_reminder("Water");
  show_occurrence_card(rid, kT0 - 60, HistoryStatus::Shown);
  testing::write_file(dir / "usage.json", "{}");
  edit_settings([](Settings& s) { s.usageChoice = "on"; });
  {
    auto db = st->db.lock();
    Settings s = *load_settings(*db);
    s.usageChoice = "on";
    s.lastLetter = 3;
    ASSERT_TRUE(save_settings(*db, s).ok());
  }
  auto win = sh.fake_window("notify");
  ASSERT_TRUE(win->show().ok());

  const Answer a = call("reset_all");
  ASSERT_TRUE(a.ok) << a.text;
  Settings want = default_settings();
  // A reset leads back to onboarding, whereas an import leaves the app onboarded.
  want.onboarded = false;
  want.welcomeShown = true;
  // The command returns the new settings themselves, so the caller does not have to ask for them
  // again.
  EXPECT_EQ(a.text, write_settings_json(want));
  EXPECT_EQ(settings_snapshot(*st), want);
  {
    auto db = st->db.lock();
    EXPECT_EQ(fetch_categories(*db)->size(), 7u);
    EXPECT_EQ(fetch_reminders(*db)->size(), 8u);
  }
  EXPECT_EQ(history_rows(), 0);
  EXPECT_FALSE(fs::exists(dir / "usage.json"));
  EXPECT_TRUE(st->notify.lock()->shown.empty());
  EXPECT_FALSE(*win->is_visible());
  const auto names = event_names();
  // Other events may come earlier, since cards are taken away as well. Only the last two and their
  // order are fixed.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], kEventSettingsChanged);
  EXPECT_EQ(names.back(), kEventDataChanged);
}

// Both commands end any pause: the tray's pause item must stop offering to
// resume, or choosing it would start a new hour of quiet instead.
TEST_F(DataCommandsTest, ImportAndResetRewriteTheTrayPauseItem) {
  const std::string base = testing::valid_doc().dump();
  const std::vector<std::pair<const char*, json>> cases = {
      {"import_data", {{"json", base}}},
      {"reset_all", json::object()},
  };
  for (const auto& [command, args] : cases) {
    // The clock stands still at 10:00, so both rounds get the same end time and the same menu
    // text. Checking that text first makes sure the later change comes from the command.
    ASSERT_TRUE(call("pause", {{"length", "60"}}).ok) << command;
    ASSERT_EQ(sh.menu_texts["pause"], "Resume reminders (paused until 11:00)") << command;
    const Answer a = call(command, args);
    ASSERT_TRUE(a.ok) << command << ": " << a.text;
    EXPECT_FALSE(settings_snapshot(*st).pausedUntil.has_value()) << command;
    EXPECT_EQ(sh.menu_texts["pause"], "Pause reminders for 1 hour") << command;
  }
}

// An import or a reset changes the settings as an edit does, so what hangs
// on them follows as it does after an edit: here the timer widget of a
// running focus phase.
TEST_F(DataCommandsTest, ImportAndResetBringTheTimerWidgetInLine) {
  auto timer = testing::build_hidden_window(sh, "timer");
  ASSERT_TRUE(timer);
  start_focus(*st, "focus", 25);
  ASSERT_TRUE(timer->visible) << "the default display shows the widget";

  json doc = testing::valid_doc();
  // The only difference from the valid backup that matters here. The focus phase is not stopped by
  // the test, so the widget's changes come from the display setting alone.
  doc["settings"]["timerDisplay"] = "off";
  const Answer imported = call("import_data", {{"json", doc.dump()}});
  ASSERT_TRUE(imported.ok) << imported.text;
  EXPECT_FALSE(timer->visible) << "the backup switches the widget off";

  const Answer reset = call("reset_all");
  ASSERT_TRUE(reset.ok) << reset.text;
  EXPECT_TRUE(timer->visible) << "the first-run display shows it again";
}

// A re-plan that fails after the import's commit is answered, and nothing
// follows the backup's settings: no broadcast, no window or tray change.
TEST_F(DataCommandsTest, AnImportWhoseReplanFailsSendsNoEvent) {
  ASSERT_TRUE(call("pause", {{"length", "60"}}).ok);
  const std::string paused_item = sh.menu_texts["pause"];
  sh.clear_events();
  {
    auto db = st->db.lock();
    // The trigger fires on updates of next_fire_at and not on inserts, so the import can write and
    // commit its rows before the re-plan fails on its first update. A TEMP trigger belongs to the
    // connection and never becomes part of the database file.
    ASSERT_TRUE(db->exec("CREATE TEMP TRIGGER no_plan BEFORE UPDATE OF next_fire_at ON reminders "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;")
                    .ok());
  }
  const Answer a = call("import_data", {{"json", testing::valid_doc().dump()}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "database or disk is full");
  EXPECT_TRUE(sh.events().empty());
  // The item still offers to resume, as it did before the import, because the tray was not
  // touched.
  EXPECT_EQ(sh.menu_texts["pause"], paused_item);
  // The imported data stay.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminders"), 1);
  {
    auto db = st->db.lock();
    ASSERT_TRUE(db->exec("DROP TRIGGER temp.no_plan").ok());
  }
}

TEST_F(DataCommandsTest, FailedResetChangesNothing) {
  add_reminder("Water");
  const std::string before = store_text();
  const Settings settings_before = settings_snapshot(*st);
  {
    auto db = st->db.lock();
    // Makes the reset fail when it writes the settings. Whatever it has removed or written by then
    // must be rolled back, or the comparison of the two store texts below would differ.
    ASSERT_TRUE(db->exec("CREATE TEMP TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT "
                         "RAISE(ABORT, 'database or disk is full'); END;")
                    .ok());
  }
  const Answer a = call("reset_all");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "database or disk is full");
  EXPECT_TRUE(sh.events().empty());
  {
    auto db = st->db.lock();
    ASSERT_TRUE(db->exec("DROP TRIGGER temp.no_settings").ok());
  }
  EXPECT_EQ(store_text(), before);
  EXPECT_EQ(settings_snapshot(*st), settings_before);
  // With the trigger gone the same command succeeds, so the failed attempt left nothing behind
  // that blocks a second one.
  EXPECT_TRUE(call("reset_all").ok);
}

// ---- crash notes ----

TEST_F(DataCommandsTest, CrashNotesReadAndClear) {
  // Without a file the answer is an empty JSON string, not an error. text holds the raw JSON,
  // hence the two quote characters, while value() holds the decoded string.
  EXPECT_EQ(call("crash_notes").text, "\"\"");
  testing::write_file(dir / "crash-notes.txt", "== note\nline\n");
  EXPECT_EQ(call("crash_notes").value(), "== note\nline\n");
  // The byte 0xFF cannot occur in UTF-8 and so cannot be carried in a JSON string. The notes then
  // read as empty, and the file stays until it is cleared.
  testing::write_file(dir / "crash-notes.txt", "bad \xff byte");
  EXPECT_EQ(call("crash_notes").text, "\"\"");
  EXPECT_EQ(call("crash_notes_clear").text, "null");
  EXPECT_FALSE(fs::exists(dir / "crash-notes.txt"));
  // Clearing again with no file present is answered like the first time, so a caller need not
  // check for notes beforehand.
  EXPECT_EQ(call("crash_notes_clear").text, "null");
  EXPECT_EQ(call("crash_notes").text, "\"\"");
}

}  // namespace
}  // namespace ivlora
