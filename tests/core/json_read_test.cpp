// The checked accessors behind every record reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "db/json_read.h"
#include "db/json_write.h"

namespace ivlora {
namespace {

using nlohmann::json;

// Checks typed reading of JSON values, then a writer that appends JSON straight to a string. The
// reading tests are mostly tables: each text is parsed, given to one accessor, and the value or
// failure is turned into a string by show() for comparison. The record tests do the same with a
// small struct and its field table. The writing tests use the JSON library as the reference,
// building the same value there and requiring identical text.
struct Case {
  std::string text;  // parsed with the ordinary JSON reader
  std::string want;  // the value printed, or "ERR:" + the failure text
};

// Picks the printed form by type at compile time. Strings come out without quotes, while the
// remaining types go through the library, so the double 1 shows as 1.0 and can be told from an
// integer.
template <class T>
std::string show(const Result<T>& r) {
  if (!r.ok()) return "ERR:" + r.error();
  if constexpr (std::is_same_v<T, uint8_t>) {
    return std::to_string(static_cast<int>(r.value()));
  } else if constexpr (std::is_same_v<T, bool>) {
    return r.value() ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return r.value();
  } else {
    return json(r.value()).dump();
  }
}

// The literal's form decides, not its value: 25.0 and 1e2 are whole numbers but are refused as
// floating point. One above the largest i64 still parses as an unsigned integer and is a range
// fault. Two to the power of 64 fits no integer type, so the parser makes it a double and the
// fault becomes one of type.
TEST(JsonGetI64, TakesOnlyIntegersInRange) {
  const Case cases[] = {
      {"7", "7"},
      {"-7", "-7"},
      {"0", "0"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "ERR:invalid value: integer 9223372036854775808, expected i64"},
      {"18446744073709551616",
       "ERR:invalid type: floating point 1.8446744073709552e+19, expected i64"},
      {"15.5", "ERR:invalid type: floating point 15.5, expected i64"},
      {"25.0", "ERR:invalid type: floating point 25.0, expected i64"},
      {"1e2", "ERR:invalid type: floating point 100.0, expected i64"},
      {"\"7\"", "ERR:invalid type: string \"7\", expected i64"},
      {"true", "ERR:invalid type: boolean true, expected i64"},
      {"null", "ERR:invalid type: null, expected i64"},
      {"[1]", "ERR:invalid type: sequence, expected i64"},
      {"{}", "ERR:invalid type: map, expected i64"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(json_get_i64(json::parse(c.text))), c.want) << c.text;
}

// Out-of-range numbers are refused instead of being cut to eight bits, which would turn 256 into 0
// and -1 into 255.
TEST(JsonGetU8, TakesIntegersZeroTo255) {
  const Case cases[] = {
      {"0", "0"},
      {"6", "6"},
      {"7", "7"},
      {"255", "255"},
      {"256", "ERR:invalid value: integer 256, expected u8"},
      {"-1", "ERR:invalid value: integer -1, expected u8"},
      {"3.0", "ERR:invalid type: floating point 3.0, expected u8"},
      {"\"3\"", "ERR:invalid type: string \"3\", expected u8"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(json_get_u8(json::parse(c.text))), c.want) << c.text;
}

TEST(JsonGetOther, TypesAreExact) {
  // The one widening allowed here: an integer is accepted where a double is wanted. The other
  // direction fails, and so do numbers inside strings, 0 as a boolean and null as a string.
  EXPECT_EQ(show(json_get_f64(json::parse("1"))), "1.0");
  EXPECT_EQ(show(json_get_f64(json::parse("0.5"))), "0.5");
  EXPECT_EQ(show(json_get_f64(json::parse("-3"))), "-3.0");
  EXPECT_EQ(show(json_get_f64(json::parse("\"0.5\""))),
            "ERR:invalid type: string \"0.5\", expected f64");
  EXPECT_EQ(show(json_get_bool(json::parse("false"))), "false");
  EXPECT_EQ(show(json_get_bool(json::parse("0"))),
            "ERR:invalid type: integer 0, expected a boolean");
  EXPECT_EQ(show(json_get_string(json::parse("\"x\""))), "x");
  EXPECT_EQ(show(json_get_string(json::parse("null"))),
            "ERR:invalid type: null, expected a string");
  EXPECT_EQ(show(json_get_string(json::parse("5"))),
            "ERR:invalid type: integer 5, expected a string");
}

TEST(JsonGetOptional, NullIsNone) {
  auto i = json_get_opt_i64(json::parse("null"));
  ASSERT_TRUE(i.ok());
  EXPECT_FALSE(i->has_value());
  auto i2 = json_get_opt_i64(json::parse("3"));
  ASSERT_TRUE(i2.ok());
  EXPECT_EQ(*i2, 3);
  // Only null gets the special treatment. Other values pass through the same check as in the plain
  // accessor and fail with the same text.
  EXPECT_EQ(json_get_opt_i64(json::parse("3.5")).error(),
            "invalid type: floating point 3.5, expected i64");
  auto s = json_get_opt_string(json::parse("null"));
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->has_value());
  // An integer is widened to a double here too.
  auto f = json_get_opt_f64(json::parse("812"));
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(*f, 812.0);
}

TEST(JsonGetLists, EveryElementIsChecked) {
  auto days = json_get_u8_list(json::parse("[0, 7, 255]"));
  ASSERT_TRUE(days.ok());
  EXPECT_EQ(*days, (std::vector<uint8_t>{0, 7, 255}));
  // One bad element fails the list as a whole. The message is that of the element and does not
  // give its position.
  EXPECT_EQ(json_get_u8_list(json::parse("[1, 256]")).error(),
            "invalid value: integer 256, expected u8");
  // Null is no empty list: a list that may be absent has to be handled by the caller.
  EXPECT_EQ(json_get_u8_list(json::parse("null")).error(),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(json_get_string_list(json::parse("[\"a\", 1]")).error(),
            "invalid type: integer 1, expected a string");
  EXPECT_EQ(json_get_i64_list(json::parse("[1, 2.5]")).error(),
            "invalid type: floating point 2.5, expected i64");
  auto empty = json_get_i64_list(json::parse("[]"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// The record reader's order of failures: wrong types first (in declaration
// order), then the first missing required field.
struct Pair {
  int64_t a = 0;
  std::string b;
  std::optional<int64_t> c;
};

// The order of this table decides which fault is reported when there are several. The key order in
// the text has no influence.
constexpr FieldSpec<Pair> kPairFields[] = {
    field<&Pair::a>("a", Need::Required),
    field<&Pair::b>("b", Need::Required),
    field<&Pair::c>("c", Need::Optional),
};

TEST(ReadRecord, ReportsTypeFaultsBeforeMissingFields) {
  // The text {"c":"x"} lacks both required fields, yet the wrong type of c is reported. In
  // {"c":1.5,"b":2} both types are wrong, and b is named because it stands before c in the table.
  const Case cases[] = {
      {R"({"a":1,"b":"x"})", "ok"},
      {R"({"b":"x","a":1,"zzz":[1,{}]})", "ok"},  // unknown keys are not examined
      {R"({})", "ERR:missing field `a`"},
      {R"({"b":"x"})", "ERR:missing field `a`"},
      {R"({"a":1})", "ERR:missing field `b`"},
      {R"({"c":"x"})", "ERR:invalid type: string \"x\", expected i64"},
      {R"({"c":1.5,"b":2})", "ERR:invalid type: integer 2, expected a string"},
      {R"({"A":1,"b":"x"})", "ERR:missing field `a`"},  // keys match exactly
      {R"([1,"x"])", "ERR:invalid type: sequence, expected struct Pair"},
      {R"(null)", "ERR:invalid type: null, expected struct Pair"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so values from an earlier one cannot hide a missing field.
    Pair p;
    auto r = read_record<Pair>(json::parse(c.text), p, kPairFields, "struct Pair");
    EXPECT_EQ(r.ok() ? "ok" : "ERR:" + r.error(), c.want) << c.text;
  }
}

TEST(ReadRecord, RepeatedKeyKeepsTheLastValue) {
  Pair p;
  // The parser already keeps the last of the repeated keys, so the record reader sees a single b.
  auto r = read_record<Pair>(json::parse(R"({"a":1,"b":"first","b":"second"})"), p, kPairFields,
                             "struct Pair");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(p.b, "second");
}

}  // namespace
}  // namespace ivlora

namespace ivlora {
namespace {

// The straight writer gives what the JSON library's compact dump gives.
TEST(JsonWrite, MatchesTheLibrarysDump) {
  const std::string texts[] = {"",
                               "plain",
                               "quote \" and backslash \\",
                               "\b\f\n\r\t",
                               std::string("nul \0 and \x01\x1f\x7f", 15),
                               "caf\u00e9 \U0001F33F",
                               "bad \xff byte",
                               "cut \xe2\x82",
                               "/slash"};
  for (const auto& t : texts) {
    std::string out;
    json_write::put_string(out, t);
    EXPECT_EQ(out, nlohmann::json(t).dump(-1, ' ', false,
                                          nlohmann::json::error_handler_t::replace))
        << t;
  }
  // INT64_MIN matters because its positive counterpart does not fit into int64_t, so a writer that
  // negates first would overflow.
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{1773140400}, INT64_MIN, INT64_MAX}) {
    std::string out;
    json_write::put_int(out, v);
    EXPECT_EQ(out, nlohmann::json(v).dump());
  }
  std::string out;
  json_write::put_opt_int(out, std::nullopt);
  json_write::put_opt_string(out, std::nullopt);
  // Both calls append to the same string and add no separator; commas are left to the code that
  // writes objects and lists.
  EXPECT_EQ(out, "nullnull");
}

// Numbers, objects and lists as the reply writers use them, against the
// library's ordered document of the same values.
TEST(JsonWrite, ObjectsMatchTheLibrarysOrderedDump) {
  using ojson = nlohmann::ordered_json;
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and the infinities have no JSON form and the library prints them as null. Negative zero
  // keeps its sign, and 120.0 keeps its fraction so that it still reads as a double.
  for (double v : {0.0, -0.0, 0.8, 0.1, 120.0, 1e20, 1e300, -3.25, 5e-324,
                   std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
    std::string out;
    json_write::put_number(out, v);
    EXPECT_EQ(out, ojson(v).dump()) << v;
  }

  std::string out;
  // Writes into out while the fields are added, so they appear in call order. That is why the
  // reference below is the ordered json type and repeats the same order.
  json_write::Object o(out);
  o.field("id", int64_t{7})
      .field("small", uint8_t{3})
      .field("on", true)
      .field("none", nullptr)
      .field("noText", std::optional<std::string>{})
      .field("text", std::optional<std::string>{"t\"x"})
      .field("at", std::optional<int64_t>{-5})
      .field("volume", std::optional<double>{0.5})
      .field("times", std::vector<std::string>{"08:00", "12:30"})
      .field("days", std::vector<uint8_t>{1, 5})
      .field("empty", std::vector<int64_t>{})
      .field("label", "literal");
  {
    // key() writes the name and returns the string that the value has to be appended to next. The
    // inner object must be closed before the outer one goes on, as both write to the same string.
    json_write::Object inner(o.key("nested"));
    inner.field("a", 1);
    inner.close();
  }
  // The callback writes one element and the array adds the brackets and commas. Adding 10 turns 1
  // and 2 into the 11 and 12 expected below, which shows that the callback's output is used.
  json_write::put_array(o.key("list"), std::vector<int64_t>{1, 2},
                        [](std::string& s, int64_t v) { json_write::put_int(s, v + 10); });
  // Writes the closing brace; before this the string is not a complete document.
  o.close();

  ojson want;
  want["id"] = 7;
  want["small"] = 3;
  want["on"] = true;
  want["none"] = nullptr;
  want["noText"] = nullptr;
  want["text"] = "t\"x";
  want["at"] = -5;
  want["volume"] = 0.5;
  want["times"] = {"08:00", "12:30"};
  want["days"] = {1, 5};
  want["empty"] = ojson::array();
  want["label"] = "literal";
  want["nested"]["a"] = 1;
  want["list"] = {11, 12};
  EXPECT_EQ(out, want.dump());

  std::string empty;
  json_write::Object none(empty);
  // Closing without a field gives a bare pair of braces with no stray comma.
  none.close();
  EXPECT_EQ(empty, "{}");
}

TEST(JsonWrite, SortedObjectHoldsTheSameValuesSortedByKey) {
  // Collects the fields first and hands them over as a json value with take(), so the order of the
  // calls is lost and the keys come out sorted. An empty optional and NaN both print as null, and
  // the bytes print as a list of numbers.
  json_write::SortedObject o;
  o.field("zeta", int64_t{1})
      .field("alpha", std::optional<std::string>{})
      .field("mid", std::numeric_limits<double>::quiet_NaN())
      .field("days", std::vector<uint8_t>{2, 4})
      .field("name", std::string("n"));
  EXPECT_EQ(o.take().dump(), R"({"alpha":null,"days":[2,4],"mid":null,"name":"n","zeta":1})");
}

}  // namespace
}  // namespace ivlora
