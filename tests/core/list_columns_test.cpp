// The reminder row reader's two JSON list columns: the direct reader of the
// compact form must answer exactly what the full JSON parser answers, for
// the store's own output and for anything else a file or a hand edit left.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/store.h"

namespace ivlora {
namespace {

using store_detail::parse_day_list;
using store_detail::parse_day_list_json;
using store_detail::parse_time_list;
using store_detail::parse_time_list_json;

void expect_same(const std::string& text) {
  EXPECT_EQ(parse_time_list(text), parse_time_list_json(text)) << "times: " << text;
  EXPECT_EQ(parse_day_list(text), parse_day_list_json(text)) << "days: " << text;
}

TEST(ListColumnsTest, KnownForms) {
  const struct {
    std::string text;
    std::vector<std::string> times;
    std::vector<uint8_t> days;
  } cases[] = {
      {"[]", {}, {}},
      {R"(["08:00","20:30"])", {"08:00", "20:30"}, {}},
      {R"([""])", {""}, {}},
      {R"(["a]b","c,d"])", {"a]b", "c,d"}, {}},
      {R"([ "08:00" , "09:00" ])", {"08:00", "09:00"}, {}},  // blanks: the full parser
      {R"(["\u0030\"\\"])", {"0\"\\"}, {}},                  // escapes
      {"[\"caf\xc3\xa9\"]", {"caf\xc3\xa9"}, {}},            // non-ASCII
      {"[0,6]", {}, {0, 6}},
      {"[0]", {}, {0}},
      {"[255,7,1]", {}, {255, 7, 1}},
      {"[ 1 ,2 ]", {}, {1, 2}},
      {"[-0]", {}, {0}},  // JSON's minus zero is the integer 0
      {"[256]", {}, {}},
      {"[1,300]", {}, {}},  // one bad day empties the whole list
      {"[2555]", {}, {}},
      {"[1,-1]", {}, {}},
      {"[1.0]", {}, {}},
      {"[1e2]", {}, {}},
      {"[01]", {}, {}},  // not JSON
      {"[00]", {}, {}},
      {"[1,]", {}, {}},
      {"[,1]", {}, {}},
      {"[1,,2]", {}, {}},
      {R"(["a",])", {}, {}},
      {R"(["a""b"])", {}, {}},
      {R"(["a",1])", {}, {}},
      {R"([1,"a"])", {}, {}},
      {"[\"a\tb\"]", {}, {}},  // a raw control character is not JSON
      {"[true]", {}, {}},
      {"[null]", {}, {}},
      {"[[1]]", {}, {}},
      {"[", {}, {}},
      {"]", {}, {}},
      {"[\"]", {}, {}},
      {"", {}, {}},
      {"not json", {}, {}},
      {"{\"a\":1}", {}, {}},
      {"\"x\"", {}, {}},
      {"7", {}, {}},
      {"[1]x", {}, {}},
      {"[1] ", {}, {1}},
      {" [1]", {}, {1}},
      {std::string("[1]\0", 4), {}, {1}},  // the parser stops at a NUL byte
      {std::string("[\"a\0\"]", 6), {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_time_list(c.text), c.times) << c.text;
    EXPECT_EQ(parse_day_list(c.text), c.days) << c.text;
    expect_same(c.text);
  }
}

// Random texts built from the characters that matter to either reader, and
// random lists in the store's own compact form with small changes.
TEST(ListColumnsTest, AgreesWithTheFullParserOnRandomText) {
  std::mt19937 rng(20260617);
  const std::string alphabet = "[]\",\\0123456789 -.eEu:a\t\x01\xc3\xa9";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> len(0, 14);
  for (int n = 0; n < 50000; ++n) {
    std::string s = n % 2 == 0 ? "[" : "";
    for (int k = len(rng); k > 0; --k) s += alphabet[pick(rng)];
    if (n % 3 != 0) s += "]";
    expect_same(s);
    if (::testing::Test::HasFailure()) return;
  }

  std::uniform_int_distribution<int> day(0, 300);
  std::uniform_int_distribution<int> count(0, 5);
  std::uniform_int_distribution<int> minute(0, 24 * 60);
  for (int n = 0; n < 20000; ++n) {
    std::string days = "[";
    std::string times = "[";
    for (int k = count(rng); k > 0; --k) {
      if (days.size() > 1) days += ',';
      if (times.size() > 1) times += ',';
      days += std::to_string(day(rng));
      const int m = minute(rng);
      char buf[16];
      std::snprintf(buf, sizeof buf, "\"%02d:%02d\"", m / 60, m % 60);
      times += buf;
    }
    days += ']';
    times += ']';
    // Now and then one character changed, dropped or doubled.
    for (std::string* s : {&days, &times}) {
      if (n % 4 == 1 && s->size() > 2) {
        std::uniform_int_distribution<size_t> at(0, s->size() - 1);
        const size_t i = at(rng);
        switch (n % 3) {
          case 0:
            (*s)[i] = alphabet[pick(rng)];
            break;
          case 1:
            s->erase(i, 1);
            break;
          default:
            s->insert(i, 1, (*s)[i]);
            break;
        }
      }
      expect_same(*s);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace ivlora
