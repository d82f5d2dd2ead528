/*
 * Fills a store that has no categories with its first content. seed_defaults inserts the built-in
 * categories, turns each row of kStarters into a ReminderInput, stores those through
 * store_reminder and finally clears two settings flags. The categories must go in first, because a
 * starter names its category by text and the id is looked up in the table.
 */
#include "db/seed.h"

#include <array>

#include "db/store.h"
#include "db/validate.h"

namespace ivlora {

namespace {

struct BuiltinCategory {
  std::string_view name;
  std::string_view icon;
  std::string_view gradient;
};

// The position in this list becomes sort_order. kStarters refers to these names, so renaming one
// only here makes seeding fail with "Query returned no rows".
constexpr std::array<BuiltinCategory, 7> kCategories = {{
    {"Physical wellness", "person-standing", "mint"},
    {"Hydration", "droplet", "sky"},
    {"Meals & nutrition", "utensils", "peach"},
    {"Mental wellness", "leaf", "lilac"},
    {"Focus & productivity", "target", "periwinkle"},
    {"Personal", "heart", "rose"},
    {"Custom", "sparkles", "butter"},
}};

// One row of kStarters. `type` has to be a recurrence type the reminders table accepts. Each row
// sets either `time` or `interval`, the latter in minutes: "Take a walk" has 16:00 on workdays and
// no interval, while "Rest your eyes" has only the interval 30.
struct Starter {
  std::string_view title;
  std::string_view description;
  std::string_view category;
  std::string_view type;
  std::string_view time;  // empty: none
  bool workdays;
  std::optional<int64_t> interval;
};

const std::array<Starter, 8> kStarters = {{
    {"Time for a water break! \xF0\x9F\x92\xA7",
     "You've been working for a while. Take a moment to hydrate.", "Hydration", "interval", "",
     false, 60},
    {"Stretch your body", "Stand up, roll your shoulders and reach for the ceiling.",
     "Physical wellness", "interval", "", false, 90},
    {"Rest your eyes", "Look at something 20 feet away for 20 seconds.", "Physical wellness",
     "interval", "", false, 30},
    {"Check your posture", "Feet flat, back supported, screen at eye level.", "Physical wellness",
     "interval", "", false, 120},
    {"Take a lunch break", "Step away from the screen and enjoy a proper meal.",
     "Meals & nutrition", "daily", "13:00", false, std::nullopt},
    {"Take a walk", "A ten minute walk clears the head.", "Physical wellness", "weekly", "16:00",
     true, std::nullopt},
    {"Review your priorities", "What matters most today?", "Focus & productivity", "weekly",
     "09:15", true, std::nullopt},
    {"Pause and breathe", "Three slow breaths. In through the nose, out through the mouth.",
     "Mental wellness", "daily", "15:30", false, std::nullopt},
}};

Status insert_categories(db::Connection& c, int64_t now) {
  IVL_ASSIGN_OR_RETURN(
      auto st, c.prepare("INSERT INTO categories (name, icon, gradient_id, builtin, sort_order, "
                         "created_at) VALUES (?1, ?2, ?3, 1, ?4, ?5)"));
  for (size_t i = 0; i < kCategories.size(); ++i) {
    const auto& cat = kCategories[i];
    // The one prepared statement serves all rows. SQLite refuses new bindings on a statement that
    // has run and was not reset.
    IVL_TRY(st.reset());
    IVL_TRY(st.bind(1, cat.name));
    IVL_TRY(st.bind(2, cat.icon));
    IVL_TRY(st.bind(3, cat.gradient));
    IVL_TRY(st.bind(4, static_cast<int64_t>(i)));
    IVL_TRY(st.bind(5, now));
    IVL_TRY(st.run());
  }
  return {};
}

}  // namespace

// The id and the other members not assigned here keep what a new ReminderInput holds. `enabled` is
// set because its default is true, which would let the starters ring at once.
ReminderInput starter_reminder(std::string_view title, std::string_view description,
                               int64_t category_id, std::string_view recurrence_type,
                               std::vector<std::string> times, std::vector<uint8_t> days,
                               std::optional<int64_t> interval_minutes) {
  ReminderInput in;
  in.title = std::string(title);
  in.description = std::string(description);
  in.categoryId = category_id;
  in.recurrenceType = std::string(recurrence_type);
  in.scheduledTimes = std::move(times);
  in.recurrenceDays = std::move(days);
  in.intervalMinutes = interval_minutes;
  in.enabled = false;
  in.ringInQuiet = false;
  return in;
}

// Takes the first row found; the table does not force names to be unique.
Result<int64_t> category_id_by_name(db::Connection& c, std::string_view name) {
  IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT id FROM categories WHERE name = ?1"));
  IVL_TRY(st.bind(1, name));
  IVL_ASSIGN_OR_RETURN(const bool row, st.step());
  if (!row) return Err{"Query returned no rows"};
  return st.get_int(0);
}

// All of it in one transaction: the "any category at all?" test decides
// whether seeding runs, so a seeding cut short after the first category
// would never be finished.
Status seed_defaults(db::Connection& c, int64_t now) {
  {
    // The block ends the counting statement before the savepoint is opened.
    IVL_ASSIGN_OR_RETURN(auto st, c.prepare("SELECT COUNT(*) FROM categories"));
    IVL_ASSIGN_OR_RETURN(const bool row, st.step());
    if (!row) return Err{"Query returned no rows"};
    IVL_ASSIGN_OR_RETURN(const int64_t count, st.get_int(0));
    // Any category at all, even one made by the user, counts as seeded, and the settings are then
    // left alone too.
    if (count != 0) return {};
  }
  // A savepoint also works inside an open transaction, where SQLite refuses a second BEGIN;
  // reset_to_first_run calls this from within its own.
  IVL_ASSIGN_OR_RETURN(auto sp, db::Savepoint::begin(c));
  IVL_TRY(insert_categories(c, now));

  std::vector<ReminderInput> inputs;
  inputs.reserve(kStarters.size());
  for (const auto& s : kStarters) {
    IVL_ASSIGN_OR_RETURN(const int64_t cat, category_id_by_name(c, s.category));
    std::vector<std::string> times;
    if (!s.time.empty()) times.emplace_back(s.time);
    std::vector<uint8_t> days;
    // Workdays are the day numbers 0 to 4.
    if (s.workdays) days = {0, 1, 2, 3, 4};
    inputs.push_back(starter_reminder(s.title, s.description, cat, s.type, std::move(times),
                                      std::move(days), s.interval));
  }
  for (auto& in : inputs) {
    in.enabled = false;
    IVL_TRY(store_reminder(c, in, now));
  }

  // Loading first means that only the two flags change and other settings keep their values.
  IVL_ASSIGN_OR_RETURN(Settings settings, load_settings(c));
  settings.onboarded = false;
  settings.welcomeShown = false;
  IVL_TRY(write_settings_rows(c, settings));
  // Inside a caller's transaction this alone makes nothing permanent; the caller's commit does.
  return sp.release();
}

}  // namespace ivlora
