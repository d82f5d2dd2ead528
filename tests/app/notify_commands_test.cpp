// The notification, pause and preview commands, called the way the pages
// call them: by name through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "db/history.h"
#include "db/schema.h"
#include "db/store.h"
#include "db/validate.h"
#include "notify/cards.h"
#include "notify/notify_window.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace ivlora {
namespace {

using nlohmann::json;
using testing::FakeShell;

constexpr int64_t kT0 = 1748851200;  // Monday 2025-06-02 10:00 in Berlin

using testing::Answer;

class NotifyCommandsTest : public testing::CommandFixture {
 protected:
  void SetUp() override {
    // A fatal failure inside start_at returns from that function alone. The wrapper makes SetUp
    // stop as well, so the window isn't built on a fixture that failed to start.
    ASSERT_NO_FATAL_FAILURE(start_at(kT0));
    testing::build_hidden_window(sh, "main");
  }

  // Stores a daily reminder and returns its id, or 0 after a recorded failure. The database lock
  // is held until the return, so tests call this outside their own locked blocks.
  int64_t add_reminder(const std::string& title, std::optional<int64_t> category = std::nullopt,
                       std::optional<std::string> icon = std::nullopt,
                       std::optional<std::string> gradient = std::nullopt) {
    ReminderInput in;
    in.title = title;
    in.description = "About " + title;
    in.recurrenceType = "daily";
    in.scheduledTimes = {"11:00"};
    in.categoryId = category;
    in.icon = icon;
    in.gradientId = gradient;
    auto db = st->db.lock();
    auto id = store_reminder(*db, in, kT0);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : 0;
  }

  int64_t add_category(const std::string& name, const std::string& icon,
                       const std::string& gradient) {
    auto db = st->db.lock();
    auto stmt = db->prepare(
        "INSERT INTO categories (name, icon, gradient_id, created_at) VALUES (?1, ?2, ?3, 0)");
    // The chain stops at the first failed bind, so no row is inserted with a value missing. The
    // new id is read under the same lock, before another insert could change it.
    EXPECT_TRUE(stmt->bind(1, name).ok() && stmt->bind(2, icon).ok() &&
                stmt->bind(3, gradient).ok() && stmt->run().ok());
    return db->last_insert_rowid();
  }

  // A shown reminder card for a new queued occurrence.
  NotifyCard show_reminder_card(int64_t rid) {
    // Each card gets its own occurrence time, one second earlier than the last: kT0 - 1, kT0 - 2
    // and so on. Several cards of one reminder thus stand for separate occurrences with their own
    // history rows.
    return show_occurrence_card(rid, kT0 - (++made), HistoryStatus::Queued);
  }

  // Reads the stored status, not the card's. The step must have found a row before column 0 is
  // read.
  std::string status_of(int64_t hid) {
    auto db = st->db.lock();
    auto stmt = db->prepare("SELECT status FROM reminder_history WHERE id=?1");
    EXPECT_TRUE(stmt->bind(1, hid).ok());
    EXPECT_TRUE(*stmt->step());
    return *stmt->get_text(0);
  }

  int made = 0;
};

// ---- the snapshot ----

TEST_F(NotifyCommandsTest, SnapshotWithNothingShown) {
  edit_settings([](Settings& s) {
    s.theme = "dark";
    s.soundVolume = 0.25;
    // The setting holds two options, yet the snapshot below lists eight, from 5 to 120.
    s.snoozeOptions = {5, 10};
    s.gentleSnooze = false;
    s.notificationPosition = "bottom-left";
  });
  {
    // Cards in pending are counted as waiting but not listed, so three of them give "waiting":3
    // with empty items and a null item. The block ends the lock before the commands read the same
    // queue.
    auto g = st->notify.lock();
    for (int i = 0; i < 3; ++i) {
      NotifyCard c;
      c.key = "k" + std::to_string(i);
      g->pending.push_back(c);
    }
  }
  // Both names must give the same text, down to the order of the keys. The second call still
  // counts three waiting cards, so the first one took nothing from the queue.
  for (const char* name : {"notify_current", "notify_peek"}) {
    const Answer a = call(name);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.text, R"({"items":[],"item":null,"waiting":3,"theme":"dark","soundEnabled":true,)"
                      R"("soundVolume":0.25,"snoozeOptions":[5,10,15,20,30,45,60,120],)"
                      R"("gentleSnooze":false,"position":"bottom-left"})");
  }
}

TEST_F(NotifyCommandsTest, SnapshotFillsNextTimes) {
  const int64_t planned = add_reminder("Planned");
  const int64_t unplanned = add_reminder("Unplanned");
  const int64_t deleted = add_reminder("Deleted");
  // Three ways for a card to stand towards its reminder: a next time is planned, none is planned,
  // or the reminder no longer exists.
  set_next_fire(planned, kT0 + 3600);
  set_next_fire(unplanned, std::nullopt);
  show_reminder_card(planned);
  show_reminder_card(unplanned);
  show_reminder_card(deleted);
  {
    auto db = st->db.lock();
    // Deleted after its card was shown, so the card outlives the reminder and the lookup for its
    // next time finds nothing.
    ASSERT_TRUE(db->exec("DELETE FROM reminders WHERE id=" + std::to_string(deleted)).ok());
    auto g = st->notify.lock();
    NotifyCard focus;
    focus.key = "focus-1";
    focus.kind = "focus";
    // Put straight into the queue, as a focus card has no reminder or history row behind it.
    g->shown.push_back(focus);
  }
  const json v = call("notify_current").value();
  ASSERT_EQ(v["items"].size(), 4u);
  EXPECT_EQ(v["items"][0]["nextAt"], kT0 + 3600);
  // A missing next time leaves the key out altogether, whereas a missing reminder id is written as
  // null.
  EXPECT_FALSE(v["items"][1].contains("nextAt"));
  EXPECT_FALSE(v["items"][2].contains("nextAt"));
  EXPECT_FALSE(v["items"][3].contains("nextAt"));
  EXPECT_TRUE(v["items"][3]["reminderId"].is_null());
  // "item" repeats the card shown last, here the focus card at index 3.
  EXPECT_EQ(v["item"], v["items"][3]);
  EXPECT_EQ(v["waiting"], 0);
  // The queue itself keeps no next time.
  auto g = st->notify.lock();
  EXPECT_FALSE(g->shown[0].nextAt);
}

TEST_F(NotifyCommandsTest, MountedPresentsWhatWaited) {
  const int64_t rid = add_reminder("A");
  int64_t hid = 0;
  {
    auto db = st->db.lock();
    auto r = fetch_reminder(*db, rid);
    // The first star opens the result and the second the optional inside it, giving the id of the
    // new history row. The row is recorded as queued, which is what mounting has to change.
    hid = **history_record_occurrence(*db, **r, kT0, HistoryStatus::Queued);
  }
  CardContent cc;
  cc.historyId = hid;
  cc.reminderId = rid;
  enqueue_cards(*st, cards_from_content({cc}));
  // Until the page mounts, cards wait in silence and no change event goes out.
  EXPECT_TRUE(sh.events_named(kEventNotifyChanged).empty());

  // Mounting moves the waiting card to the shown ones, marks its history row as shown and sends
  // one event. The answer already reflects the move, so waiting is back to 0.
  const json v = call("notify_mounted").value();
  ASSERT_EQ(v["items"].size(), 1u);
  EXPECT_EQ(v["item"]["key"], "h" + std::to_string(hid));
  EXPECT_EQ(v["waiting"], 0);
  EXPECT_EQ(status_of(hid), "shown");
  EXPECT_EQ(sh.events_named(kEventNotifyChanged).size(), 1u);
}

// ---- layout ----

TEST_F(NotifyCommandsTest, Layout) {
  struct Case {
    const char* name;
    json height;
    bool card_shown;
    bool visible_before;
    double want_stored;
    std::vector<std::string> want_calls;
  };
  // The window height is rounded up, so 300.6 becomes 301, while the stored height keeps its
  // fraction. Heights of 1 or less hide the window, and negative or non-finite ones are stored as
  // 0. For 20000 the stored value stops at 10000 and the window at 1076. Raising and showing
  // happen just when the window was hidden before.
  const Case cases[] = {
      {"places and raises",
       300,
       true,
       false,
       300,
       {"size 356x300", "position 1562,2", "above", "show"}},
      {"visible: only placed again", 300.6, true, true, 300.6, {"size 356x301", "position 1562,2"}},
      {"height 1 hides", 1, true, true, 1, {"hide"}},
      {"half a pixel hides", 0.5, true, true, 0.5, {"hide"}},
      {"negative hides", -40, true, true, 0, {"hide"}},
      {"not finite hides", std::nan(""), true, true, 0, {"hide"}},
      {"too tall is clamped",
       20000,
       true,
       false,
       10000,
       {"size 356x1076", "position 1562,2", "above", "show"}},
      {"no card: stored, hidden", 300, false, true, 300, {"hide"}},
  };
  for (const auto& c : cases) {
    // Rebuilds the fixture by hand for every case. Otherwise cards from earlier cases would stay
    // in the queue, and the "no card" case could never be reached.
    TearDown();
    SetUp();
    if (c.card_shown) {
      auto g = st->notify.lock();
      NotifyCard card;
      card.key = "info";
      g->shown.push_back(card);
    }
    // Taken after SetUp, since it belongs to the new shell. Its visibility decides whether the
    // command raises and shows it or just places it again.
    auto win = sh.fake_window("notify");
    win->visible = c.visible_before;
    const Answer a = call("notify_layout", {{"height", c.height}});
    ASSERT_TRUE(a.ok) << c.name << ": " << a.text;
    EXPECT_EQ(a.text, "null");
    EXPECT_EQ(win->calls(), c.want_calls) << c.name;
    // Even a layout that hides the window stores its height. The lock ends with this pass of the
    // loop, before the next TearDown.
    auto g = st->notify.lock();
    EXPECT_DOUBLE_EQ(g->layoutHeight, c.want_stored) << c.name;
  }
}

TEST_F(NotifyCommandsTest, ArgumentErrors) {
  struct Case {
    const char* command;
    json args;
    std::string want;
  };
  // The message names the missing key twice, as argument and as required key. Keys that may be
  // left out, such as "minutes" for notify_action, are not reported.
  const Case cases[] = {
      {"notify_layout", json::object(),
       "invalid args `height` for command `notify_layout`: command notify_layout missing "
       "required key height"},
      {"notify_action",
       {{"key", "h1"}},
       "invalid args `action` for command `notify_action`: command notify_action missing "
       "required key action"},
      {"pause", json::object(),
       "invalid args `length` for command `pause`: command pause missing required key length"},
      {"preview_notification",
       {{"title", "Hi"}},
       "invalid args `gradientId` for command `preview_notification`: command "
       "preview_notification missing required key gradientId"},
      {"preview_reminder", json::object(),
       "invalid args `id` for command `preview_reminder`: command preview_reminder missing "
       "required key id"},
  };
  for (const auto& c : cases) {
    const Answer a = call(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.text, c.want);
  }
  // Wrong types are refused before anything happens.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"notify_layout", {{"height", "300"}}},
           {"notify_action", {{"key", "h1"}, {"action", "done"}, {"minutes", 5.5}}},
           {"notify_action", {{"key", "h1"}, {"action", "done"}, {"minutes", "5"}}},
           {"pause", {{"length", 30}}},
           {"preview_notification", {{"gradientId", "mint"}, {"icon", 3}}}}) {
    // Each call has one value of the wrong type. "minutes" has to be a whole number, so both 5.5
    // and the text "5" are refused, and "length" has to be text, so the number 30 is too.
    const Answer a = call(command, args);
    EXPECT_FALSE(a.ok) << command << " " << args.dump();
    EXPECT_TRUE(a.text.starts_with("invalid args `")) << a.text;
  }
  // Covers both loops: none of the refused calls sent an event.
  EXPECT_TRUE(sh.events().empty());
}

// ---- actions ----

TEST_F(NotifyCommandsTest, ActionAndAll) {
  const int64_t rid = add_reminder("A");
  const NotifyCard one = show_reminder_card(rid);
  ASSERT_TRUE(call("notify_action", {{"key", one.key}, {"action", "snooze"}, {"minutes", 20}}).ok);
  EXPECT_EQ(status_of(*one.historyId), "snoozed");
  // No longer shown: still no failure.
  EXPECT_EQ(call("notify_action", {{"key", one.key}, {"action", "done"}}).text, "null");
  // The late "done" was answered with null but did not overwrite the stored snooze.
  EXPECT_EQ(status_of(*one.historyId), "snoozed");

  const NotifyCard a = show_reminder_card(rid);
  const NotifyCard b = show_reminder_card(rid);
  const NotifyCard c = show_reminder_card(rid);
  const Answer all = call("notify_all", {{"action", "done"}});
  ASSERT_TRUE(all.ok) << all.text;
  // The three cards belong to one reminder, so this also shows that each occurrence is closed on
  // its own row. The queue is locked after these reads.
  for (const auto& card : {a, b, c}) EXPECT_EQ(status_of(*card.historyId), "done");
  auto g = st->notify.lock();
  EXPECT_TRUE(g->shown.empty());
}

TEST_F(NotifyCommandsTest, AllStopsAtTheFirstFailure) {
  const int64_t rid = add_reminder("A");
  const NotifyCard a = show_reminder_card(rid);
  const NotifyCard b = show_reminder_card(rid);
  const NotifyCard c = show_reminder_card(rid);
  {
    // The trigger aborts updates of b's history row and no other, which makes the second of three
    // cards fail. Its message is what the command must pass on unchanged.
    auto db = st->db.lock();
    ASSERT_TRUE(db->exec("CREATE TRIGGER no_b BEFORE UPDATE ON reminder_history WHEN old.id = " +
                         std::to_string(*b.historyId) +
                         " BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                    .ok());
  }
  const Answer all = call("notify_all", {{"action", "dismiss"}});
  EXPECT_FALSE(all.ok);
  EXPECT_EQ(all.text, "disk is full");
  // Cards are handled in the order shown: a is dismissed, b fails and c is not tried. Both b and c
  // keep the "queued" status they were created with.
  EXPECT_EQ(status_of(*a.historyId), "dismissed");
  EXPECT_EQ(status_of(*b.historyId), "queued");
  EXPECT_EQ(status_of(*c.historyId), "queued");
  auto g = st->notify.lock();
  // A card leaves the queue once its own action has succeeded, so after the failure b and c are
  // still shown and can be acted on again.
  ASSERT_EQ(g->shown.size(), 2u);
  EXPECT_EQ(g->shown[0].key, b.key);
  EXPECT_EQ(g->shown[1].key, c.key);
}

TEST_F(NotifyCommandsTest, HideMainAndQuit) {
  auto main = sh.fake_window("main");
  EXPECT_EQ(call("hide_main").text, "null");
  // The command reaches the window as "close", not as "hide".
  EXPECT_EQ(main->calls(), std::vector<std::string>{"close"});
  // Already closed: still null.
  EXPECT_EQ(call("hide_main").text, "null");

  EXPECT_EQ(call("quit_app").text, "null");
  // The exit code is shared state of the fake shell, so it is read under the shell's mutex.
  std::lock_guard<std::mutex> g(sh.m);
  EXPECT_EQ(sh.exit_code, 0);
}

// ---- pause ----

TEST_F(NotifyCommandsTest, PauseCommands) {
  Answer a = call("toggle_pause");
  ASSERT_TRUE(a.ok) << a.text;
  // Toggling while not paused pauses for one hour, 3600 seconds from the current time.
  EXPECT_EQ(a.value()["pausedUntil"], kT0 + 3600);
  // The answer is the complete settings, in the same text that write_settings_json gives for the
  // stored ones.
  EXPECT_EQ(a.text, write_settings_json(settings_snapshot(*st)));
  EXPECT_EQ(sh.events_named(kEventSettingsChanged).size(), 1u);
  // toggle_pause announces the settings alone, while the pause command below also sends a data
  // change.
  EXPECT_TRUE(sh.events_named(kEventDataChanged).empty());

  sh.clear_events();
  a = call("pause", {{"length", "30"}});
  ASSERT_TRUE(a.ok) << a.text;
  // "30" means minutes, 30 * 60 = 1800 seconds. They count from now and replace the running hour,
  // so the end moves back from kT0 + 3600 to kT0 + 1800.
  EXPECT_EQ(a.value()["pausedUntil"], kT0 + 1800);
  EXPECT_EQ(sh.events_named(kEventSettingsChanged).size(), 1u);
  EXPECT_EQ(sh.events_named(kEventDataChanged).size(), 1u);

  sh.clear_events();
  a = call("pause", {{"length", "soon"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Unknown pause length.");
  // An unknown length is refused without touching the running pause, and no page is told of a
  // change.
  EXPECT_EQ(settings_snapshot(*st).pausedUntil, kT0 + 1800);
  EXPECT_TRUE(sh.events().empty());

  a = call("pause", {{"length", "resume"}});
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.value()["pausedUntil"].is_null());
}

// ---- previews ----

TEST_F(NotifyCommandsTest, PreviewReminder) {
  struct Case {
    const char* name;
    bool with_category;
    std::optional<std::string> icon, gradient;
    std::string want_icon, want_gradient;
    std::optional<std::string> want_label;
  };
  // Icon and gradient are each looked up in turn: the reminder's own value, then the category's,
  // then "droplet" and "lilac". So a bare reminder in Health gets heart and rose, and one with
  // coffee and sky keeps both. The label puts the category name before "Preview" when there is
  // one.
  const Case cases[] = {
      {"bare", false, std::nullopt, std::nullopt, "droplet", "lilac", "Preview"},
      {"own gradient", false, std::nullopt, "mint", "droplet", "mint", "Preview"},
      {"category fills in", true, std::nullopt, std::nullopt, "heart", "rose",
       "Health \u00b7 Preview"},
      {"own icon wins", true, "coffee", "sky", "coffee", "sky", "Health \u00b7 Preview"},
  };
  {
    auto g = st->notify.lock();
    // With the page mounted, previews go directly to the shown cards, where the loop looks for
    // them. Without this they would wait in pending.
    g->mounted = true;
  }
  const int64_t cat = add_category("Health", "heart", "rose");
  for (const auto& c : cases) {
    const int64_t rid = add_reminder(std::string("Title ") + c.name,
                                     c.with_category ? std::optional<int64_t>(cat) : std::nullopt,
                                     c.icon, c.gradient);
    // Moves the clock on so that no two previews are made at the same moment.
    clock.advance_ms(1);
    sh.clear_events();
    const Answer a = call("preview_reminder", {{"id", rid}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "null");
    NotifyCard card;
    {
      auto g = st->notify.lock();
      ASSERT_FALSE(g->shown.empty());
      // The newest card is at the back, as earlier previews stay in the queue. It is copied so
      // that the lock can end before the checks.
      card = g->shown.back();
    }
    EXPECT_EQ(card.kind, "preview") << c.name;
    EXPECT_EQ(card.title, std::string("Title ") + c.name);
    EXPECT_EQ(card.body, std::string("About Title ") + c.name);
    EXPECT_EQ(card.icon, c.want_icon) << c.name;
    EXPECT_EQ(card.gradientId, c.want_gradient) << c.name;
    EXPECT_EQ(card.categoryName, c.want_label) << c.name;
    EXPECT_EQ(sh.events_named(kEventNotifyChanged).size(), 1u) << c.name;
  }
  const Answer missing = call("preview_reminder", {{"id", 9999}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "Reminder not found.");
}

TEST_F(NotifyCommandsTest, PreviewNotification) {
  const Answer a =
      call("preview_notification", {{"gradientId", "lilac"},
                                    {"title", "Hello there 👋"},
                                    {"body", "This is where your reminders will pop up."},
                                    {"icon", nullptr}});
  ASSERT_TRUE(a.ok) << a.text;
  auto g = st->notify.lock();
  ASSERT_EQ(g->pending.size(), 1u);  // the page has not mounted
  // A reference into the queue, valid while the lock is held and the queue unchanged. The size
  // check before it has to be fatal, as front() on an empty queue is undefined.
  const NotifyCard& c = g->pending.front();
  EXPECT_EQ(c.title, "Hello there 👋");
  EXPECT_EQ(c.body, "This is where your reminders will pop up.");
  EXPECT_EQ(c.icon, "droplet");
  EXPECT_EQ(c.categoryName, "Preview");
  EXPECT_EQ(c.gradientId, "lilac");
}

}  // namespace
}  // namespace ivlora
