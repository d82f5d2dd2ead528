// First-run seeding.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "db/seed.h"
#include "db/store.h"
#include "db/validate.h"
#include "store_fixture.h"

namespace ivlora {
namespace {

using testing::must_exec;
using testing::query_int;
using testing::StoreTest;

// One fixed creation time handed to seed_defaults, so stored times can be compared exactly. The
// SQL text that counts categories by created_at repeats the number by hand, so the two have to
// change together.
constexpr int64_t kNow = 1'767'225'600;

TEST_F(StoreTest, SeedsANewDatabase) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());

  auto cats = fetch_categories(db_);
  ASSERT_TRUE(cats.ok()) << cats.error();
  // Rows follow the Category field order: id, name, icon, gradient, builtin flag, sort order. Ids
  // run from 1 and sort orders from 0 because the tables start empty; CategoryIdByName further
  // down relies on the same numbering.
  const std::vector<Category> want_cats = {
      {1, "Physical wellness", "person-standing", "mint", true, 0},
      {2, "Hydration", "droplet", "sky", true, 1},
      {3, "Meals & nutrition", "utensils", "peach", true, 2},
      {4, "Mental wellness", "leaf", "lilac", true, 3},
      {5, "Focus & productivity", "target", "periwinkle", true, 4},
      {6, "Personal", "heart", "rose", true, 5},
      {7, "Custom", "sparkles", "butter", true, 6},
  };
  EXPECT_EQ(*cats, want_cats);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM categories WHERE created_at = 1767225600"), 7);

  auto rs = fetch_reminders(db_);
  ASSERT_TRUE(rs.ok()) << rs.error();
  // This has to be an ASSERT: the loop below indexes eight rows and would read past the end of a
  // shorter list.
  ASSERT_EQ(rs->size(), 8u);
  // All share one creation time, so the list order among them is the
  // database's; the ids give the storing order.
  std::sort(rs->begin(), rs->end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  // Maps ids back to names so that the expected table can name its categories instead of repeating
  // their ids.
  std::map<int64_t, std::string> cat_names;
  for (const auto& c : *cats) cat_names[c.id] = c.name;
  // The recurrence type decides which of the last three fields is filled: interval rows carry
  // minutes only, daily rows one time, and weekly rows one time plus a list of days.
  const struct {
    std::string title, description, category, type;
    std::vector<std::string> times;
    std::vector<uint8_t> days;
    std::optional<int64_t> interval;
  } want[] = {
      {"Time for a water break! \xF0\x9F\x92\xA7",
       "You've been working for a while. Take a moment to hydrate.",
       "Hydration",
       "interval",
       {},
       {},
       60},
      {"Stretch your body",
       "Stand up, roll your shoulders and reach for the ceiling.",
       "Physical wellness",
       "interval",
       {},
       {},
       90},
      {"Rest your eyes",
       "Look at something 20 feet away for 20 seconds.",
       "Physical wellness",
       "interval",
       {},
       {},
       30},
      {"Check your posture",
       "Feet flat, back supported, screen at eye level.",
       "Physical wellness",
       "interval",
       {},
       {},
       120},
      {"Take a lunch break",
       "Step away from the screen and enjoy a proper meal.",
       "Meals & nutrition",
       "daily",
       {"13:00"},
       {},
       std::nullopt},
      {"Take a walk",
       "A ten minute walk clears the head.",
       "Physical wellness",
       "weekly",
       {"16:00"},
       {0, 1, 2, 3, 4},
       std::nullopt},
      {"Review your priorities",
       "What matters most today?",
       "Focus & productivity",
       "weekly",
       {"09:15"},
       {0, 1, 2, 3, 4},
       std::nullopt},
      {"Pause and breathe",
       "Three slow breaths. In through the nose, out through the mouth.",
       "Mental wellness",
       "daily",
       {"15:30"},
       {},
       std::nullopt},
  };
  // Pairs row i with want[i], which holds only because of the size check and the sort by id above.
  for (size_t i = 0; i < 8; ++i) {
    const Reminder& r = (*rs)[i];
    EXPECT_EQ(r.title, want[i].title);
    EXPECT_EQ(r.description, want[i].description) << r.title;
    // A reminder without a category looks up id 0, which no seeded category has. The map then
    // yields an empty name and the comparison fails with the title shown.
    EXPECT_EQ(cat_names[r.categoryId.value_or(0)], want[i].category) << r.title;
    EXPECT_EQ(r.recurrenceType, want[i].type) << r.title;
    EXPECT_EQ(r.scheduledTimes, want[i].times) << r.title;
    EXPECT_EQ(r.recurrenceDays, want[i].days) << r.title;
    EXPECT_EQ(r.intervalMinutes, want[i].interval) << r.title;
    // Starters are stored switched off and without a next firing time, so a new database has no
    // reminder waiting to fire.
    EXPECT_FALSE(r.enabled) << r.title;
    EXPECT_FALSE(r.nextFireAt) << r.title;
    EXPECT_FALSE(r.icon || r.gradientId || r.snoozeDuration || r.scheduledDate || r.windowStart ||
                 r.windowEnd)
        << r.title;
    EXPECT_FALSE(r.ringInQuiet);
    EXPECT_EQ(r.createdAt, kNow);
  }
  // size() counts bytes, not characters: the text with its trailing space is 24 bytes and the
  // emoji adds 4 in UTF-8, which makes 28. A mangled or re-encoded emoji would change the sum.
  EXPECT_EQ((*rs)[0].title.size(), 28u);

  auto s = load_settings(db_);
  ASSERT_TRUE(s.ok());
  // A default Settings has both flags true, so seeding must write them as false itself; the rest
  // of the record stays at its defaults.
  Settings want_settings;
  want_settings.onboarded = false;
  want_settings.welcomeShown = false;
  EXPECT_EQ(*s, want_settings);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 36);
}

// A single category is enough to mark the database as in use. Seeding then reports success but
// adds no categories, reminders or settings rows.
TEST_F(StoreTest, SeedingLeavesADatabaseWithCategoriesAlone) {
  must_exec(db_,
            "INSERT INTO categories (name, icon, gradient_id, created_at) VALUES ('Mine', 'i', "
            "'g', 1)");
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM categories"), 1);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders"), 0);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 0);
  // Seeding twice changes nothing the second time.
  must_exec(db_, "DELETE FROM categories");
  // With the categories gone the database counts as new again, so the first call fills it. The
  // second call finds seven categories and leaves the counts at 7 and 8.
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  ASSERT_TRUE(seed_defaults(db_, kNow + 1).ok());
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM categories"), 7);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders"), 8);
}

// Existing reminders and settings do not stop the seeding, since only categories were missing. The
// user's own reminder stays enabled beside the eight starters, giving 9.
TEST_F(StoreTest, SeedingBesideOldReminders) {
  ReminderInput mine;
  mine.title = "Mine";
  mine.recurrenceType = "daily";
  mine.scheduledTimes = {"10:00"};
  ASSERT_TRUE(store_reminder(db_, mine, 5).ok());
  Settings s;
  // A value other than the default shows that seeding changes its two flags on top of the stored
  // record instead of writing a fresh one.
  s.theme = "dark";
  ASSERT_TRUE(save_settings(db_, s).ok());

  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM categories"), 7);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders"), 9);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders WHERE title = 'Mine' AND enabled = 1"),
            1);
  auto loaded = load_settings(db_).value();
  EXPECT_EQ(loaded.theme, "dark");  // every other field as it was
  EXPECT_FALSE(loaded.onboarded);
  EXPECT_FALSE(loaded.welcomeShown);
}

TEST_F(StoreTest, SeedingThatFailsHalfWayLeavesNothingAndRunsAgain) {
  // The blocked title is the sixth of the eight starters in id order, so the failure strikes after
  // earlier rows have gone in. The zero counts below therefore prove a rollback, not just an early
  // exit.
  must_exec(db_,
            "CREATE TRIGGER no_walks BEFORE INSERT ON reminders WHEN NEW.title = 'Take a walk' "
            "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
  auto r = seed_defaults(db_, kNow);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "disk trouble");
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM categories"), 0);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders"), 0);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 0);
  // Autocommit is 1 only when no transaction is open. A leftover one would make the next BEGIN on
  // this connection fail.
  EXPECT_EQ(sqlite3_get_autocommit(db_.raw()), 1);

  // Because the failed run left no categories behind, the second run still sees a new database and
  // seeds it in full.
  must_exec(db_, "DROP TRIGGER no_walks");
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM categories"), 7);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders"), 8);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM settings"), 36);
}

// The settings write belongs to the same unit of work: when it is refused, categories and
// reminders must not remain, or the next start would take the database for one already seeded.
TEST_F(StoreTest, SettingsFailureAlsoUndoesTheSeeding) {
  must_exec(db_,
            "CREATE TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, "
            "'settings locked'); END;");
  auto r = seed_defaults(db_, kNow);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "settings locked");
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM categories"), 0);
  EXPECT_EQ(query_int(db_, "SELECT COUNT(*) FROM reminders"), 0);
}

TEST_F(StoreTest, CategoryIdByName) {
  ASSERT_TRUE(seed_defaults(db_, kNow).ok());
  EXPECT_EQ(category_id_by_name(db_, "Hydration").value(), 2);
  EXPECT_EQ(category_id_by_name(db_, "Meals & nutrition").value(), 3);
  // The lookup is case-sensitive, and a name that is not found is an error here, not an empty
  // value.
  auto missing = category_id_by_name(db_, "hydration");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Query returned no rows");
}

TEST(StarterReminder, CommonValues) {
  const ReminderInput in = starter_reminder("T", "D", 3, "weekly", {"16:00"}, {0, 1}, std::nullopt);
  ReminderInput want;
  want.title = "T";
  want.description = "D";
  want.categoryId = 3;
  want.recurrenceType = "weekly";
  want.scheduledTimes = {"16:00"};
  want.recurrenceDays = {0, 1};
  // Set by hand because a ReminderInput is enabled by default; the starter builder must switch it
  // off. Fields not named here have to stay at their defaults.
  want.enabled = false;
  EXPECT_EQ(in, want);
}

}  // namespace
}  // namespace ivlora
