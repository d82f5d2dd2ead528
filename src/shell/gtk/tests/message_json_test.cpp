#include "shell/gtk/message_json.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace ivlora::shell::gtk {
namespace {

using nlohmann::json;

json parse_text(const std::string& text) { return parse_json_moving(text); }

// Read as the library's own parser reads it: same value, same failures.
TEST(MessageJson, ReadsAsTheLibraryParserDoes) {
  const char* cases[] = {
      R"({"cmd":"save_reminder","args":{"input":{"title":"Tea","times":["09:00","14:30"],"n":null}}})",
      R"({"a":1,"a":2,"b":[1,-2,3.5,1e400,18446744073709551615,true,false,null,[],{}]})",
      R"("é \u00e9 \ud83d\ude00 \n \" \\")",
      R"([[[[["deep"]]]],{"x":{"y":{"z":[{}]}}}])",
      R"(  42  )",
      R"({"cmd":"x",})",
      R"({"cmd":"x"} trailing)",
      R"({"cmd":)",
      "",
      "[1,2",
      "\"\xff\"",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const json want = json::parse(text, nullptr, false);
    const json got = parse_text(text);
    ASSERT_EQ(got.is_discarded(), want.is_discarded());
    if (!want.is_discarded()) {
      EXPECT_EQ(got.dump(), want.dump());
    }
  }
}

class ScriptString : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = jsc_context_new(); }
  void TearDown() override { g_object_unref(ctx_); }

  // The value of the script expression `expr` as the handler would read it.
  json read(const char* expr, std::size_t* bytes = nullptr) {
    JSCValue* v = jsc_context_evaluate(ctx_, expr, -1);
    json j = parse_script_string(v, bytes);
    g_object_unref(v);
    return j;
  }

  JSCContext* ctx_ = nullptr;
};

// Characters beyond ASCII, of one and of two UTF-16 units, come through.
TEST_F(ScriptString, ReadsTheWholeText) {
  const char* expr =
      "JSON.stringify({cmd: 'import_data', args: {json: 'ab\\u00e9\\ud83d\\ude00c\\ud83c\\udf75'.repeat(40),"
      " n: [1, 2.5, null, true]}})";
  JSCValue* v = jsc_context_evaluate(ctx_, expr, -1);
  char* whole = jsc_value_to_string(v);
  const json want = json::parse(whole);
  const std::size_t want_bytes = std::char_traits<char>::length(whole);
  g_free(whole);
  g_object_unref(v);
  std::size_t bytes = 0;
  EXPECT_EQ(read(expr, &bytes), want);
  EXPECT_EQ(bytes, want_bytes);
  EXPECT_EQ(want["args"]["json"].get<std::string>().size(), std::size_t{40 * 13});
}

TEST_F(ScriptString, MalformedTextIsDiscarded) {
  for (const char* expr : {"''", "'{\"cmd\":'", "'{\"cmd\":\"x\\u0000\"}'", "'{\"a\":1} {}'"}) {
    SCOPED_TRACE(expr);
    EXPECT_TRUE(read(expr).is_discarded());
  }
  EXPECT_EQ(read("'{\"cmd\":\"x\"}'"), json({{"cmd", "x"}}));
}

// A long argument comes in parts ahead of its command, which names it; any
// other shape is refused, and a page that sends a text afresh under an id
// it had left half sent gets only the new text.
TEST_F(ScriptString, LongArgumentsArriveInParts) {
  PendingTexts pending;
  auto message = [&](const char* expr) {
    JSCValue* v = jsc_context_evaluate(ctx_, expr, -1);
    std::size_t bytes = 0;
    json j = take_text_part(v, pending) ? json("part") : read_command_message(v, pending, &bytes);
    g_object_unref(v);
    return std::make_pair(j, bytes);
  };
  EXPECT_EQ(message("[7, 0, 'stale']").first, "part");
  EXPECT_EQ(message("[7, 0, 'ab\\u00e9']").first, "part");
  EXPECT_EQ(message("[7, 3, '\\ud83d\\ude00c']").first, "part");
  EXPECT_EQ(message("[8, 0, 'x'.repeat(10)]").first, "part");
  const auto [cmd, bytes] =
      message("['{\"cmd\":\"import_data\",\"args\":{\"n\":1}}', ['json', 7], ['other', 8]]");
  EXPECT_EQ(cmd, json::parse(R"({"cmd":"import_data","args":{"n":1,"json":"ab\u00e9\ud83d\ude00c","other":"xxxxxxxxxx"}})"));
  EXPECT_EQ(bytes, std::size_t{36 + 9 + 10});
  EXPECT_TRUE(pending.empty());

  EXPECT_EQ(message("[9, 0, 'y']").first, "part");
  EXPECT_EQ(message("['{\"cmd\":\"x\"}', ['json', 9]]").first,
            json::parse(R"({"cmd":"x","args":{"json":"y"}})"));
  for (const char* bad : {"['{\"cmd\":\"x\"}', ['json', 9]]", "['{\"cmd\":\"x\"}', ['json']]",
                          "['{\"cmd\":\"x\",\"args\":[]}', ['json', 8]]", "[]", "[1, 2]",
                          "({cmd: 'x'})", "42"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(message(bad).first.is_discarded());
  }
}

// However a reply is cut, the page joins it back into the very text: no cut
// falls inside a character's bytes.
TEST_F(ScriptString, ReplyPiecesJoinIntoTheText) {
  std::string text = R"({"title":"Tea )";
  for (int i = 0; i < 30; ++i) text += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8d\xb5x";
  text += R"("})";
  for (std::size_t piece : {1u, 4u, 5u, 7u, 64u, 100000u}) {
    SCOPED_TRACE(piece);
    JSCValue* v = reply_value(ctx_, text, piece);
    jsc_context_set_value(ctx_, "reply", v);
    EXPECT_EQ(jsc_value_is_array(v), text.size() > std::max<std::size_t>(piece, 4));
    g_object_unref(v);
    JSCValue* joined =
        jsc_context_evaluate(ctx_, "Array.isArray(reply) ? reply.join('') : reply", -1);
    char* got = jsc_value_to_string(joined);
    EXPECT_EQ(std::string(got), text);
    g_free(got);
    g_object_unref(joined);
  }
}

}  // namespace
}  // namespace ivlora::shell::gtk
