// list_categories, save_category and delete_category through the dispatcher.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "commands/rules.h"
#include "db/records_json.h"
#include "db/seed.h"
#include "db/store.h"
#include "support/app_fixture.h"

namespace ivlora {
namespace {

using json = nlohmann::json;

constexpr int64_t kNow = 1773140400;

// Here n counts copies of s, not bytes or code points: repeat(e_acute, 20) gives 40 code points in
// 60 bytes. Zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The default icon and gradient pass the form checks, so a case can vary one field at a time.
// There is no id in the object; a test that means an existing category adds it.
json category(const std::string& name, const std::string& icon = "leaf",
              const std::string& gradient = "forest-green") {
  return {{"name", name}, {"icon", icon}, {"gradientId", gradient}};
}

class CategoryCommandsTest : public testing::AppFixture {
 protected:
  void SetUp() override { start_at(kNow); }

  // The lock lasts only as long as db, so it is released before the test sends its next command. A
  // failed ASSERT leaves just this helper, and the test body carries on.
  void seed() {
    auto db = st->db.lock();
    ASSERT_TRUE(seed_defaults(*db, kNow).ok());
  }

  // Reads the table directly and writes it as JSON text, so a command's answer can be compared
  // with it as a plain string. A failed read is reported as a test failure and gives an empty
  // string.
  std::string stored_list() {
    auto db = st->db.lock();
    auto cats = fetch_categories(*db);
    EXPECT_TRUE(cats.ok());
    return cats.ok() ? write_categories_json(*cats) : "";
  }

  // Relies on a new category being the last element of the answered list. After a rejection it
  // gives a null value, so the caller's comparison fails instead of reading an empty optional.
  json last_of(const testing::Sent& s) {
    EXPECT_TRUE(s.r->resolved) << s.r->rejected.value_or("");
    if (!s.r->resolved) return json();
    return json::parse(*s.r->resolved).back();
  }
};

// Names are counted in code points after trimming: a combining mark counts
// on its own, and so does each part of an emoji sequence.
TEST_F(CategoryCommandsTest, NamesAndForms) {
  struct Case {
    const char* what;
    json input;
    const char* error;  // null: stored
    std::string stored_name;
  };
  const std::string e_acute = "e\u0301";  // two code points
  // Lengths sit right at the limit of 40. Twenty thumbs with a skin tone are already 40 code
  // points, so the added "x" makes 41; forty leaf emoji pass although they take 160 bytes.
  const Case cases[] = {
      {"40 letters", category(repeat("a", 40)), nullptr, repeat("a", 40)},
      {"41 letters", category(repeat("a", 41)), commands::kCategoryNameText, ""},
      {"40 two-byte letters", category(repeat("\u00e9", 40)), nullptr, repeat("\u00e9", 40)},
      {"20 letters with marks", category(repeat(e_acute, 20)), nullptr, repeat(e_acute, 20)},
      {"one mark too many", category(repeat(e_acute, 20) + "\u0301"), commands::kCategoryNameText,
       ""},
      {"40 emoji", category(repeat("\U0001F33F", 40)), nullptr, repeat("\U0001F33F", 40)},
      {"skin tone counts twice", category(repeat("\U0001F44D\U0001F3FD", 20) + "x"),
       commands::kCategoryNameText, ""},
      {"spaces around", category("  Garden \u3000"), nullptr, "Garden"},
      {"spaces only", category(" \t "), commands::kCategoryNameText, ""},
      {"empty", category(""), commands::kCategoryNameText, ""},
      {"icon with digit", category("Sleep", "moon-2"), nullptr, "Sleep"},
      {"icon with capital", category("Sleep", "Moon"), commands::kCategoryFormText, ""},
      {"empty icon", category("Sleep", ""), commands::kCategoryFormText, ""},
      {"icon of 41 bytes", category("Sleep", repeat("m", 41)), commands::kCategoryFormText, ""},
      {"gradient with digit", category("Sleep", "moon", "blue-2"), commands::kCategoryFormText, ""},
      {"name checked first", category("", "Moon"), commands::kCategoryNameText, ""},
  };
  for (const Case& k : cases) {
    // Each case needs an empty table: the rejected ones expect a row count of 0, which a category
    // stored by an earlier case would spoil.
    start_at(kNow);
    const testing::Sent s = call("save_category", {{"input", k.input}});
    if (k.error) {
      EXPECT_EQ(s.r->rejected, k.error) << k.what;
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM categories"), 0) << k.what;
      EXPECT_TRUE(sh.events_named("pavix://data-changed").empty()) << k.what;
    } else {
      EXPECT_EQ(last_of(s)["name"], k.stored_name) << k.what;
      EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u) << k.what;
    }
    sh.clear_events();
  }
}

TEST_F(CategoryCommandsTest, NewCategoriesGoLast) {
  json first = last_of(call("save_category", {{"input", category("Garden")}}));
  EXPECT_EQ(first["sortOrder"], 1);
  EXPECT_EQ(first["builtin"], false);
  EXPECT_EQ(query_int("SELECT created_at FROM categories"), kNow);

  // Starts over so that the Garden saved above does not count. The 7 below rests on what
  // seed_defaults puts in, so changing the default categories can change it.
  start_at(kNow);
  seed();
  const testing::Sent s = call("save_category", {{"input", category("Garden")}});
  EXPECT_EQ(last_of(s)["sortOrder"], 7);
  EXPECT_EQ(*s.r->resolved, stored_list());
}

TEST_F(CategoryCommandsTest, BuiltInCategoriesAreRenamedNeverDeleted) {
  seed();
  const int64_t builtin = query_int("SELECT id FROM categories WHERE builtin = 1 LIMIT 1");
  json renamed = category("Body");
  // The id makes this save a change to the existing row. The input says nothing of builtin, and
  // the query below checks that the flag survives the rename.
  renamed["id"] = builtin;
  const testing::Sent s = call("save_category", {{"input", renamed}});
  ASSERT_TRUE(s.r->resolved) << s.r->rejected.value_or("");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM categories WHERE name = 'Body' AND builtin = 1"), 1);

  // Taken after the rename, so the comparison covers the delete alone. The rename's own event is
  // cleared for the same reason.
  const std::string before = stored_list();
  sh.clear_events();
  const testing::Sent del = call("delete_category", {{"id", builtin}});
  EXPECT_EQ(del.r->rejected, commands::kCategoryBuiltinText);
  EXPECT_EQ(stored_list(), before);
  EXPECT_TRUE(sh.events_named("pavix://data-changed").empty());
}

TEST_F(CategoryCommandsTest, DeletingKeepsTheCategorysReminders) {
  call("save_category", {{"input", category("Garden")}});
  const int64_t id = query_int("SELECT id FROM categories");
  exec_sql(
      "INSERT INTO reminders (title, recurrence_type, category_id, created_at, updated_at) "
      "VALUES ('Water the plants', 'daily', " +
      std::to_string(id) + ", 1, 1)");
  sh.clear_events();
  const testing::Sent s = call("delete_category", {{"id", id}});
  EXPECT_EQ(s.r->resolved, "[]");
  // The reminder row must outlive its category with category_id set to null; a cascading delete
  // would give 0 here.
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM reminders WHERE category_id IS NULL"), 1);
  EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u);

  // Ids that match nothing answer the unchanged list, with the event.
  for (const char* cmd : {"delete_category", "save_category"}) {
    sh.clear_events();
    json args = {{"id", 4242}};
    // The two commands carry the id in different places: delete_category at the top level,
    // save_category inside input. The table is empty by now, so 4242 matches no row, and a save
    // with an unknown id must not fall back to inserting one.
    if (std::string(cmd) == "save_category") {
      json input = category("Nobody");
      input["id"] = 4242;
      args = {{"input", input}};
    }
    EXPECT_EQ(call(cmd, args).r->resolved, "[]") << cmd;
    EXPECT_EQ(sh.events_named("pavix://data-changed").size(), 1u) << cmd;
  }
  EXPECT_EQ(call("list_categories").r->resolved, "[]");
}

}  // namespace
}  // namespace ivlora
