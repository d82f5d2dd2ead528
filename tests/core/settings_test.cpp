// The settings record's two JSON forms and its readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/settings.h"

namespace ivlora {
namespace {

using nlohmann::json;

// The exact text of a default record, with keys in the writer's own order and no spaces between
// tokens. One test compares it as a string, where order and number format count; another parses it
// and compares values only.
constexpr const char* kDefaultsJson =
    R"({"theme":"system","gradientId":"cosmic-blue","ambientBackground":true,)"
    R"("notificationPosition":"top-right","notificationMarginX":20,"notificationMarginY":20,)"
    R"("notificationMonitor":"primary","defaultSnooze":10,"snoozeOptions":[5,10,15,30,60],)"
    R"("gentleSnooze":true,"quietEnabled":false,"quietStart":"22:00","quietEnd":"07:00",)"
    R"("pausedUntil":null,"workingEnabled":true,"workingStart":"09:00","workingEnd":"18:00",)"
    R"("workingDays":[0,1,2,3,4],"soundEnabled":true,"soundVolume":0.5,"launchAtStartup":false,)"
    R"("startMinimized":false,"focusMinutes":25,"shortBreakMinutes":5,"longBreakMinutes":15,)"
    R"("longBreakEvery":4,"autoStartBreaks":false,"timerDisplay":"widget","focusDnd":false,)"
    R"("timerX":null,"timerY":null,"onboarded":true,"closeHintShown":false,"lastLetter":0,)"
    R"("welcomeShown":true,"usageChoice":"unset"})";

TEST(SettingsJson, DefaultsWriteExactly) {
  EXPECT_EQ(write_settings_json(default_settings()), kDefaultsJson);
}

// The json type keeps object keys sorted and compares objects without regard to writing order, so
// the equality check covers values and the loop covers the order.
TEST(SettingsJson, EncodedObjectIsSortedWithTheSameValues) {
  const json enc = encode_settings(default_settings());
  EXPECT_EQ(enc.size(), 36u);
  EXPECT_EQ(enc, json::parse(kDefaultsJson));
  EXPECT_EQ(enc.begin().key(), "ambientBackground");
  // Starts empty, which sorts before any real key, so the first comparison passes as well.
  std::string prev;
  for (const auto& [k, v] : enc.items()) {
    EXPECT_LT(prev, k);
    prev = k;
  }
}

// JSON has no way to write NaN or infinity, so both forms must turn them into null.
TEST(SettingsJson, NonFiniteNumbersWriteNull) {
  Settings s;
  s.soundVolume = std::numeric_limits<double>::quiet_NaN();
  s.timerX = std::numeric_limits<double>::infinity();
  s.timerY = -std::numeric_limits<double>::infinity();
  // Parsing is part of the check: a bare nan or inf in the text would be rejected here.
  const json w = json::parse(write_settings_json(s));
  EXPECT_TRUE(w["soundVolume"].is_null());
  EXPECT_TRUE(w["timerX"].is_null());
  EXPECT_TRUE(w["timerY"].is_null());
  // This object is inspected in memory without being written out. A json number holding NaN is
  // still a number until it is dumped, so encode_settings has to store null itself.
  const json e = encode_settings(s);
  EXPECT_TRUE(e["soundVolume"].is_null());
  EXPECT_TRUE(e["timerX"].is_null());
}

TEST(SettingsJson, TimerPositionRoundTrips) {
  Settings s;
  s.timerX = 812;
  s.timerY = 40.5;
  s.pausedUntil = 1767225600;
  s.workingDays = {5, 6};
  const std::string text = write_settings_json(s);
  // Whole doubles keep their fraction in the text: 812 is written as 812.0, which marks the field
  // as a floating-point one.
  EXPECT_NE(text.find(R"("timerX":812.0,"timerY":40.5)"), std::string::npos) << text;
  auto back = decode_settings(json::parse(text));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, s);
  // The same record goes through the in-memory object too, so both forms must lead back to an
  // equal record.
  auto back2 = decode_settings(encode_settings(s));
  ASSERT_TRUE(back2.ok());
  EXPECT_EQ(*back2, s);
}

TEST(DecodeSettings, Cases) {
  // Types are strict in one direction: an integer is accepted for a floating-point field, but 25.0
  // is refused for an integer one. Day 7 passes because it fits in a u8, while 300 does not;
  // limiting days to real ones is left to normalize_settings. Unknown keys are ignored whatever
  // they hold.
  const struct {
    std::string text;
    std::string want;  // "ok" or the failure
  } cases[] = {
      {"{}", "ok"},
      {R"({"soundVolume":1})", "ok"},
      {R"({"focusMinutes":25.0})", "invalid type: floating point 25.0, expected i64"},
      {R"({"focusMinutes":"25"})", "invalid type: string \"25\", expected i64"},
      {R"({"timerX":null,"pausedUntil":null})", "ok"},
      {R"({"theme":null})", "invalid type: null, expected a string"},
      {R"({"workingDays":[7]})", "ok"},
      {R"({"workingDays":[300]})", "invalid value: integer 300, expected u8"},
      {R"({"snoozeOptions":[]})", "ok"},
      {R"({"snoozeOptions":[5,1.5]})", "invalid type: floating point 1.5, expected i64"},
      {R"({"notAKey":{"x":[]}})", "ok"},
      {R"({"soundVolume":"loud"})", "invalid type: string \"loud\", expected f64"},
      {R"({"pausedUntil":1.5})", "invalid type: floating point 1.5, expected i64"},
      {R"({"onboarded":0})", "invalid type: integer 0, expected a boolean"},
      {"[]", "invalid type: sequence, expected struct Settings"},
  };
  for (const auto& c : cases) {
    auto r = decode_settings(json::parse(c.text));
    EXPECT_EQ(r.ok() ? "ok" : r.error(), c.want) << c.text;
    // The second decoder must accept and refuse the same inputs with the same messages, so each
    // row runs through both.
    auto a = decode_settings_arg(json::parse(c.text));
    EXPECT_EQ(a.ok() ? "ok" : a.error(), c.want) << "arg: " << c.text;
  }
}

TEST(DecodeSettings, AbsentKeysKeepDefaults) {
  auto empty = decode_settings(json::object());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, default_settings());

  auto onb = decode_settings(json::parse(R"({"onboarded":false})"));
  ASSERT_TRUE(onb.ok());
  Settings want;
  want.onboarded = false;
  EXPECT_EQ(*onb, want);

  // An empty list that was sent replaces the default list; only an absent key keeps the default.
  // The integer 1 arrives as 1.0, and day 7 is kept as it is.
  auto vol =
      decode_settings(json::parse(R"({"soundVolume":1,"workingDays":[7],"snoozeOptions":[]})"));
  ASSERT_TRUE(vol.ok());
  EXPECT_EQ(vol->soundVolume, 1.0);
  EXPECT_EQ(vol->workingDays, std::vector<uint8_t>{7});
  EXPECT_TRUE(vol->snoozeOptions.empty());

  auto nulls = decode_settings(json::parse(R"({"timerX":null,"pausedUntil":null})"));
  ASSERT_TRUE(nulls.ok());
  EXPECT_FALSE(nulls->timerX);
  EXPECT_FALSE(nulls->pausedUntil);
}

}  // namespace
}  // namespace ivlora

namespace ivlora {
namespace {

// Each row: what the page sends (over the defaults) and the fields it must
// come out as; the other fields pass unchanged.
TEST(SettingsNormalize, FieldsComeIntoTheirSetsAndRanges) {
  // Both members are partial objects: sent is decoded over the defaults, and expected names the
  // fields to check against something other than the untouched baseline.
  struct Case {
    json sent;
    json expected;
  };
  // Numbers are clamped to the nearest bound (focusMinutes 241 becomes 240), while unknown words
  // fall back to a fixed choice, which for usageChoice is "off" and not the default "unset". Lists
  // are sorted, stripped of duplicates and cut to their range, so days 7,3,1,3 become 1,3. An
  // empty day list is allowed, but snooze options with nothing usable left return to the default
  // five. One bad working time resets both ends, and a span across midnight is kept.
  const Case cases[] = {
      {{{"theme", "Dark"}}, {{"theme", "system"}}},
      {{{"theme", "light"}}, {{"theme", "light"}}},
      {{{"notificationPosition", "top"}}, {{"notificationPosition", "top-right"}}},
      {{{"notificationPosition", "bottom-left"}}, {{"notificationPosition", "bottom-left"}}},
      {{{"notificationMonitor", "focused"}}, {{"notificationMonitor", "primary"}}},
      {{{"notificationMonitor", "cursor"}}, {{"notificationMonitor", "cursor"}}},
      {{{"quietStart", "7pm"}, {"quietEnd", "25:00"}},
       {{"quietStart", "22:00"}, {"quietEnd", "22:00"}}},
      {{{"quietStart", "21:30"}, {"quietEnd", ""}},
       {{"quietStart", "21:30"}, {"quietEnd", "22:00"}}},
      {{{"workingStart", "9"}, {"workingEnd", "17:00"}},
       {{"workingStart", "09:00"}, {"workingEnd", "18:00"}}},
      {{{"workingStart", "20:00"}, {"workingEnd", "08:00"}},
       {{"workingStart", "20:00"}, {"workingEnd", "08:00"}}},
      {{{"workingDays", {7, 3, 1, 3}}}, {{"workingDays", {1, 3}}}},
      {{{"workingDays", json::array()}}, {{"workingDays", json::array()}}},
      {{{"snoozeOptions", {60, 5, 5, 0, 300}}}, {{"snoozeOptions", {5, 60}}}},
      {{{"snoozeOptions", {0}}}, {{"snoozeOptions", {5, 10, 15, 30, 60}}}},
      {{{"notificationMarginX", -5}, {"notificationMarginY", 1000}},
       {{"notificationMarginX", 0}, {"notificationMarginY", 400}}},
      {{{"defaultSnooze", 0}}, {{"defaultSnooze", 1}}},
      {{{"defaultSnooze", 500}}, {{"defaultSnooze", 240}}},
      {{{"soundVolume", 1.5}}, {{"soundVolume", 1.0}}},
      {{{"soundVolume", -0.5}}, {{"soundVolume", 0.0}}},
      {{{"usageChoice", "yes"}}, {{"usageChoice", "off"}}},
      {{{"usageChoice", "on"}}, {{"usageChoice", "on"}}},
      {{{"focusMinutes", 0}}, {{"focusMinutes", 1}}},
      {{{"focusMinutes", 241}}, {{"focusMinutes", 240}}},
      {{{"shortBreakMinutes", 200}, {"longBreakMinutes", -1}},
       {{"shortBreakMinutes", 120}, {"longBreakMinutes", 1}}},
      {{{"longBreakEvery", 1}}, {{"longBreakEvery", 2}}},
      {{{"longBreakEvery", 20}}, {{"longBreakEvery", 12}}},
      {{{"timerX", 999}, {"timerY", nullptr}}, {{"timerX", 12.5}, {"timerY", 40.0}}},
      {{{"timerDisplay", "tray"}}, {{"timerDisplay", "widget"}}},
      {{{"timerDisplay", "menubar"}}, {{"timerDisplay", "menubar"}}},
      {{{"gradientId", "Not A Gradient"}, {"pausedUntil", 5}, {"lastLetter", -3}},
       {{"gradientId", "Not A Gradient"}, {"pausedUntil", 5}, {"lastLetter", -3}}},
  };
  // The timer position is taken from the current record, not from what was sent. Values unlike
  // both the defaults and the sent 999 make it clear which source was used.
  Settings current = default_settings();
  current.timerX = 12.5;
  current.timerY = 40.0;
  for (const Case& k : cases) {
    auto in = decode_settings_arg(k.sent);
    ASSERT_TRUE(in.ok()) << k.sent.dump() << ": " << in.error();
    // Comparing the written form covers the whole record, so a row also fails when normalizing
    // touches a field it does not mention.
    const json out = json::parse(write_settings_json(normalize_settings(*in, current)));
    // Builds the full expected record in layers: defaults, then the current timer position that
    // applies to each row, then the row's own fields.
    json expected = json::parse(write_settings_json(default_settings()));
    expected["timerX"] = 12.5;
    expected["timerY"] = 40.0;
    for (const auto& [key, value] : k.expected.items()) expected[key] = value;
    EXPECT_EQ(out, expected) << k.sent.dump();
  }
}

}  // namespace
}  // namespace ivlora
