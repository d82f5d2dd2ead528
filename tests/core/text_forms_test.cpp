// Unicode trimming and lengths, and the small readers and id forms that the
// rest of the program shares.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "db/model.h"
#include "base/text.h"
#include "db/validate.h"

namespace ivlora {
namespace {

// Table-driven tests of the text helpers, the time and date readers, the enum texts and the id
// forms. A table pairs an input with the result it must give, and a loop runs the helper over the
// table, putting the input or its size into the failure message. Non-ASCII input is spelled as raw
// UTF-8 bytes, so that byte counts and character counts can be told apart. The tests share no
// state, so their order does not matter.
struct TrimCase {
  std::string in;
  std::string want;
};

// Only the ends are trimmed, and only by whole code points: a lone \xFF is not part of any white
// space character, so the blanks around it go and the byte itself stays.
TEST(TrimUnicode, RemovesWhiteSpaceSetOnly) {
  const TrimCase cases[] = {
      {"", ""},
      {"   ", ""},
      {"  Water  ", "Water"},
      {"\t\n\v\f\rWater\r\n", "Water"},
      {"\xC2\x85Water\xC2\xA0", "Water"},            // U+0085, U+00A0
      {"\xE1\x9A\x80Water\xE3\x80\x80", "Water"},    // U+1680, U+3000
      {"\xE2\x80\x80\xE2\x80\x8AWater", "Water"},    // U+2000, U+200A
      {"Water\xE2\x80\xA8\xE2\x80\xA9", "Water"},    // U+2028, U+2029
      {"\xE2\x80\xAFWater\xE2\x81\x9F", "Water"},    // U+202F, U+205F
      {"\xE2\x80\x8BWater", "\xE2\x80\x8BWater"},    // U+200B is no white space
      {"Water\xEF\xBB\xBF", "Water\xEF\xBB\xBF"},    // nor is U+FEFF
      {"  two  words ", "two  words"},               // inside is kept
      {" \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},  // accented letters stay whole
      {" \xFF ", "\xFF"},                            // a stray byte stops the trim
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(trim_unicode(c.in)), c.want) << "input: " << c.in;
  }
}

// The count is of code points, not bytes. The sentence with the drop has 24 ASCII characters and
// one four-byte emoji, so it is 28 bytes long but must count as 25.
TEST(Utf8Length, CountsCodePoints) {
  const struct {
    std::string in;
    size_t want;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},          // é
      {"\xE2\x82\xAC", 1},      // €
      {"\xF0\x9F\x92\xA7", 1},  // 💧
      {"Time for a water break! \xF0\x9F\x92\xA7", 25},
      {"\xFF\xFE", 2},  // invalid bytes count one each
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_length(c.in), c.want) << c.in;
}

// The limit is a number of code points, and a limit past the end returns the whole text.
TEST(Utf8Prefix, CutsAtCodePoints) {
  EXPECT_EQ(utf8_prefix("abc", 2), "ab");
  EXPECT_EQ(utf8_prefix("abc", 10), "abc");
  // Two code points here are five bytes: one for the letter and four for the drop. The literal is
  // split before "b" because b is a hex digit and would otherwise be read as part of the \xA7
  // escape.
  EXPECT_EQ(utf8_prefix("a\xF0\x9F\x92\xA7"
                        "b",
                        2),
            "a\xF0\x9F\x92\xA7");
  EXPECT_EQ(utf8_prefix("\xC3\xA9\xC3\xA9\xC3\xA9", 1), "\xC3\xA9");
  EXPECT_EQ(utf8_prefix("abc", 0), "");
}

// The limit is 40 characters, and the ellipsis comes on top of them. So 39 letters and one drop
// (43 bytes) pass unchanged, while a second drop makes 41 characters and is replaced by the
// ellipsis.
TEST(Excerpt, KeepsShortTextsAndCutsLongOnesAtACharacter) {
  const std::string forty(40, 'a');
  const std::string drop = "\xF0\x9F\x92\xA7";  // one character, four bytes
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {"25:00", "25:00"},
      {forty, forty},
      {forty + "b", forty + "…"},
      {std::string(39, 'a') + drop + drop, std::string(39, 'a') + drop + "…"},
      {std::string(39, 'a') + drop, std::string(39, 'a') + drop},
      {std::string(10 << 20, 'x'), std::string(40, 'x') + "…"},
  };
  // The message gives the size, not the text, because one input is ten mebibytes long.
  for (const Case& c : cases) EXPECT_EQ(excerpt(c.text), c.want) << c.text.size();
}

// Hour and minute take one or two digits each, within 0 to 23 and 0 to 59, with nothing else
// between or after them. The input that starts with U+3000 is split into two literals because the
// 1 of "12:00" would otherwise extend the hex escape.
TEST(ParseHhmm, ReadsTimesOfDay) {
  const struct {
    std::string in;
    std::optional<TimeOfDay> want;
  } cases[] = {
      {"07:30", TimeOfDay{7, 30}},
      {"00:00", TimeOfDay{0, 0}},
      {"23:59", TimeOfDay{23, 59}},
      {"7:30", TimeOfDay{7, 30}},      // one-digit hour is accepted
      {"07:5", TimeOfDay{7, 5}},       // and one-digit minute
      {" 07:30\t", TimeOfDay{7, 30}},  // white space at the ends is ignored
      {"\xE3\x80\x80"
       "12:00",
       TimeOfDay{12, 0}},
      {"24:00", std::nullopt},
      {"25:00", std::nullopt},
      {"12:60", std::nullopt},
      {"12:00:00", std::nullopt},
      {"12:00am", std::nullopt},
      {"123:00", std::nullopt},
      {"12:000", std::nullopt},
      {"12 :00", std::nullopt},
      {":30", std::nullopt},
      {"12:", std::nullopt},
      {"-1:00", std::nullopt},
      {"+1:00", std::nullopt},
      {"", std::nullopt},
      {"noon", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_hhmm(c.in);
    // ASSERT rather than EXPECT: when only one side holds a value, the test must stop here, or the
    // comparison below would dereference an empty want.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << "input: '" << c.in << "'";
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.in;
    }
  }
  // 7 * 60 + 30 = 450 minutes since midnight.
  EXPECT_EQ(TimeOfDay({7, 30}).minutes(), 450);
}

// The text must have the right shape and also name a day that exists: 29 February reads for 2024,
// a leap year, and fails for 2025. Unlike parse_hhmm, blanks at the ends are refused.
TEST(ParseYmd, ReadsRealDatesOnly) {
  using namespace std::chrono;
  const struct {
    std::string in;
    std::optional<year_month_day> want;
  } cases[] = {
      {"2026-11-20", 2026y / 11 / 20},
      {"2026-1-5", 2026y / 1 / 5},  // month and day may drop the leading zero
      {"2024-02-29", 2024y / 2 / 29},
      {"2026-02-30", std::nullopt},
      {"2025-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-04-31", std::nullopt},
      {"26-11-20", std::nullopt},
      {"2026/11/20", std::nullopt},
      {" 2026-11-20", std::nullopt},  // dates are not trimmed
      {"2026-11-20 ", std::nullopt},
      {"2026-11-200", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_ymd(c.in);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << "input: '" << c.in << "'";
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.in;
    }
  }
}

// The numbers 0 to 3 cover the same range that StoredEnumTexts casts to RecurrenceType. Matching
// is exact, with no case folding and no trimming.
TEST(ParseRecurrenceType, KnowsTheFourKinds) {
  EXPECT_EQ(parse_recurrence_type("once"), 0);
  EXPECT_EQ(parse_recurrence_type("daily"), 1);
  EXPECT_EQ(parse_recurrence_type("weekly"), 2);
  EXPECT_EQ(parse_recurrence_type("interval"), 3);
  for (const char* bad : {"Once", "DAILY", " weekly", "monthly", ""}) {
    EXPECT_EQ(parse_recurrence_type(bad), std::nullopt) << bad;
  }
}

// Every stored value's text reads back as that value, no two share a text,
// and only the exact text reads.
TEST(StoredEnumTexts, ReadBackExactly) {
  std::set<std::string_view> seen;
  // The upper bound is written by hand, so a status added after value 6 is tested only once this
  // bound is raised.
  for (int i = 0; i <= 6; ++i) {
    const auto s = static_cast<HistoryStatus>(i);
    EXPECT_EQ(history_status_from_text(history_status_text(s)), s) << i;
    // insert() reports false in second when the text is already in the set, which is how two
    // values sharing a text show up.
    EXPECT_TRUE(seen.insert(history_status_text(s)).second) << history_status_text(s);
  }
  // Texts have to be unique within one enum, not across both, so the set starts afresh.
  seen.clear();
  for (int i = 0; i <= 3; ++i) {
    const auto r = static_cast<RecurrenceType>(i);
    EXPECT_EQ(recurrence_type_from_text(recurrence_type_text(r)), r) << i;
    EXPECT_TRUE(seen.insert(recurrence_type_text(r)).second) << recurrence_type_text(r);
  }
  // The round trip above would still pass if a text were changed in both directions at once. These
  // literals pin two of the texts themselves.
  EXPECT_EQ(history_status_text(HistoryStatus::Suppressed), "suppressed");
  EXPECT_EQ(recurrence_type_text(RecurrenceType::Interval), "interval");
  for (const char* bad : {"Done", "done ", "", "ONCE", "monthly"}) {
    EXPECT_EQ(history_status_from_text(bad), std::nullopt) << bad;
    EXPECT_EQ(recurrence_type_from_text(bad), std::nullopt) << bad;
  }
}

// The three forms differ at the edges. Gradient and slug need 1 to 40 characters, while the icon
// form takes both the empty text and 41 letters. Saving a reminder refuses both of those as icons,
// as SentencesInOrder shows, so is_icon_id alone does not decide what can be stored.
TEST(IdForms, GradientIconAndSlug) {
  const std::string forty(40, 'a');
  const std::string forty_one(41, 'a');
  const struct {
    std::string in;
    bool gradient, icon, slug;
  } cases[] = {
      {"cosmic-blue", true, true, true},
      {"person-standing", true, true, true},
      {"-", true, true, true},
      {"", false, true, false},  // the icon form alone lets the empty text pass
      {forty, true, true, true},
      {forty_one, false, true, false},
      {"Cosmic", false, false, false},
      {"icon2", false, false, true},  // digits: only a slug
      {"a_b", false, false, false},
      {"a b", false, false, false},
      {"\xC3\xA9", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_gradient_id(c.in), c.gradient) << c.in;
    EXPECT_EQ(is_icon_id(c.in), c.icon) << c.in;
    EXPECT_EQ(is_slug(c.in), c.slug) << c.in;
  }
}

}  // namespace
}  // namespace ivlora
