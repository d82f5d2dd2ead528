#include "shell/gtk/message_json.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace ivlora::shell::gtk {
namespace {

using nlohmann::json;

json parse_text(const std::string& text) {
  std::istringstream in(text);
  return parse_json_moving(in);
}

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
  json read(const char* expr, std::size_t piece, std::size_t* bytes = nullptr) {
    JSCValue* v = jsc_context_evaluate(ctx_, expr, -1);
    json j = parse_script_string(v, piece, bytes);
    g_object_unref(v);
    return j;
  }

  JSCContext* ctx_ = nullptr;
};

// Pieces of any size give the whole text: a character of two UTF-16 units
// is never cut in two, and every piece boundary lands somewhere else.
TEST_F(ScriptString, PiecesJoinIntoTheWholeText) {
  const char* expr =
      "JSON.stringify({cmd: 'import_data', args: {json: 'ab\\u00e9\\ud83d\\ude00c\\ud83c\\udf75'.repeat(40),"
      " n: [1, 2.5, null, true]}})";
  JSCValue* v = jsc_context_evaluate(ctx_, expr, -1);
  char* whole = jsc_value_to_string(v);
  const json want = json::parse(whole);
  const std::size_t want_bytes = std::char_traits<char>::length(whole);
  g_free(whole);
  g_object_unref(v);
  for (std::size_t piece : {1u, 2u, 3u, 5u, 7u, 64u, 1000u, 1u << 20}) {
    SCOPED_TRACE(piece);
    std::size_t bytes = 0;
    const json got = read(expr, piece, &bytes);
    EXPECT_EQ(got, want);
    EXPECT_EQ(bytes, want_bytes);
  }
}

TEST_F(ScriptString, MalformedTextIsDiscarded) {
  for (const char* expr : {"''", "'{\"cmd\":'", "'{\"cmd\":\"x\\u0000\"}'", "'{\"a\":1} {}'"}) {
    SCOPED_TRACE(expr);
    EXPECT_TRUE(read(expr, 3).is_discarded());
  }
  EXPECT_EQ(read("'{\"cmd\":\"x\"}'", 3), json({{"cmd", "x"}}));
}

}  // namespace
}  // namespace ivlora::shell::gtk
