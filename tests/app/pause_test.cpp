/*
 * Checks pausing reminders by tray entry or by length, and the cards the tray can act on or
 * preview. Tests drive an AppState with a real database, a fake shell and a hand-set clock, then
 * look at the places a pause has to reach: settings in memory, stored settings, the tray text,
 * events and the scheduler's wake signal. A pause is kept as the Unix second at which it ends, and
 * from that second on it counts as over.
 */
#include "notify/pause.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "db/history.h"
#include "db/schema.h"
#include "db/store.h"
#include "db/validate.h"
#include "lib/tray.h"
#include "notify/cards.h"
#include "notify/notify_window.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace ivlora {
namespace {

using testing::FakeShell;

// Monday 2025-06-02 10:00 in Berlin.
constexpr int64_t kT0 = 1748851200;

class PauseTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    if (!testing::in_berlin()) GTEST_SKIP() << "expectations are Berlin wall-clock times";
    // A fatal failure inside start_at returns only from start_at, so the wrapper is needed to stop
    // SetUp before it uses st.
    ASSERT_NO_FATAL_FAILURE(start_at(kT0));
    // The test keeps the channel while the state owns the sender, so take_pending can tell whether
    // a change signalled the scheduler.
    wake = std::make_shared<WakeChannel>();
    *st->scheduler_wake.lock() = std::make_unique<WakeSender>(wake);
  }

  Settings memory() { return settings_snapshot(*st); }

  // Reads the table afresh, so comparing with memory() shows whether a change was really saved.
  // ASSERT macros need a void function, hence EXPECT and a default value on failure.
  Settings stored() {
    auto db = st->db.lock();
    auto s = load_settings(*db);
    EXPECT_TRUE(s.ok());
    return s.ok() ? *s : Settings{};
  }

  // Makes saving fail inside SQLite while reading still works. There are two triggers so that a
  // save fails whether it inserts a row or updates one, and the RAISE text comes back as the
  // error.
  void break_settings_writes() {
    auto db = st->db.lock();
    ASSERT_TRUE(db->exec("CREATE TRIGGER no_insert BEFORE INSERT ON settings BEGIN "
                         "SELECT RAISE(ABORT, 'disk is full'); END;"
                         "CREATE TRIGGER no_update BEFORE UPDATE ON settings BEGIN "
                         "SELECT RAISE(ABORT, 'disk is full'); END;")
                    .ok());
  }

  std::shared_ptr<WakeChannel> wake;
};

// ---- toggle ----

TEST_F(PauseTest, ToggleStartsAndEndsAnHour) {
  toggle_pause_state(*st);
  EXPECT_EQ(memory().pausedUntil, kT0 + 3600);
  EXPECT_EQ(stored().pausedUntil, kT0 + 3600);
  EXPECT_TRUE(wake->take_pending());
  EXPECT_EQ(sh.menu_texts["pause"], "Resume reminders (paused until 11:00)");
  ASSERT_EQ(sh.events_named(kEventSettingsChanged).size(), 1u);
  EXPECT_EQ(sh.events_named(kEventSettingsChanged)[0].payload, write_settings_json(memory()));
  // Toggling announces the settings only, while apply_pause_length also sends a data change.
  EXPECT_TRUE(sh.events_named(kEventDataChanged).empty());

  // After one minute the pause is still running, so this toggle ends it instead of starting
  // another hour.
  clock.advance_ms(60000);
  toggle_pause_state(*st);
  EXPECT_EQ(memory().pausedUntil, std::nullopt);
  EXPECT_EQ(stored().pausedUntil, std::nullopt);
  EXPECT_EQ(sh.menu_texts["pause"], "Pause reminders for 1 hour");
}

// An end in the past is still a set value. The toggle must compare it with the clock, or the first
// click would merely clear it.
TEST_F(PauseTest, ToggleAfterAnEndedPauseStartsANewOne) {
  edit_settings([](Settings& s) { s.pausedUntil = kT0 - 1; });
  toggle_pause_state(*st);
  EXPECT_EQ(memory().pausedUntil, kT0 + 3600);
}

// Toggling keeps and announces the new pause in memory even though nothing was stored;
// apply_pause_length rolls back instead.
TEST_F(PauseTest, ToggleKeepsThePauseWhenSavingFails) {
  break_settings_writes();
  toggle_pause_state(*st);
  EXPECT_EQ(memory().pausedUntil, kT0 + 3600);
  EXPECT_EQ(sh.events_named(kEventSettingsChanged).size(), 1u);
}

// ---- lengths ----

TEST(PauseLength, ParsesMinutes) {
  // The whole text must be an optional sign and ASCII digits that fit in int64_t, or the result is
  // nullopt. The number is then limited to 1 to 1440 minutes, so the largest int64_t gives 1440
  // while one more is refused.
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"45", 45},
      {"+5", 5},
      {"-10", 1},
      {"0", 1},
      {"2000", 1440},
      {"1440", 1440},
      {"007", 7},
      {"9223372036854775807", 1440},
      {"-9223372036854775808", 1},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {" 30", std::nullopt},
      {"30 ", std::nullopt},
      {"30a", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"1e3", std::nullopt},
      {"12.5", std::nullopt},
      {"\xef\xbc\x93\xef\xbc\x90", std::nullopt},  // full-width digits
      {"Resume", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_pause_minutes(c.text), c.want) << "'" << c.text << "'";
  }
}

// "tomorrow" means the next day at the working start, or 08:00 when working hours are off or the
// start is unreadable. From 10:00 it is 23 hours to 09:00, so kT0 + 82800 = 1748934000, and 08:00
// is 3600 less.
TEST_F(PauseTest, ApplyPauseLength) {
  struct Case {
    const char* name;
    const char* length;
    bool working_enabled;
    const char* working_start;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"minutes", "45", true, "09:00", kT0 + 45 * 60},
      {"clamped up", "-10", true, "09:00", kT0 + 60},
      {"clamped down", "2000", true, "09:00", kT0 + 1440 * 60},
      {"resume", "resume", true, "09:00", std::nullopt},
      {"tomorrow at working start", "tomorrow", true, "09:00", 1748934000},
      {"tomorrow, working hours off", "tomorrow", false, "09:00", 1748930400},
      {"tomorrow, working start unreadable", "tomorrow", true, "9am", 1748930400},
  };
  for (const auto& c : cases) {
    edit_settings([&](Settings& s) {
      // Starting from a running pause gives "resume" something to clear.
      s.pausedUntil = kT0 + 5;
      s.workingEnabled = c.working_enabled;
      s.workingStart = c.working_start;
    });
    sh.clear_events();
    ASSERT_TRUE(apply_pause_length(*st, c.length).ok()) << c.name;
    EXPECT_EQ(memory().pausedUntil, c.want) << c.name;
    EXPECT_EQ(stored().pausedUntil, c.want) << c.name;
    EXPECT_EQ(sh.events_named(kEventSettingsChanged).size(), 1u) << c.name;
    EXPECT_EQ(sh.events_named(kEventDataChanged).size(), 1u) << c.name;
    EXPECT_TRUE(wake->take_pending()) << c.name;
  }
  EXPECT_EQ(sh.menu_texts["pause"], "Resume reminders (paused until 08:00)");
}

TEST_F(PauseTest, TomorrowAcrossTheSpringChange) {
  // Saturday 2025-03-29 10:00 CET; the next morning is in summer time.
  clock.set_unix(1743238800);
  edit_settings([](Settings& s) { s.workingEnabled = false; });
  ASSERT_TRUE(apply_pause_length(*st, "tomorrow").ok());
  // 08:00 summer time is 21 hours after 10:00 winter time: 1743238800 + 75600. Adding a fixed 22
  // hours would give 09:00.
  EXPECT_EQ(memory().pausedUntil, 1743314400);
}

TEST_F(PauseTest, UnknownLengthChangesNothing) {
  edit_settings([](Settings& s) { s.pausedUntil = kT0 + 5; });
  // Words match exactly, so a capital letter or a trailing space is enough to be refused.
  for (const char* length : {"", " 30", "30 minutes", "Tomorrow", "resume ", "+"}) {
    Status s = apply_pause_length(*st, length);
    ASSERT_FALSE(s.ok()) << "'" << length << "'";
    EXPECT_EQ(s.error(), "Unknown pause length.");
  }
  EXPECT_EQ(memory().pausedUntil, kT0 + 5);
  EXPECT_TRUE(sh.events().empty());
  EXPECT_FALSE(wake->take_pending());
  EXPECT_EQ(sh.menu_texts.count("pause"), 0u);
}

// The user is told the pause failed; it must not hold reminders back anyway.
TEST_F(PauseTest, FailedSaveRestoresThePreviousPause) {
  edit_settings([](Settings& s) { s.pausedUntil = kT0 + 5; });
  break_settings_writes();
  // If kept, this would pause until kT0 + 3600. The earlier end must come back, not just an empty
  // value, and the event, wake signal and menu text must not go out for a failed save.
  Status s = apply_pause_length(*st, "60");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "disk is full");
  EXPECT_EQ(memory().pausedUntil, kT0 + 5);
  EXPECT_TRUE(sh.events().empty());
  EXPECT_FALSE(wake->take_pending());
  EXPECT_EQ(sh.menu_texts.count("pause"), 0u);
}

// ---- tray item ----

TEST_F(PauseTest, PauseItemText) {
  struct Case {
    std::optional<int64_t> paused_until;
    std::string want;
  };
  // 14:05 is kT0 + 14700, 4 hours and 5 minutes on. The largest int64_t still counts as a running
  // pause but yields no clock time, so the text has a gap there.
  const Case cases[] = {
      {std::nullopt, "Pause reminders for 1 hour"},
      {1748865900, "Resume reminders (paused until 14:05)"},
      {kT0, "Pause reminders for 1 hour"},  // ended at this very second
      {kT0 - 60, "Pause reminders for 1 hour"},
      {std::numeric_limits<int64_t>::max(), "Resume reminders (paused until )"},
  };
  for (const auto& c : cases) {
    edit_settings([&](Settings& s) { s.pausedUntil = c.paused_until; });
    EXPECT_EQ(pause_item_text(*st), c.want);
    refresh_tray_pause_item(*st);
    EXPECT_EQ(sh.menu_texts["pause"], c.want);
  }
  // Once 14:05 has passed the same pause reads as over.
  edit_settings([&](Settings& s) { s.pausedUntil = 1748865900; });
  clock.set_unix(1748865900);
  EXPECT_EQ(pause_item_text(*st), "Pause reminders for 1 hour");
}

// ---- current card ----

TEST_F(PauseTest, ActOnCurrentCard) {
  act_on_current_card(*st, "snooze");  // nothing shown: nothing happens
  EXPECT_TRUE(sh.events().empty());

  ReminderInput in;
  in.title = "Water";
  in.recurrenceType = "daily";
  in.scheduledTimes = {"09:00"};
  int64_t hid_old = 0, hid_new = 0;
  Reminder r;
  {
    // The lock ends with this block, because acting on a card later writes to the same database.
    auto db = st->db.lock();
    auto id = store_reminder(*db, in, kT0);
    ASSERT_TRUE(id.ok());
    r = **fetch_reminder(*db, *id);
    hid_old = **history_record_occurrence(*db, r, kT0 - 600, HistoryStatus::Queued);
    hid_new = **history_record_occurrence(*db, r, kT0, HistoryStatus::Queued);
  }
  CardContent a, b;
  a.historyId = hid_old;
  b.historyId = hid_new;
  a.reminderId = b.reminderId = r.id;
  a.snoozeMinutes = b.snoozeMinutes = 15;
  {
    auto g = st->notify.lock();
    g->mounted = true;
  }
  enqueue_cards(*st, cards_from_content({a, b}));
  // With two cards shown, the one for the later occurrence is the current one. It is snoozed until
  // kT0 + 900, and the older card stays.
  act_on_current_card(*st, "snooze");
  {
    auto g = st->notify.lock();
    ASSERT_EQ(g->shown.size(), 1u);
    EXPECT_EQ(g->shown[0].key, "h" + std::to_string(hid_old));
  }
  auto db = st->db.lock();
  auto stmt = db->prepare("SELECT status, snoozed_until FROM reminder_history WHERE id=?1");
  ASSERT_TRUE(stmt.ok());
  ASSERT_TRUE(stmt->bind(1, hid_new).ok());
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->get_text(0), "snoozed");
  EXPECT_EQ(*stmt->get_int(1), kT0 + 15 * 60);
}

// ---- preview cards ----

TEST_F(PauseTest, PreviewCardTexts) {
  // Trimming comes before cutting: cutting to 120 characters first would leave only 117 of the x.
  const std::string long_title = std::string(3, ' ') + std::string(130, 'x');
  std::string long_emoji;
  // A drop takes four bytes in UTF-8, so the category limit of 40 characters keeps 160 bytes.
  // Counting bytes would keep just ten drops.
  for (int i = 0; i < 60; ++i) long_emoji += "💧";
  struct Case {
    const char* name;
    std::string gradient;
    // Absent and empty differ: a missing category becomes "Preview" and a missing body the default
    // text, but empty ones stay empty. A blank title falls back like a missing one.
    std::optional<std::string> title, body, icon, category;
    std::string want_title, want_body, want_icon, want_gradient;
    std::optional<std::string> want_category;
  };
  const std::string default_title = "Time for a water break! 💧";
  const std::string default_body = "You've been working for a while. Take a moment to hydrate.";
  // Unusable icons and gradients are replaced, not repaired: "Coffee" and a name of 41 letters
  // become "droplet", and "Mint" becomes "lilac".
  const Case cases[] = {
      {"defaults", "mint", std::nullopt, std::nullopt, std::nullopt, std::nullopt, default_title,
       default_body, "droplet", "mint", "Preview"},
      {"given texts trimmed", "sky", "\u00a0 Stretch \u3000", "  Up you get\n", "a1-b", " Body ",
       "Stretch", "Up you get", "a1-b", "sky", "Body"},
      {"blank title falls back, blank body stays", "sky", " \t ", "  ", "Coffee", "", default_title,
       "", "droplet", "sky", ""},
      {"bad gradient", "Mint", "T", "B", "coffee", std::nullopt, "T", "B", "coffee", "lilac",
       "Preview"},
      {"empty gradient", "", "T", "B", std::nullopt, std::nullopt, "T", "B", "droplet", "lilac",
       "Preview"},
      {"cut by characters", "sky", long_title, long_emoji, std::string(41, 'a'), long_emoji,
       std::string(120, 'x'), long_emoji, "droplet", "sky",
       long_emoji.substr(0, 40 * std::string("💧").size())},
  };
  {
    auto g = st->notify.lock();
    g->mounted = true;
  }
  edit_settings([](Settings& s) {
    s.defaultSnooze = 17;
    s.pausedUntil = kT0 + 3600;  // previews are never held
  });
  int64_t ms = kT0 * 1000;
  for (const auto& c : cases) {
    // Keys come from the millisecond clock, so each case moves it on to get its own. These few
    // milliseconds stay within the same second, which keeps scheduledAt at kT0.
    clock.set_wall_ms(++ms);
    show_preview_card(*st, c.gradient, c.title, c.body, c.icon, c.category);
    NotifyCard card;
    {
      auto g = st->notify.lock();
      ASSERT_FALSE(g->shown.empty()) << c.name;
      card = g->shown.back();
    }
    EXPECT_EQ(card.key, "preview-" + std::to_string(ms)) << c.name;
    EXPECT_EQ(card.kind, "preview");
    EXPECT_EQ(card.title, c.want_title) << c.name;
    EXPECT_EQ(card.body, c.want_body) << c.name;
    EXPECT_EQ(card.icon, c.want_icon) << c.name;
    EXPECT_EQ(card.gradientId, c.want_gradient) << c.name;
    EXPECT_EQ(card.categoryName, c.want_category) << c.name;
    EXPECT_EQ(card.scheduledAt, kT0);
    EXPECT_EQ(card.snoozeMinutes, 17);
    EXPECT_EQ(card.snoozeCount, 0);
    EXPECT_FALSE(card.late);
    EXPECT_EQ(card.primary, (CardAction{"Done", "done"}));
    EXPECT_TRUE(card.canSnooze);
    EXPECT_TRUE(card.canDismiss);
    EXPECT_FALSE(card.historyId);
    EXPECT_FALSE(card.reminderId);
  }
  // Acting on a preview records nothing.
  ASSERT_TRUE(notify_card_action(*st, "preview-" + std::to_string(ms), "done", std::nullopt).ok());
  EXPECT_EQ(history_rows(), 0);
}

// ---- the tray's items ----

TEST_F(PauseTest, TrayItems) {
  struct Case {
    const char* id;
    std::optional<int64_t> want;
  };
  // The cases build on each other while the clock stands still. The second "pause" ends what the
  // first began, and each longer entry replaces the running pause, counting from now instead of
  // adding to it.
  const Case cases[] = {
      {"pause", kT0 + 3600},          {"pause", std::nullopt},   {"pause-30", kT0 + 1800},
      {"pause-60", kT0 + 3600},       {"pause-120", kT0 + 7200}, {"pause-tomorrow", 1748934000},
      {"pause-resume", std::nullopt},
  };
  for (const auto& c : cases) {
    handle_tray_menu(*st, c.id);
    EXPECT_EQ(memory().pausedUntil, c.want) << c.id;
  }
  // The last case resumed, so a new pause is needed before the text can show an end.
  handle_tray_menu(*st, "pause-tomorrow");
  EXPECT_EQ(sh.menu_texts["pause"], "Resume reminders (paused until 09:00)");
}

TEST_F(PauseTest, TrayCurrentCardAndTestItems) {
  handle_tray_menu(*st, "cur-snooze");  // no card: nothing
  handle_tray_menu(*st, "cur-dismiss");
  EXPECT_TRUE(sh.events().empty());

  edit_settings([](Settings& s) { s.gradientId = "peach"; });
  {
    auto g = st->notify.lock();
    g->mounted = true;
  }
  handle_tray_menu(*st, "test");
  NotifyCard card;
  {
    auto g = st->notify.lock();
    ASSERT_EQ(g->shown.size(), 1u);
    card = g->shown[0];
  }
  EXPECT_EQ(card.kind, "preview");
  EXPECT_EQ(card.gradientId, "peach");
  EXPECT_EQ(card.title, "Time for a water break! 💧");

  // A preview has no history id, yet it must be dismissed like other cards.
  handle_tray_menu(*st, "cur-dismiss");
  auto g = st->notify.lock();
  EXPECT_TRUE(g->shown.empty());
}

}  // namespace
}  // namespace ivlora
