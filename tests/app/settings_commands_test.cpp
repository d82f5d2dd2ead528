// get_settings and update_settings through the dispatcher: what is stored,
// what is broadcast, and what follows a change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/store.h"
#include "notify/focus.h"
#include "support/app_fixture.h"
#include "support/backup_doc.h"
#include "support/https_server.h"
#include "support/network_guard.h"
#include "usage/usage.h"

namespace ivlora {
namespace {

using json = nlohmann::json;

// Every test in SettingsCommandsTest starts at this time. A re-planned reminder must land after
// it, which tells a fresh next_fire_at from the 1 that add_daily() stores.
constexpr int64_t kNow = 1773140400;

class SettingsCommandsTest : public testing::AppFixture {
 protected:
  void SetUp() override { start_at(kNow); }

  // The settings in memory as the page sends them, with `changes` over them.
  json with(const json& changes) {
    // The command is sent the whole settings object, so the current one is the base and only the
    // named fields differ. A key that is already there is replaced, a new one is added.
    json s = json::parse(write_settings_json(settings_snapshot(*st)));
    for (const auto& [k, v] : changes.items()) s[k] = v;
    return s;
  }

  // The answer carries either a resolved JSON text or a rejected message in `r`; the tests check
  // which before they read it.
  testing::Sent update(const json& changes) {
    return call("update_settings", {{"settings", with(changes)}});
  }

  // Reads the settings back from the database, not from memory, so that the two can be compared. A
  // failed read is recorded as a test failure and gives an empty text, which equals no settings
  // JSON.
  std::string stored() {
    auto db = st->db.lock();
    auto s = load_settings(*db);
    EXPECT_TRUE(s.ok());
    return s.ok() ? write_settings_json(*s) : "";
  }

  // Writes the row directly, past the save command, so nothing plans it. Its next_fire_at of 1
  // lies far in the past and stays 1 until something re-plans the reminder, which makes it a probe
  // for re-planning.
  int64_t add_daily() {
    exec_sql(
        "INSERT INTO reminders (title, recurrence_type, scheduled_times, created_at, "
        "updated_at, next_fire_at) VALUES ('Stretch', 'daily', '[\"18:00\"]', 1, 1, 1)");
    return query_int("SELECT MAX(id) FROM reminders");
  }
};

// One update must give the same JSON in four places: the answer, the database, memory and the
// broadcast. The texts are compared whole, so key order and number format have to agree as well.
TEST_F(SettingsCommandsTest, AnswerStoreMemoryAndBroadcastAgree) {
  // Puts a known timerX in place first. The page sends 5 below and 300 must come back, so this
  // field is kept from the settings in force and not taken from the page.
  edit_settings([](Settings& s) { s.timerX = 300.0; });
  sh.clear_events();
  // The other two values are corrected, not refused: "Dark" with a capital is no known theme and
  // becomes "system", and a snooze of 999 is cut to 240.
  const testing::Sent s = update({{"theme", "Dark"}, {"timerX", 5}, {"defaultSnooze", 999}});
  ASSERT_TRUE(s.r->resolved) << s.r->rejected.value_or("");
  const json answer = json::parse(*s.r->resolved);
  EXPECT_EQ(answer["theme"], "system");
  EXPECT_EQ(answer["timerX"], 300.0);
  EXPECT_EQ(answer["defaultSnooze"], 240);
  EXPECT_EQ(*s.r->resolved, stored());
  EXPECT_EQ(*s.r->resolved, write_settings_json(settings_snapshot(*st)));
  const auto changed = sh.events_named("pavix://settings-changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].payload, *s.r->resolved);
  // A data change is told once even though no field here touches the working hours.
  EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u);
  EXPECT_EQ(call("get_settings").r->resolved, *s.r->resolved);
}

// The quiet-hours edit must leave the stored 1 alone, and the working-days edit must replace it
// with a time after kNow.
TEST_F(SettingsCommandsTest, OnlyWorkingHoursReplan) {
  const int64_t id = add_daily();
  const std::string next = "SELECT next_fire_at FROM reminders WHERE id = " + std::to_string(id);
  ASSERT_TRUE(update({{"quietStart", "21:00"}, {"quietEnabled", true}}).r->resolved);
  EXPECT_EQ(query_int(next), 1);
  // {0, 1} becomes a JSON array, because its elements are not key and value pairs.
  ASSERT_TRUE(update({{"workingDays", {0, 1}}}).r->resolved);
  EXPECT_GT(query_int(next), kNow);
}

TEST_F(SettingsCommandsTest, FailedSaveChangesNothing) {
  const Settings before = settings_snapshot(*st);
  // Both UPDATE and INSERT are blocked, so the save fails whichever of the two it uses.
  exec_sql(
      "CREATE TRIGGER no_write BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, "
      "'settings are read-only'); END; CREATE TRIGGER no_insert BEFORE INSERT ON settings "
      "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END");
  sh.clear_events();
  // launchAtStartup is part of the change so that a side effect carried out before the save would
  // show in sh.autostart.
  const testing::Sent s = update({{"theme", "dark"}, {"launchAtStartup", true}});
  // The database's own message is the answer, with no prefix added.
  EXPECT_EQ(s.r->rejected, "settings are read-only");
  EXPECT_EQ(settings_snapshot(*st), before);
  EXPECT_FALSE(sh.autostart);
  EXPECT_TRUE(sh.events().empty());
}

// The change is stored and in force when re-planning fails, so what hangs on
// it still follows; the failure is the answer and no data change is told.
TEST_F(SettingsCommandsTest, FailedReplanStillAppliesTheChange) {
  // The settings table stays, so the save succeeds and only the re-planning finds its tables gone.
  exec_sql("DROP TABLE reminder_history; DROP TABLE reminders");
  sh.clear_events();
  // workingEnabled sets off the re-planning that fails; launchAtStartup shows that the later steps
  // still run.
  const testing::Sent s = update({{"workingEnabled", false}, {"launchAtStartup", true}});
  ASSERT_TRUE(s.r->rejected);
  EXPECT_NE(s.r->rejected->find("no such table"), std::string::npos) << *s.r->rejected;
  EXPECT_FALSE(settings_snapshot(*st).workingEnabled);
  EXPECT_NE(stored().find("\"workingEnabled\":false"), std::string::npos);
  EXPECT_TRUE(sh.autostart);
  EXPECT_EQ(sh.events_named("pavix://settings-changed").size(), 1u);
  EXPECT_TRUE(sh.events_named("pavix://data-changed").empty());
}

TEST_F(SettingsCommandsTest, AutostartAndTimerDisplayFollowTheirFields) {
  ASSERT_TRUE(update({{"launchAtStartup", true}}).r->resolved);
  EXPECT_TRUE(sh.autostart);
  // Cleared by hand while the setting stays on. If the theme change passed the setting on again,
  // the flag would turn true.
  sh.autostart = false;
  ASSERT_TRUE(update({{"theme", "dark"}}).r->resolved);
  EXPECT_FALSE(sh.autostart) << "autostart is asked only when its field changes";
  ASSERT_TRUE(update({{"launchAtStartup", false}}).r->resolved);
  EXPECT_FALSE(sh.autostart);

  // An idle tray countdown looks again when the display setting changes.
  const uint64_t wakes = tray_countdown_wakes();
  ASSERT_TRUE(update({{"timerDisplay", "menubar"}}).r->resolved);
  // Only growth is asked for, so more than one wake for a single change is accepted.
  EXPECT_GT(tray_countdown_wakes(), wakes);
}

// A notification window in view is placed again under the new settings; a
// hidden one is left alone. The tray's pause item is written afresh.
TEST_F(SettingsCommandsTest, AShownNotificationWindowAndTheTrayItemFollow) {
  shell::Monitor m;
  // The work area is 30 pixels shorter than the screen, so the two sizes cannot be mistaken for
  // each other.
  m.size = {1920, 1080};
  m.work_size = {1920, 1050};
  sh.monitors = {m};
  auto w = sh.fake_window("notify");
  ASSERT_TRUE(w);
  // The lock is a temporary that ends with this statement, so the commands below can take it.
  st->notify.lock()->layoutHeight = 200;

  // An unchanged count means that no recorded call of any kind reached the hidden window.
  const size_t hidden_calls = w->calls().size();
  ASSERT_TRUE(update({{"notificationPosition", "bottom-left"}}).r->resolved);
  EXPECT_EQ(w->calls().size(), hidden_calls);
  EXPECT_EQ(sh.menu_texts["pause"], "Pause reminders for 1 hour");

  w->visible = true;
  // Comparing positions as well as calls shows that the window really moved and was not just
  // touched.
  const auto before = w->position;
  ASSERT_TRUE(update({{"notificationPosition", "top-right"}}).r->resolved);
  EXPECT_GT(w->calls().size(), hidden_calls);
  EXPECT_NE(w->position, before);
}

// The usage counts commands send, against a local HTTPS server.
class CommandUsageTest : public testing::AppFixture {
 protected:
  // The order matters: the server must exist before its address and certificate can be handed
  // over, and both must be in place before the start, which may already send.
  void SetUp() override {
    server = std::make_unique<testing::HttpsServer>(server_dir.path());
    set_usage_test_overrides({server->url("/v1/event"), server->ca_file().string(), {}});
    sh.spawn_inline = true;
    start_at(kNow);
  }
  // Pending sends finish first, then the endpoints are pointed away, and the server goes last, so
  // nothing is still talking to it when it is destroyed.
  void TearDown() override {
    sh.wait_idle();
    testing::use_local_endpoints();
    AppFixture::TearDown();
    server.reset();
  }

  // Waits until the sends are done, so events() is complete on return. A failed ASSERT here leaves
  // only this helper; the test itself goes on.
  void set(const json& changes) {
    json s = json::parse(write_settings_json(settings_snapshot(*st)));
    for (const auto& [k, v] : changes.items()) s[k] = v;
    const testing::Sent r = call("update_settings", {{"settings", s}});
    ASSERT_TRUE(r.r->resolved) << r.r->rejected.value_or("");
    sh.wait_idle();
  }

  // The event names in the order in which the server holds the bodies.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& b : server->bodies()) out.push_back(json::parse(b)["event"]);
    return out;
  }

  // Declared before the server, so it is destroyed after it and the server's files outlast their
  // user.
  testing::TempDir server_dir{"usage-server"};
  std::unique_ptr<testing::HttpsServer> server;
};

TEST_F(CommandUsageTest, SettingsSendDeclinedOnceAndQuietHours) {
  set({{"usageChoice", "maybe"}});  // unreadable counts as "off"
  ASSERT_EQ(events(), std::vector<std::string>{"declined"});
  EXPECT_EQ(json::parse(server->bodies()[0])["id"], "");
  EXPECT_EQ(settings_snapshot(*st).usageChoice, "off");

  set({{"usageChoice", "on"}});
  // How many events joining sends is left open beyond two, so the later checks count from here:
  // one more for quiet on, none after that.
  const size_t after_join = events().size();
  EXPECT_GE(after_join, 2u);
  set({{"quietEnabled", true}});
  ASSERT_EQ(events().size(), after_join + 1);
  EXPECT_EQ(events().back(), "quiet_hours_on");
  set({{"quietEnabled", false}, {"usageChoice", "off"}});
  EXPECT_EQ(events().size(), after_join + 1) << "no second declined, nothing for quiet off";
  EXPECT_FALSE(std::filesystem::exists(dir / "usage.json"));
}

// An import or a reset changes the settings too, but counts none of what
// only the user's own edit counts.
TEST_F(CommandUsageTest, ImportAndResetCountNoSettingsEdit) {
  set({{"usageChoice", "on"}});
  set({{"quietEnabled", false}});
  // Quiet hours are off at this point, so the import below is a real change from off to on, the
  // very edit that would count if the user made it.
  const size_t before = events().size();
  json doc = testing::valid_doc();
  doc["settings"]["quietEnabled"] = true;
  const testing::Sent imported = call("import_data", {{"json", doc.dump()}});
  ASSERT_TRUE(imported.r->resolved) << imported.r->rejected.value_or("");
  // Without this check an import that ignored the field would pass the test as well.
  ASSERT_TRUE(settings_snapshot(*st).quietEnabled);
  set({{"quietEnabled", false}});
  const testing::Sent reset = call("reset_all");
  ASSERT_TRUE(reset.r->resolved) << reset.r->rejected.value_or("");
  sh.wait_idle();
  EXPECT_EQ(events().size(), before);
}

// A new reminder counts "reminder_created" with its repeat type, and the
// first one ever also "first_reminder"; a change of a stored one counts
// nothing.
TEST_F(CommandUsageTest, NewRemindersCountedFirstOnlyOnce) {
  set({{"usageChoice", "on"}});
  // Bodies from this index on come from the saves below.
  const size_t joined = events().size();
  // Uses EXPECT because ASSERT cannot return from a lambda that gives a value; a rejected save
  // yields -1. Waiting after each save keeps the events of different saves in order.
  auto save = [&](json input) {
    const testing::Sent r = call("save_reminder", {{"input", input}});
    EXPECT_TRUE(r.r->resolved) << r.r->rejected.value_or("");
    sh.wait_idle();
    return r.r->resolved ? json::parse(*r.r->resolved)["id"].get<int64_t>() : int64_t{-1};
  };
  const int64_t id =
      save({{"title", "Stretch"}, {"recurrenceType", "daily"}, {"scheduledTimes", {"18:00"}}});
  save({{"title", "Water"}, {"recurrenceType", "interval"}, {"intervalMinutes", 60}});
  // The id makes this a change of the stored reminder, so it must add no event.
  save({{"id", id},
        {"title", "Stretch more"},
        {"recurrenceType", "daily"},
        {"scheduledTimes", {"18:00"}}});
  std::vector<std::pair<std::string, std::string>> got;
  const auto bodies = server->bodies();
  for (size_t i = joined; i < bodies.size(); ++i) {
    // A const object cannot add a missing key, so each body needs both "event" and "detail", even
    // where the detail is empty.
    const json b = json::parse(bodies[i]);
    got.emplace_back(b["event"], b["detail"]);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"reminder_created", "daily"},
                     {"first_reminder", ""},
                     {"reminder_created", "interval"},
                 }));
}

}  // namespace
}  // namespace ivlora
