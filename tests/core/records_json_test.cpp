// Record readers (page inputs and backup lists) and the JSON texts written
// for replies and backups.
#include <gtest/gtest.h>

#include <string>

#include "db/records_json.h"

namespace ivlora {
namespace {

using nlohmann::json;

// Folds a result into one string so a table row can hold either "ok" or the exact failure text and
// be checked with one comparison. The value is dropped on success, so a test that cares what was
// read has to keep the result and look into it separately.
template <class T>
std::string outcome(const Result<T>& r) {
  return r.ok() ? "ok" : r.error();
}

// Comparing against a record with two members set shows that the reader leaves the others at the
// struct's own defaults. The single checks after it pin some of those defaults, because the
// comparison alone would still pass if a default changed in the struct.
TEST(ReadReminderInput, MinimalInputTakesDefaults) {
  auto r = read_reminder_input(json::parse(R"({"title":"Water","recurrenceType":"daily"})"));
  ASSERT_TRUE(r.ok()) << r.error();
  ReminderInput want;
  want.title = "Water";
  want.recurrenceType = "daily";
  EXPECT_EQ(*r, want);
  EXPECT_FALSE(r->id);
  EXPECT_EQ(r->description, "");
  EXPECT_TRUE(r->enabled);
  EXPECT_FALSE(r->ringInQuiet);
}

// Rows of single-key changes to a valid input. A null is fine for categoryId but not for enabled,
// which may be left out yet not be null. 1e1 counts as floating point although it is whole, and is
// reported as 10.0. Weekdays are held only to the u8 range, so 7 passes and 256 fails. The large
// id is 2^63, one above the biggest i64.
TEST(ReadReminderInput, Cases) {
  const struct {
    const char* name;
    std::string extra;  // members added to a valid minimal input
    std::string want;   // "ok" or the failure text
  } cases[] = {
      {"enabled null", R"("enabled":null)", "invalid type: null, expected a boolean"},
      {"category null", R"("categoryId":null)", "ok"},
      {"interval fraction", R"("intervalMinutes":15.5)",
       "invalid type: floating point 15.5, expected i64"},
      {"interval exponent", R"("intervalMinutes":1e1)",
       "invalid type: floating point 10.0, expected i64"},
      {"interval as text", R"("intervalMinutes":"15")",
       "invalid type: string \"15\", expected i64"},
      {"weekday 7 passes", R"("recurrenceDays":[7])", "ok"},
      {"weekday 256", R"("recurrenceDays":[256])", "invalid value: integer 256, expected u8"},
      {"weekday negative", R"("recurrenceDays":[-1])", "invalid value: integer -1, expected u8"},
      {"times not strings", R"("scheduledTimes":[730])",
       "invalid type: integer 730, expected a string"},
      {"store-only keys skipped",
       R"("nextFireAt":"x","createdAt":{},"lastFiredAt":[],"snoozedUntil":true,"updatedAt":1.5)",
       "ok"},
      {"title null", R"("title":null)", "invalid type: null, expected a string"},
      {"id too large", R"("id":9223372036854775808)",
       "invalid value: integer 9223372036854775808, expected i64"},
  };
  for (const auto& c : cases) {
    // The fixed part ends in a comma, so extra must hold at least one complete member and no comma
    // at either end. An empty extra would leave a trailing comma, and json::parse would throw
    // before the reader ran.
    json v = json::parse(R"({"title":"Water","recurrenceType":"daily",)" + c.extra + "}");
    EXPECT_EQ(outcome(read_reminder_input(v)), c.want) << c.name;
  }
}

// Uses values that a tidying reader would alter: spaces around the title, times out of order and
// without a leading zero, and a repeated weekday. They must arrive unchanged, and null keys must
// leave their members unset.
TEST(ReadReminderInput, ValuesLandInTheirFields) {
  auto r = read_reminder_input(json::parse(R"({
    "id": 4, "title": " Tea ", "description": "d", "categoryId": null,
    "recurrenceType": "weekly", "scheduledDate": null, "scheduledTimes": ["9:00", "08:00"],
    "recurrenceDays": [7, 3, 3], "intervalMinutes": null, "windowStart": "08:00",
    "windowEnd": null, "gradientId": "", "enabled": false, "snoozeDuration": 15,
    "icon": "leaf", "ringInQuiet": true })"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, 4);
  EXPECT_EQ(r->title, " Tea ");  // readers never tidy
  EXPECT_FALSE(r->categoryId);
  EXPECT_EQ(r->scheduledTimes, (std::vector<std::string>{"9:00", "08:00"}));
  // Order and the repeated 3 both survive, so the reader neither sorts nor removes duplicates.
  EXPECT_EQ(r->recurrenceDays, (std::vector<uint8_t>{7, 3, 3}));
  EXPECT_EQ(r->windowStart, "08:00");
  // An empty string is a value of its own here and is not turned into null.
  EXPECT_EQ(r->gradientId, "");
  EXPECT_FALSE(r->enabled);
  EXPECT_EQ(r->snoozeDuration, 15);
  EXPECT_EQ(r->icon, "leaf");
  EXPECT_TRUE(r->ringInQuiet);
}

// Pins which failure wins when several apply. With only a description given, title and
// recurrenceType are both absent and title is the one named.
TEST(ReadReminderInput, MissingFieldsAndRepeats) {
  EXPECT_EQ(outcome(read_reminder_input(json::parse(R"({"description":"x"})"))),
            "missing field `title`");
  EXPECT_EQ(outcome(read_reminder_input(json::parse(R"({"title":"x"})"))),
            "missing field `recurrenceType`");
  // A present key of the wrong type is reported before a missing one.
  EXPECT_EQ(outcome(read_reminder_input(json::parse(R"({"enabled":1})"))),
            "invalid type: integer 1, expected a boolean");
  // The outer type is checked before any field, so an empty array is not reported as lacking a
  // title.
  EXPECT_EQ(outcome(read_reminder_input(json::parse("[]"))),
            "invalid type: sequence, expected struct ReminderInput");
  // The JSON library settles the repeated key while parsing and keeps the later value, so the
  // reader only ever sees one title.
  auto r = read_reminder_input(
      json::parse(R"({"title":"First","recurrenceType":"daily","title":"Last"})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->title, "Last");
}

// An id may be absent, null or an integer, but numeric text such as "3" is refused and not
// converted. When both name and icon are missing, name is reported.
TEST(ReadCategoryInput, Cases) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {R"({"name":"Home","icon":"house","gradientId":"mint"})", "ok"},
      {R"({"id":null,"name":"Home","icon":"house","gradientId":"mint"})", "ok"},
      {R"({"id":3,"name":"Home","icon":"house","gradientId":"mint"})", "ok"},
      {R"({"name":"Home","gradientId":"mint"})", "missing field `icon`"},
      {R"({})", "missing field `name`"},
      {R"({"id":"3","name":"Home","icon":"house","gradientId":"mint"})",
       "invalid type: string \"3\", expected i64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(read_category_input(json::parse(c.text))), c.want) << c.text;
  }
  // The table only shows that a null id is accepted. This shows that it also reads as no id at
  // all, the same as leaving the key out.
  auto fresh =
      read_category_input(json::parse(R"({"id":null,"name":"H","icon":"h","gradientId":"g"})"));
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(fresh->id);
}

// A complete record that the decoding cases cut down or alter one step at a time. ringInQuiet is
// true on purpose: once the key is dropped, a false result can only come from the reader's
// default.
const char* kBackupReminder = R"({"id":1,"title":"Water","description":"","categoryId":null,
  "recurrenceType":"daily","scheduledDate":null,"scheduledTimes":["09:00"],"recurrenceDays":[],
  "intervalMinutes":null,"windowStart":null,"windowEnd":null,"gradientId":null,"enabled":true,
  "snoozeDuration":null,"nextFireAt":null,"lastFiredAt":null,"snoozedUntil":null,"icon":null,
  "ringInQuiet":true,"createdAt":100,"updatedAt":200})";

// A backup record is held to more than a page input: description, scheduledTimes and enabled must
// be present here, while the minimal page input above does without them. Keys that hold null in
// the sample may also be absent. ringInQuiet may be absent but not null.
TEST(DecodeReminders, RequiredAndOptionalKeys) {
  const struct {
    const char* name;
    std::vector<std::string> drop;
    std::string set;  // "key": value to replace
    std::string want;
  } cases[] = {
      {"complete", {}, "", "ok"},
      {"no ringInQuiet", {"ringInQuiet"}, "", "ok"},
      {"ringInQuiet null", {}, R"("ringInQuiet":null)", "invalid type: null, expected a boolean"},
      {"no createdAt", {"createdAt"}, "", "missing field `createdAt`"},
      {"no description", {"description"}, "", "missing field `description`"},
      {"no scheduledTimes", {"scheduledTimes"}, "", "missing field `scheduledTimes`"},
      {"no enabled", {"enabled"}, "", "missing field `enabled`"},
      {"optional ones absent",
       {"categoryId", "scheduledDate", "intervalMinutes", "windowStart", "windowEnd", "gradientId",
        "snoozeDuration", "nextFireAt", "lastFiredAt", "snoozedUntil", "icon"},
       "",
       "ok"},
      {"first missing in declaration order", {"updatedAt", "id"}, "", "missing field `id`"},
  };
  for (const auto& c : cases) {
    // Parsed afresh for each row, so keys dropped for one case are back for the next.
    json r = json::parse(kBackupReminder);
    for (const auto& k : c.drop) r.erase(k);
    // The braces turn the single member into an object, and update then overwrites the key already
    // in the record.
    if (!c.set.empty()) r.update(json::parse("{" + c.set + "}"));
    // The decoder takes a list, so the record is wrapped in an array of one. json::array is used
    // because it makes an array whatever the braces hold.
    EXPECT_EQ(outcome(decode_reminders(json::array({r}))), c.want) << c.name;
  }
  json r = json::parse(kBackupReminder);
  r.erase("ringInQuiet");
  auto got = decode_reminders(json::array({r}));
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE((*got)[0].ringInQuiet);
  EXPECT_EQ((*got)[0].createdAt, 100);
}

// The list's own type is checked first and then each element's, with different texts for the two.
// An empty list is a success with no records, not a failure.
TEST(DecodeReminders, ListShape) {
  EXPECT_EQ(outcome(decode_reminders(json::parse("{}"))), "invalid type: map, expected a sequence");
  EXPECT_EQ(outcome(decode_reminders(json::parse("[1]"))),
            "invalid type: integer 1, expected struct Reminder");
  auto empty = decode_reminders(json::parse("[]"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// Removes one key at a time, so each failure must name exactly that key. No category key has a
// fallback, not even builtin or sortOrder.
TEST(DecodeCategories, AllKeysRequired) {
  const std::string full =
      R"({"id":1,"name":"Home","icon":"house","gradientId":"mint","builtin":true,"sortOrder":0})";
  auto ok = decode_categories(json::parse("[" + full + "]"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  // The expected value is filled by position, so the order of the members in Category matters
  // here.
  EXPECT_EQ((*ok)[0], (Category{1, "Home", "house", "mint", true, 0}));
  for (const char* key : {"id", "name", "icon", "gradientId", "builtin", "sortOrder"}) {
    json c = json::parse(full);
    c.erase(key);
    EXPECT_EQ(outcome(decode_categories(json::array({c}))),
              std::string("missing field `") + key + "`");
  }
}

// The two lists are read independently from one backup: a broken history still lets the focus
// sessions through, and the other way round. An absent key means an empty list, while null or an
// object in its place is damage. Unlike the decoders above, these readers give one fixed text for
// the damage and do not name the field.
TEST(BackupLists, HistoryAndFocusSessions) {
  // Leaves out reminderId, displayedAt, actedAt and snoozedUntil, so each row that accepts it also
  // shows that these may be absent. snoozeCount is required, as the row without it shows.
  const std::string entry =
      R"({"id":1,"title":"Water","scheduledAt":100,"snoozeCount":0,"status":"done"})";
  const std::string session =
      R"({"id":1,"kind":"focus","startedAt":0,"endedAt":1500,"plannedMinutes":25,"completed":true})";
  const std::string damaged = kBackupDamaged;
  const struct {
    std::string backup;
    std::string history;  // "ok:N" or failure
    std::string focus;
  } cases[] = {
      {"{}", "ok:0", "ok:0"},
      {R"({"history":null,"focusSessions":null})", damaged, damaged},
      {R"({"history":{},"focusSessions":{}})", damaged, damaged},
      {R"({"history":[],"focusSessions":[]})", "ok:0", "ok:0"},
      {"{\"history\":[" + entry + "," + entry + "],\"focusSessions\":[" + session + "]}", "ok:2",
       "ok:1"},
      {R"({"history":[{"id":1,"title":"W","scheduledAt":1,"status":"done"}]})", damaged, "ok:0"},
      {R"({"focusSessions":[{"id":1,"kind":"focus","startedAt":0,"endedAt":1,"plannedMinutes":25}]})",
       "ok:0", damaged},
      {"[]", damaged, damaged},
  };
  // Generic because the two readers return lists of different record types. The count makes the
  // difference visible between an empty list and a filled one: the same entry twice gives "ok:2",
  // so equal ids are not merged or refused while reading.
  auto show = [](const auto& r) { return r.ok() ? "ok:" + std::to_string(r->size()) : r.error(); };
  for (const auto& c : cases) {
    const json b = json::parse(c.backup);
    EXPECT_EQ(show(read_backup_history(b)), c.history) << c.backup;
    EXPECT_EQ(show(read_backup_focus_sessions(b)), c.focus) << c.backup;
  }
  auto h = read_backup_history(json::parse("{\"history\":[" + entry + "]}"));
  ASSERT_TRUE(h.ok());
  EXPECT_EQ((*h)[0], (HistoryEntry{1, std::nullopt, "Water", 100, std::nullopt, std::nullopt,
                                   std::nullopt, 0, "done"}));
  // The status text is taken as it is; the import checks it.
  auto odd = read_backup_history(json::parse(
      R"({"history":[{"id":1,"title":"W","scheduledAt":1,"snoozeCount":0,"status":"odd"}]})"));
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ((*odd)[0].status, "odd");
}

// Leaves the nullable members unset so the writer has nulls to show, and puts quotes in the title
// so it has something to escape. Each call returns a fresh copy that a test may change freely.
Reminder sample_reminder() {
  Reminder r;
  r.id = 7;
  r.title = "Tea \"green\"";
  r.recurrenceType = "weekly";
  r.scheduledTimes = {"08:00", "12:30"};
  r.recurrenceDays = {0, 4};
  r.enabled = true;
  r.createdAt = 100;
  r.updatedAt = 200;
  return r;
}

// Compares the whole text, so key order, spacing and the nulls written for unset members are all
// fixed. An empty description stays "" and is not written as null.
TEST(WriteReminderJson, DeclarationOrderAndNulls) {
  EXPECT_EQ(write_reminder_json(sample_reminder()),
            R"({"id":7,"title":"Tea \"green\"","description":"","categoryId":null,)"
            R"("recurrenceType":"weekly","scheduledDate":null,"scheduledTimes":["08:00","12:30"],)"
            R"("recurrenceDays":[0,4],"intervalMinutes":null,"windowStart":null,"windowEnd":null,)"
            R"("gradientId":null,"enabled":true,"snoozeDuration":null,"nextFireAt":null,)"
            R"("lastFiredAt":null,"snoozedUntil":null,"icon":null,"ringInQuiet":false,)"
            R"("createdAt":100,"updatedAt":200})");
  // Sets each member that the first text showed as null and turns ringInQuiet on, so the round
  // trip below would expose a member lost on the way.
  Reminder full = sample_reminder();
  full.categoryId = 2;
  full.scheduledDate = "2026-11-20";
  full.intervalMinutes = 30;
  full.windowStart = "08:00";
  full.windowEnd = "18:00";
  full.gradientId = "mint";
  full.snoozeDuration = 5;
  full.nextFireAt = 300;
  full.lastFiredAt = 250;
  full.snoozedUntil = 400;
  full.icon = "leaf";
  full.ringInQuiet = true;
  const json back = json::parse(write_reminder_json(full));
  EXPECT_EQ(back["categoryId"], 2);
  EXPECT_EQ(back["snoozedUntil"], 400);
  EXPECT_EQ(back["icon"], "leaf");
  // The backup form reads back to the same record.
  auto decoded = decode_reminders(json::array({reminder_to_sorted_json(full)}));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // Compares whole records, so a key that is misnamed or forgotten on either side fails here even
  // if no single check mentions it.
  EXPECT_EQ((*decoded)[0], full);
}

// Empty input must give "[]", not null or an empty text.
TEST(WriteLists, ArraysAndEmptyArrays) {
  EXPECT_EQ(write_categories_json({}), "[]");
  EXPECT_EQ(write_reminders_json({}), "[]");
  EXPECT_EQ(write_history_json({}), "[]");
  EXPECT_EQ(write_categories_json({{1, "Hydration", "droplet", "sky", true, 1},
                                   {9, "Mine", "star2", "mint", false, 7}}),
            R"([{"id":1,"name":"Hydration","icon":"droplet","gradientId":"sky","builtin":true,)"
            R"("sortOrder":1},{"id":9,"name":"Mine","icon":"star2","gradientId":"mint",)"
            R"("builtin":false,"sortOrder":7}])");
  // Mixes set and unset times so that a value written under its neighbour's key would show up: 110
  // belongs to displayedAt, actedAt is null and 700 belongs to snoozedUntil.
  const HistoryEntry h{3, std::nullopt, "Water", 100, 110, std::nullopt, 700, 2, "snoozed"};
  EXPECT_EQ(write_history_entry_json(h),
            R"({"id":3,"reminderId":null,"title":"Water","scheduledAt":100,"displayedAt":110,)"
            R"("actedAt":null,"snoozedUntil":700,"snoozeCount":2,"status":"snoozed"})");
  // Ties the list form to the single form: the same entry text, joined by commas without spaces.
  EXPECT_EQ(write_history_json({h, h}),
            "[" + write_history_entry_json(h) + "," + write_history_entry_json(h) + "]");
}

// These functions return json objects, which keep their keys sorted by name, so builtin comes
// before id here while the text writers above put id first. Unset members still appear as null.
TEST(SortedJson, KeysComeOutByName) {
  EXPECT_EQ(category_to_sorted_json({1, "H", "h", "g", false, 2}).dump(),
            R"({"builtin":false,"gradientId":"g","icon":"h","id":1,"name":"H","sortOrder":2})");
  EXPECT_EQ(focus_session_to_sorted_json({4, "short_break", 10, 20, 5, true}).dump(),
            R"({"completed":true,"endedAt":20,"id":4,"kind":"short_break","plannedMinutes":5,)"
            R"("startedAt":10})");
  const json h =
      history_entry_to_sorted_json({1, 2, "W", 3, std::nullopt, 4, std::nullopt, 0, "done"});
  EXPECT_EQ(h.dump(), R"({"actedAt":4,"displayedAt":null,"id":1,"reminderId":2,"scheduledAt":3,)"
                      R"("snoozeCount":0,"snoozedUntil":null,"status":"done","title":"W"})");
  // Round trips through the backup readers.
  auto hs = read_backup_history(json{{"history", json::array({h})}});
  ASSERT_TRUE(hs.ok());
  // Of the two neighbouring times only actedAt is set, so this also shows that the null
  // displayedAt did not take its place.
  EXPECT_EQ((*hs)[0].actedAt, 4);
  const FocusSession f{4, "long_break", 10, 20, 15, false};
  auto fs = read_backup_focus_sessions(
      json{{"focusSessions", json::array({focus_session_to_sorted_json(f)})}});
  ASSERT_TRUE(fs.ok());
  EXPECT_EQ((*fs)[0], f);
}

// The byte FF cannot occur in UTF-8, and the JSON library's default dump throws on it. The writer
// must put the replacement character, bytes EF BF BD, in its place and keep the text around it.
// The space after each escape matters too: a b directly behind it would be read as another hex
// digit.
TEST(Writers, NeverThrowOnBadBytes) {
  Reminder r = sample_reminder();
  r.title = "bad \xFF byte";
  std::string out;
  EXPECT_NO_THROW(out = write_reminder_json(r));
  EXPECT_NE(out.find("\"title\":\"bad \xEF\xBF\xBD byte\""), std::string::npos) << out;
}

}  // namespace
}  // namespace ivlora
