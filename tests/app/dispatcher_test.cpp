/*
 * Tests how a named command gets from a page's call to its answer: the name is looked up in a
 * table, arguments are read from JSON, the handler runs, and a recording responder keeps the
 * resolve or reject. The probe tables hold small handlers, registered once with hand-read and once
 * with declared arguments, so that parsing and error texts can be checked and compared. The
 * program's own table is driven through send_real and dispatch_command. Fixture tests must call
 * open first, since it creates st_. The last tests cover the clock, data-change and reply helpers.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/records_json.h"
#include "db/schema.h"
#include "db/seed.h"
#include "db/settings.h"
#include "db/store.h"
#include "lib/hooks.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace fs = std::filesystem;
using namespace ivlora;
using namespace ivlora::commands;
using ivlora::testing::FakeShell;
using ivlora::testing::open_state;
using ivlora::testing::RecordingResponder;
using ivlora::testing::send;
using ivlora::testing::Sent;
using ivlora::testing::TempDir;

namespace {

// Goes through the program's own table, while tests of argument handling pass a probe table to
// send instead. Without args the command gets an empty object, so its required keys count as
// missing.
Sent send_real(AppState* st, std::string command, nlohmann::json args = nlohmann::json::object()) {
  return send(command_table(), st, std::move(command), std::move(args));
}

// A shell whose broadcasts fail, to show that the data-change step goes on.
class FailingEmitShell : public FakeShell {
 public:
  // Every emit fails, so a caller that stopped at the first error would never reach the step after
  // the broadcast.
  Status emit(std::string_view, std::string) override { return make_err("emit refused"); }
};

// Holds one AppState over a real store in a temporary directory. The state works on shell_ and
// clock_ themselves, so a test may change either after open and the next command sees it. st_ is
// declared last and is therefore destroyed first, while the shell, the clock and the directory
// still exist.
class StateFixture : public ::testing::Test {
 protected:
  // The data directory is `dir_suffix` inside the temporary one, when given.
  void open(bool seed, const std::string& dir_suffix = "") {
    data_dir_ = dir_suffix.empty() ? tmp_.path() : tmp_.path() / dir_suffix;
    fs::create_directories(data_dir_);
    auto c = open_store(data_dir_);
    ASSERT_TRUE(c.ok()) << c.error();
    // Without seeding the tables exist but are empty, which is what the tests of empty answers
    // rely on. The seed time is the same instant as clock_ starts at, given here in seconds and
    // there in milliseconds.
    if (seed) {
      ASSERT_TRUE(seed_defaults(c.value(), 1767225600).ok());
    }
    auto s = load_settings(c.value());
    ASSERT_TRUE(s.ok()) << s.error();
    // Store and settings are moved into the state, so seeding and loading have to be finished by
    // now; afterwards both are reached only through st_.
    st_ = std::make_unique<AppState>(data_dir_, std::move(c).value(), std::move(s).value(), shell_,
                                     clock_);
  }

  TempDir tmp_{"disp"};
  fs::path data_dir_;
  FakeShell shell_;
  ManualClock clock_{1767225600000};
  std::unique_ptr<AppState> st_;
};

// A table with commands shaped like the real ones, so that argument
// handling is tested apart from any engine.
struct ProbeTable {
  // The handlers capture this to count their runs, so a probe table must stay where it was
  // constructed; a copy's handlers would still count in the original.
  CommandTable t;
  // Raised only after a handler has read all its arguments. It stays 0 when a read fails, which is
  // how the tests tell a rejected call from one whose body ran.
  int bodies_run = 0;

  ProbeTable() {
    t.add("get_stats", [this](Call& c, AppState&) {
      // A failed read has to reject the call and leave the handler here, before the count below
      // goes up. An absent or null days arrives as an empty optional and becomes 7 in the reply.
      IVL_ARG(c, days, arg_opt_i64(c, "days"));
      ++bodies_run;
      c.resolve(std::to_string(days.value_or(7)));
    });
    t.add("agenda_range", [this](Call& c, AppState&) {
      // The reading order decides which error is reported: with start given as 5 and days as "x",
      // only the complaint about start is sent.
      IVL_ARG(c, start, arg_string(c, "start"));
      IVL_ARG(c, days, arg_i64(c, "days"));
      ++bodies_run;
      // The braces make a JSON array, because the elements are not themselves key and value pairs:
      // start "2026-01-05" and days 3 give ["2026-01-05",3].
      c.resolve(nlohmann::json({start, days}).dump());
    });
    t.add("set_reminder_enabled", [this](Call& c, AppState&) {
      IVL_ARG(c, id, arg_i64(c, "id"));
      IVL_ARG(c, enabled, arg_bool(c, "enabled"));
      ++bodies_run;
      c.resolve(nlohmann::json({id, enabled}).dump());
    });
    t.add("notify_layout", [this](Call& c, AppState&) {
      IVL_ARG(c, height, arg_f64(c, "height"));
      ++bodies_run;
      // The value is a double by now, so a height sent as the integer 120 is written back as
      // 120.0, which shows that it was converted.
      c.resolve(nlohmann::json(height).dump());
    });
    t.add("preview_notification", [this](Call& c, AppState&) {
      IVL_ARG(c, gradient, arg_string(c, "gradientId"));
      IVL_ARG(c, title, arg_opt_string(c, "title"));
      ++bodies_run;
      // An absent title is written as null, so the reply always has two elements and shows whether
      // the optional was empty.
      c.resolve(nlohmann::json({gradient, title ? nlohmann::json(*title) : nullptr}).dump());
    });
    t.add("save_reminder", [this](Call& c, AppState&) {
      IVL_ARG(c, input, arg_reminder_input(c, "input"));
      ++bodies_run;
      c.resolve(nlohmann::json(input.title).dump());
    });
    t.add("save_category", [this](Call& c, AppState&) {
      IVL_ARG(c, input, arg_category_input(c, "input"));
      ++bodies_run;
      c.resolve(nlohmann::json(input.name).dump());
    });
    t.add("update_settings", [this](Call& c, AppState&) {
      IVL_ARG(c, s, arg_settings(c, "settings"));
      ++bodies_run;
      reply_settings(c, s);
    });
    // A plain handler takes no AppState, so it can also run while there is no state yet.
    t.add_plain("quit_app", [this](Call& c) {
      ++bodies_run;
      c.resolve("null");
    });
    t.add("bad_reply", [](Call& c, AppState&) {
      // Text that is not UTF-8 makes the strict JSON writer throw.
      c.resolve(nlohmann::json(std::string("\xFF")).dump());
    });
    t.add("throws_runtime", [](Call&, AppState&) { throw std::runtime_error("disk on fire"); });
    // An int is not a std::exception and has no what() text, so the dispatcher needs a catch for
    // other types as well.
    t.add("throws_other", [](Call&, AppState&) { throw 42; });
    // Replies first and throws afterwards, to check that the late exception does not replace the
    // answer already given.
    t.add("answers_then_throws", [](Call& c, AppState&) {
      c.resolve("1");
      throw std::runtime_error("late");
    });
  }
};

// The same commands with their arguments declared at registration, as the
// program's own are: they must answer exactly as the hand-read ones do.
struct DeclaredProbeTable {
  CommandTable t;
  int bodies_run = 0;

  DeclaredProbeTable() {
    // The descriptors after the handler are read in the order written and passed to the parameters
    // that follow Call and AppState, so both lists must agree in order and type. The handler is
    // entered only when every read has succeeded, so the body needs no IVL_ARG.
    add_command(
        t, "get_stats",
        [this](Call& c, AppState&, std::optional<int64_t> days) {
          ++bodies_run;
          c.resolve(std::to_string(days.value_or(7)));
        },
        arg::opt_i64("days"));
    add_command(
        t, "agenda_range",
        [this](Call& c, AppState&, std::string start, int64_t days) {
          ++bodies_run;
          c.resolve(nlohmann::json({start, days}).dump());
        },
        arg::string("start"), arg::i64("days"));
    add_command(
        t, "set_reminder_enabled",
        [this](Call& c, AppState&, int64_t id, bool enabled) {
          ++bodies_run;
          c.resolve(nlohmann::json({id, enabled}).dump());
        },
        arg::i64("id"), arg::boolean("enabled"));
    add_command(
        t, "notify_layout",
        [this](Call& c, AppState&, double height) {
          ++bodies_run;
          c.resolve(nlohmann::json(height).dump());
        },
        arg::f64("height"));
    add_command(
        t, "preview_notification",
        [this](Call& c, AppState&, std::string gradient, std::optional<std::string> title) {
          ++bodies_run;
          c.resolve(nlohmann::json({gradient, title ? nlohmann::json(*title) : nullptr}).dump());
        },
        arg::string("gradientId"), arg::opt_string("title"));
    // The reader hands over a finished ReminderInput. A record with a missing field is rejected
    // before the handler, with the record reader's own text inside the usual wrapper.
    add_command(
        t, "save_reminder",
        [this](Call& c, AppState&, ReminderInput input) {
          ++bodies_run;
          c.resolve(nlohmann::json(input.title).dump());
        },
        arg::reminder_input("input"));
    add_command(
        t, "save_category",
        [this](Call& c, AppState&, CategoryInput input) {
          ++bodies_run;
          c.resolve(nlohmann::json(input.name).dump());
        },
        arg::category_input("input"));
    add_command(
        t, "update_settings",
        [this](Call& c, AppState&, Settings s) {
          ++bodies_run;
          reply_settings(c, s);
        },
        arg::settings("settings"));
    // Registered with no descriptors, which still counts as declaring its arguments: the list is
    // present but empty, unlike that of a hand-read handler.
    add_plain_command(t, "quit_app", [this](Call& c) {
      ++bodies_run;
      c.resolve("null");
    });
  }
};

using DispatchTest = StateFixture;

}  // namespace

// ---- names ----

TEST(DispatchNames, OnlyExactNamesAreCommands) {
  // Covers both ways to miss: names of 4, 21 and 23 bytes fall outside the accepted lengths, while
  // "bootstrap1" or "Bootstrap" have a valid length and must fail on the comparison itself.
  const char* not_commands[] = {
      "bootstrap ",               // trailing space
      "Bootstrap",                // capital
      "bootstrap1",               // digit appended
      " bootstrap",               // leading space
      "boot",                     // 4 bytes
      "list_reminders_and_more",  // 23 bytes
      "abcdefghijklmnopqrstu",    // 21 bytes
      "",
  };
  for (const char* name : not_commands) {
    const Sent s = send_real(nullptr, name);
    EXPECT_FALSE(s.handled) << '"' << name << '"';
    // An unknown name must leave the responder untouched, because whoever called the dispatcher
    // still has to answer the page.
    EXPECT_EQ(s.r->calls, 0) << '"' << name << '"';
  }
}

// Names may have 5 to 20 bytes. The test registers one at each end and then asks for names one
// byte shorter and one byte longer.
TEST(DispatchNames, LengthBoundsAreInclusive) {
  CommandTable t;
  t.add_plain("abcde", [](Call& c) { c.resolve("5"); });
  t.add_plain("abcdefghijklmnopqrst", [](Call& c) { c.resolve("20"); });
  EXPECT_TRUE(send(t, nullptr, "abcde").handled);
  EXPECT_TRUE(send(t, nullptr, "abcdefghijklmnopqrst").handled);
  EXPECT_FALSE(send(t, nullptr, "abcd").handled);
  EXPECT_FALSE(send(t, nullptr, "abcdefghijklmnopqrstu").handled);
  EXPECT_EQ(t.size(), 2u);
}

TEST(DispatchNames, BadRegistrationsPanic) {
  // In this style the child process runs the test binary afresh up to the death statement instead
  // of going on from a bare fork, which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CommandTable t;
        t.add_plain("abcd", [](Call&) {});
      },
      "command name of 4 bytes");
  // The first registration is valid and only the second panics, so the message must come from the
  // duplicate check and not from the length check.
  EXPECT_DEATH(
      {
        CommandTable t;
        t.add_plain("abcde", [](Call&) {});
        t.add_plain("abcde", [](Call&) {});
      },
      "command registered twice");
}

// A command that needs state is still recognised before setup: it counts as handled and is
// rejected with a text naming the missing parameter and the command, rather than running on a null
// pointer.
TEST(DispatchNames, StateCommandBeforeSetupIsRejected) {
  const Sent s = send_real(nullptr, "bootstrap");
  EXPECT_TRUE(s.handled);
  ASSERT_TRUE(s.r->rejected.has_value());
  EXPECT_NE(s.r->rejected->find("`st`"), std::string::npos);
  EXPECT_NE(s.r->rejected->find("bootstrap"), std::string::npos);

  // A command without the state parameter still runs.
  ProbeTable p;
  const Sent q = send(p.t, nullptr, "quit_app");
  EXPECT_EQ(q.r->resolved, "null");
  EXPECT_EQ(p.bodies_run, 1);
}

// ---- arguments ----

TEST_F(DispatchTest, ArgumentsResolveOrReject) {
  // The probe handlers never use the store, but they are registered as state commands and would be
  // rejected without an AppState.
  open(false);
  // One of the two texts is set when the exact answer matters. With both empty the call must still
  // be rejected with the usual prefix, but the rest of the wording is left open.
  struct Case {
    const char* command;
    nlohmann::json args;
    std::optional<std::string> resolved;
    std::optional<std::string> rejected;
  };
  using nlohmann::json;
  // Three integer cases fix no text: 1e2 and 7.0 are whole numbers but parse as floating point,
  // and 9223372036854775808 is one more than the largest int64_t. All three must be refused, not
  // rounded or wrapped.
  const Case cases[] = {
      // Optional integer: missing and null take the default.
      {"get_stats", json::object(), "7", {}},
      {"get_stats", {{"days", nullptr}}, "7", {}},
      {"get_stats", {{"days", 30}}, "30", {}},
      {"get_stats", {{"days", -3}}, "-3", {}},
      {"get_stats",
       {{"days", "7"}},
       {},
       "invalid args `days` for command `get_stats`: invalid type: string \"7\", expected i64"},
      {"get_stats",
       {{"days", 15.5}},
       {},
       "invalid args `days` for command `get_stats`: invalid type: floating point 15.5, expected "
       "i64"},
      {"get_stats", json::parse(R"({"days":1e2})"), {}, std::nullopt},
      {"get_stats", json::parse(R"({"days":7.0})"), {}, std::nullopt},
      {"get_stats", json::parse(R"({"days":9223372036854775808})"), {}, std::nullopt},
      // Required arguments are read in order; the first failure is reported.
      {"agenda_range",
       {{"start", "2026-01-05"}},
       {},
       "invalid args `days` for command `agenda_range`: command agenda_range missing required key "
       "days"},
      {"agenda_range",
       json::object(),
       {},
       "invalid args `start` for command `agenda_range`: command agenda_range missing required "
       "key start"},
      {"agenda_range",
       {{"start", 5}, {"days", "x"}},
       {},
       "invalid args `start` for command `agenda_range`: invalid type: integer 5, expected a "
       "string"},
      {"agenda_range", {{"start", "2026-01-05"}, {"days", 3}}, R"(["2026-01-05",3])", {}},
      // A required argument given null is a mismatch, not a missing key.
      {"set_reminder_enabled",
       {{"id", 4}, {"enabled", nullptr}},
       {},
       "invalid args `enabled` for command `set_reminder_enabled`: invalid type: null, expected "
       "a boolean"},
      {"set_reminder_enabled", {{"id", 4}, {"enabled", true}, {"extra", 1}}, "[4,true]", {}},
      // Numbers: integers pass as numbers too.
      {"notify_layout", {{"height", 120}}, "120.0", {}},
      {"notify_layout", {{"height", 80.5}}, "80.5", {}},
      // Optional string.
      {"preview_notification", {{"gradientId", "lilac"}}, R"(["lilac",null])", {}},
      {"preview_notification", {{"gradientId", "lilac"}, {"title", "Hi"}}, R"(["lilac","Hi"])", {}},
      {"preview_notification",
       {{"gradientId", "lilac"}, {"title", 3}},
       {},
       "invalid args `title` for command `preview_notification`: invalid type: integer 3, "
       "expected a string"},
      // Records: the reader's own text, wrapped.
      {"save_reminder",
       {{"input", {{"description", "x"}}}},
       {},
       "invalid args `input` for command `save_reminder`: missing field `title`"},
      {"save_reminder",
       json::object(),
       {},
       "invalid args `input` for command `save_reminder`: command save_reminder missing required "
       "key input"},
      {"save_reminder",
       {{"input", {{"title", "Water"}, {"recurrenceType", "daily"}}}},
       R"("Water")",
       {}},
      {"save_category",
       {{"input", {{"name", "N"}, {"gradientId", "lilac"}}}},
       {},
       "invalid args `input` for command `save_category`: missing field `icon`"},
  };
  for (const auto& c : cases) {
    // A new table for each case starts bodies_run at 0, so the counts below belong to this call
    // alone.
    ProbeTable p;
    const Sent s = send(p.t, st_.get(), c.command, c.args);
    const std::string label = std::string(c.command) + " " + c.args.dump();
    ASSERT_TRUE(s.handled) << label;
    EXPECT_EQ(s.r->calls, 1) << label;
    if (c.resolved) {
      EXPECT_EQ(s.r->resolved, c.resolved) << label;
      EXPECT_EQ(p.bodies_run, 1) << label;
    } else {
      ASSERT_TRUE(s.r->rejected.has_value()) << label << " resolved " << s.r->resolved.value_or("");
      if (c.rejected) {
        EXPECT_EQ(*s.r->rejected, *c.rejected) << label;
      }
      // rfind with start position 0 can match only at the very beginning, so this is a prefix
      // check; it also covers the cases without a fixed text.
      EXPECT_EQ(s.r->rejected->rfind("invalid args `", 0), 0u) << label;
      EXPECT_EQ(p.bodies_run, 0) << label;
    }
  }
}

// Sends each call to both tables and compares the outcomes, so no expected text is repeated here.
// A changed message in the shared readers passes this test and shows up in
// ArgumentsResolveOrReject instead.
TEST_F(DispatchTest, DeclaredArgumentsAnswerAsHandReadOnes) {
  open(false);
  using nlohmann::json;
  // Besides calls known from the test above, this has an args value that is an array instead of an
  // object, a boolean for a number, a complete category and the settings record.
  const std::pair<const char*, json> calls[] = {
      {"get_stats", json::object()},
      {"get_stats", {{"days", nullptr}}},
      {"get_stats", {{"days", 30}}},
      {"get_stats", {{"days", "7"}}},
      {"get_stats", {{"days", 15.5}}},
      {"get_stats", json::parse(R"({"days":9223372036854775808})")},
      {"get_stats", json::array()},
      {"agenda_range", {{"start", "2026-01-05"}}},
      {"agenda_range", json::object()},
      {"agenda_range", {{"start", 5}, {"days", "x"}}},
      {"agenda_range", {{"start", "2026-01-05"}, {"days", 3}}},
      {"set_reminder_enabled", {{"id", 4}, {"enabled", nullptr}}},
      {"set_reminder_enabled", {{"id", 4}, {"enabled", true}, {"extra", 1}}},
      {"notify_layout", {{"height", 120}}},
      {"notify_layout", {{"height", 80.5}}},
      {"notify_layout", {{"height", true}}},
      {"preview_notification", {{"gradientId", "lilac"}}},
      {"preview_notification", {{"gradientId", "lilac"}, {"title", "Hi"}}},
      {"preview_notification", {{"gradientId", "lilac"}, {"title", 3}}},
      {"save_reminder", {{"input", {{"description", "x"}}}}},
      {"save_reminder", json::object()},
      {"save_reminder", {{"input", {{"title", "Water"}, {"recurrenceType", "daily"}}}}},
      {"save_category", {{"input", {{"name", "N"}, {"gradientId", "lilac"}}}}},
      {"save_category", {{"input", {{"name", "N"}, {"icon", "leaf"}, {"gradientId", "lilac"}}}}},
      {"update_settings", {{"settings", {{"theme", "dark"}}}}},
      {"update_settings", {{"settings", 3}}},
      {"quit_app", json::object()},
  };
  for (const auto& [command, args] : calls) {
    const std::string label = std::string(command) + " " + args.dump();
    ProbeTable hand;
    DeclaredProbeTable declared;
    const Sent a = send(hand.t, st_.get(), command, args);
    const Sent b = send(declared.t, st_.get(), command, args);
    ASSERT_TRUE(b.handled) << label;
    EXPECT_EQ(b.r->calls, 1) << label;
    EXPECT_EQ(b.r->resolved, a.r->resolved) << label;
    EXPECT_EQ(b.r->rejected, a.r->rejected) << label;
    // Equal counts also show that both styles reject before the body runs, not merely with the
    // same text.
    EXPECT_EQ(declared.bodies_run, hand.bodies_run) << label;
  }
}

TEST(DispatchNames, DeclaredArgumentsAreListedInReadingOrder) {
  DeclaredProbeTable declared;
  // Writes each declared argument as key:type, with a question mark when it is optional, so an
  // optional title becomes "title:string?".
  auto keys = [&](std::string_view command) {
    const auto* e = declared.t.find(command);
    std::vector<std::string> out;
    // An unknown command and one without declarations both give an empty list here. That is why
    // quit_app gets two further checks below: that it is found, and that its list is present.
    if (e == nullptr || !e->args) return out;
    for (const auto& a : *e->args) {
      out.push_back(std::string(a.key) + ":" + std::string(a.type) + (a.required ? "" : "?"));
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(keys("agenda_range"), (V{"start:string", "days:integer"}));
  EXPECT_EQ(keys("preview_notification"), (V{"gradientId:string", "title:string?"}));
  EXPECT_EQ(keys("get_stats"), (V{"days:integer?"}));
  EXPECT_EQ(keys("save_reminder"), (V{"input:ReminderInput"}));
  EXPECT_EQ(keys("quit_app"), V{});
  ASSERT_NE(declared.t.find("quit_app"), nullptr);
  EXPECT_TRUE(declared.t.find("quit_app")->args.has_value());
  // A handler that reads its own arguments declares none.
  ProbeTable hand;
  EXPECT_FALSE(hand.t.find("agenda_range")->args.has_value());
}

// The page may send only some of the settings. With just theme given, the other fields must come
// out at their defaults, so the reply equals default_settings() with one field changed.
TEST_F(DispatchTest, SettingsArgumentAndReply) {
  open(false);
  ProbeTable p;
  const Sent s = send(p.t, st_.get(), "update_settings", {{"settings", {{"theme", "dark"}}}});
  ASSERT_TRUE(s.r->resolved.has_value()) << s.r->rejected.value_or("");
  Settings want = default_settings();
  want.theme = "dark";
  EXPECT_EQ(*s.r->resolved, write_settings_json(want));

  const Sent bad = send(p.t, st_.get(), "update_settings", {{"settings", 3}});
  ASSERT_TRUE(bad.r->rejected.has_value());
  // Only the wrapper is compared; the text after it belongs to the settings reader.
  EXPECT_EQ(bad.r->rejected->rfind("invalid args `settings` for command `update_settings`: ", 0),
            0u);
}

// dump() throws while the argument of resolve is still being built, so no reply has been given yet
// and the exception can become the rejection.
TEST_F(DispatchTest, JsonWriterFailureBecomesTheRejection) {
  open(false);
  ProbeTable p;
  const Sent s = send(p.t, st_.get(), "bad_reply");
  ASSERT_TRUE(s.handled);
  ASSERT_TRUE(s.r->rejected.has_value());
  EXPECT_NE(s.r->rejected->find("UTF-8"), std::string::npos) << *s.r->rejected;
}

TEST_F(DispatchTest, HandlerExceptionsBecomeRejectionsNotCrashes) {
  // Handlers run inside the shell's message callback; an exception leaving
  // them would unwind through the toolkit's C frames and end the program.
  open(false);
  ProbeTable p;
  const Sent a = send(p.t, st_.get(), "throws_runtime");
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.r->calls, 1);
  EXPECT_EQ(a.r->rejected, "disk on fire");

  const Sent b = send(p.t, st_.get(), "throws_other");
  EXPECT_TRUE(b.handled);
  EXPECT_EQ(b.r->calls, 1);
  ASSERT_TRUE(b.r->rejected.has_value());
  // A thrown int carries no message, so the test asks only that the page gets some text.
  EXPECT_FALSE(b.r->rejected->empty());

  // A reply already given stands; the page sees one answer only.
  const Sent c = send(p.t, st_.get(), "answers_then_throws");
  EXPECT_TRUE(c.handled);
  EXPECT_EQ(c.r->resolved, "1");
}

// ---- bootstrap and list_reminders ----

TEST_F(DispatchTest, BootstrapWithoutCategories) {
  open(false);
  const Sent s = send_real(st_.get(), "bootstrap");
  ASSERT_TRUE(s.r->resolved.has_value()) << s.r->rejected.value_or("");
  // Built as text and not as a JSON value, so the comparison also fixes the key order and spacing.
  // The directory goes through dump() to get its quotes and escapes.
  const std::string want = "{\"settings\":" + write_settings_json(default_settings()) +
                           ",\"categories\":[],\"platform\":\"linux\",\"version\":\"1.1.0\","
                           "\"dataDir\":" +
                           nlohmann::json(data_dir_.string()).dump() + ",\"placesWindows\":true}";
  EXPECT_EQ(*s.r->resolved, want);
}

TEST_F(DispatchTest, BootstrapSaysWhenTheDesktopPlacesTheWindows) {
  open(false);
  // Changed after the state was built, so bootstrap has to ask the shell at the time of the call.
  shell_.places = false;
  const Sent s = send_real(st_.get(), "bootstrap");
  ASSERT_TRUE(s.r->resolved.has_value()) << s.r->rejected.value_or("");
  EXPECT_EQ(nlohmann::json::parse(*s.r->resolved)["placesWindows"], false);
}

TEST_F(DispatchTest, BootstrapWithSeededCategoriesKeepsKeyOrder) {
  open(true);
  const Sent s = send_real(st_.get(), "bootstrap");
  ASSERT_TRUE(s.r->resolved.has_value()) << s.r->rejected.value_or("");
  // The default json type sorts its keys and would hide a wrong order; ordered_json keeps them as
  // they stood in the reply.
  const auto j = nlohmann::ordered_json::parse(*s.r->resolved);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"settings", "categories", "platform", "version", "dataDir",
                                      "placesWindows"}));
  // Taken only after the command has run, because bootstrap reads the categories from the same
  // store.
  auto db = st_->db.lock();
  auto cats = fetch_categories(*db);
  ASSERT_TRUE(cats.ok());
  EXPECT_EQ(cats->size(), 7u);
  EXPECT_EQ(j["categories"].dump(), write_categories_json(cats.value()));
}

TEST_F(DispatchTest, BootstrapAnswersTheInMemorySettings) {
  open(false);
  // Changes only the copy in memory; the store is not written. A bootstrap that loaded the
  // settings again would miss "dark". The lock is a temporary and is released at the end of this
  // statement.
  st_->settings.lock()->theme = "dark";
  const Sent s = send_real(st_.get(), "bootstrap");
  ASSERT_TRUE(s.r->resolved.has_value());
  EXPECT_EQ(nlohmann::json::parse(*s.r->resolved)["settings"]["theme"], "dark");
}

TEST_F(DispatchTest, BootstrapDataDirNotUtf8IsReplaced) {
  // Linux file names are plain bytes, so a directory need not be UTF-8, but the strict JSON writer
  // throws on such text. Each of the two bad bytes must turn into one U+FFFD, which is EF BF BD in
  // UTF-8.
  open(false, "data-\xFF\xFE-dir");
  const Sent s = send_real(st_.get(), "bootstrap");
  ASSERT_TRUE(s.r->resolved.has_value()) << s.r->rejected.value_or("");
  const std::string dir = nlohmann::json::parse(*s.r->resolved)["dataDir"];
  EXPECT_TRUE(dir.ends_with("/data-\xEF\xBF\xBD\xEF\xBF\xBD-dir")) << dir;
}

TEST_F(DispatchTest, StoreErrorsPassThrough) {
  open(false);
  {
    // The inner block gives the lock back before the commands below need the store.
    auto db = st_->db.lock();
    ASSERT_TRUE(
        db->exec("DROP TABLE reminder_history; DROP TABLE reminders; DROP TABLE categories").ok())
        << db->errmsg();
  }
  for (const char* cmd : {"bootstrap", "list_reminders"}) {
    const Sent s = send_real(st_.get(), cmd);
    ASSERT_TRUE(s.r->rejected.has_value()) << cmd;
    // The text comes from SQLite, so finding it in the rejection shows that the handler passed the
    // store's error on.
    EXPECT_NE(s.r->rejected->find("no such table"), std::string::npos) << *s.r->rejected;
  }
}

TEST_F(DispatchTest, ListRemindersAnswersTheStoreOrder) {
  open(true);
  // The unused key must be ignored, not reported as an unknown argument.
  const Sent s = send_real(st_.get(), "list_reminders", {{"ignored", 1}});
  ASSERT_TRUE(s.r->resolved.has_value()) << s.r->rejected.value_or("");
  auto db = st_->db.lock();
  auto rs = fetch_reminders(*db);
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs->size(), 8u);
  EXPECT_EQ(*s.r->resolved, write_reminders_json(rs.value()));
}

TEST_F(DispatchTest, ListRemindersEmpty) {
  open(false);
  const Sent s = send_real(st_.get(), "list_reminders");
  // No reminders is a normal answer: an empty array, neither null nor a rejection.
  EXPECT_EQ(s.r->resolved, "[]");
}

TEST(DispatchEntry, DispatchCommandUsesTheProgramTable) {
  auto r = std::make_shared<RecordingResponder>();
  shell::Invoke inv;
  inv.command = "list_reminders";
  inv.window_label = "main";
  inv.responder = r;
  // The return value says whether the name was recognised, not whether the command succeeded: with
  // a null state this call is handled and also rejected.
  EXPECT_TRUE(dispatch_command(nullptr, inv));
  EXPECT_TRUE(r->rejected.has_value());
  inv.command = "nope_command";
  EXPECT_FALSE(dispatch_command(nullptr, inv));
}

// The small windows reach only what their pages call; the rest is as
// unknown to them as a name that is no command, and runs nothing.
TEST_F(DispatchTest, SmallWindowsCallOnlyTheirPagesCommands) {
  open(true);
  struct Case {
    const char* window;
    const char* command;
    bool handled;
  };
  // Window labels are compared exactly, so "", "main-2" and "Main" reach nothing. Nor is a shared
  // prefix enough for a command: the notify window may call notify_current but not notify_peek.
  const Case cases[] = {
      {"main", "list_reminders", true},       {"main", "notify_current", true},
      {"main", "focus_get", true},            {"notify", "notify_current", true},
      {"notify", "notify_layout", true},      {"notify", "notify_all", true},
      {"notify", "list_reminders", false},    {"notify", "focus_get", false},
      {"notify", "quit_app", false},          {"notify", "notify_peek", false},
      {"timer", "focus_get", true},           {"timer", "focus_reset", true},
      {"timer", "focus_start", false},        {"timer", "update_settings", false},
      {"timer", "notify_current", false},     {"", "list_reminders", false},
      {"main-2", "list_reminders", false},    {"Main", "bootstrap", false},
  };
  for (const Case& k : cases) {
    auto r = std::make_shared<RecordingResponder>();
    shell::Invoke inv;
    inv.command = k.command;
    // The same arguments go to every command; those that do not read height ignore it.
    inv.args = {{"height", 0}};
    inv.window_label = k.window;
    inv.responder = r;
    const bool handled = dispatch_command(st_.get(), inv);
    EXPECT_EQ(handled, k.handled) << k.window << " " << k.command;
    EXPECT_EQ(r->calls, handled ? 1 : 0) << k.window << " " << k.command;
    // Not handled means untouched: the shell answers it.
    if (!handled) {
      // The Invoke is passed as a modifiable object, so a refused call must not have had its name
      // moved out; the shell still needs it for its own answer.
      EXPECT_EQ(inv.command, k.command);
    }
  }
  // The table includes update_settings from the timer window. Had a refused command of that kind
  // run after all, a data-changed event could show it.
  EXPECT_TRUE(shell_.events_named("pavix://data-changed").empty());
}

// ---- the shared steps ----

TEST_F(DispatchTest, NowUnixDropsFractions) {
  open(false);
  clock_.set_wall_ms(1767225600999);
  EXPECT_EQ(now_unix(*st_), 1767225600);
  // One millisecond before the epoch belongs to second -1. Plain integer division would give 0, so
  // this fixes rounding down, not towards zero.
  clock_.set_wall_ms(-1);
  EXPECT_EQ(now_unix(*st_), -1);
}

TEST_F(DispatchTest, DataChangedEmitsThenWakes) {
  open(false);
  // Takes the place of the scheduler's end of the channel, so the test can see the wake without a
  // scheduler thread.
  auto ch = std::make_shared<WakeChannel>();
  *st_->scheduler_wake.lock() = std::make_unique<WakeSender>(ch);
  notify_data_changed(*st_);
  const auto evs = shell_.events_named("pavix://data-changed");
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].target, "");
  // The event carries no data, but its payload still has to be JSON text, hence the word null and
  // not an empty string.
  EXPECT_EQ(evs[0].payload, "null");
  EXPECT_TRUE(ch->take_pending());
}

// Builds its own state because the fixture's shell is a plain FakeShell. The scheduler must be
// woken even when the windows could not be told, or it would go on with old data.
TEST(DataChanged, FailingEmitStillWakes) {
  TempDir dir("disp");
  FailingEmitShell sh;
  ManualClock clock(0);
  auto st = open_state(dir.path(), sh, clock);
  ASSERT_TRUE(st);
  auto ch = std::make_shared<WakeChannel>();
  *st->scheduler_wake.lock() = std::make_unique<WakeSender>(ch);
  notify_data_changed(*st);
  EXPECT_TRUE(ch->take_pending());
  // Without a scheduler it is a no-op, not a failure.
  st->scheduler_wake.lock()->reset();
  // The sender is null now; the check is simply that the call returns.
  notify_data_changed(*st);
}

TEST_F(DispatchTest, ReplyHelpersPassFailuresThrough) {
  open(false);
  auto r = std::make_shared<RecordingResponder>();
  shell::Invoke inv;
  inv.responder = r;
  Call c(inv);
  reply_reminders(c, Result<std::vector<Reminder>>(make_err("disk I/O error")));
  EXPECT_EQ(r->rejected, "disk I/O error");

  auto r2 = std::make_shared<RecordingResponder>();
  // The Call made above looks at inv for its responder, so replacing it here sends the second
  // reply to r2 and leaves the rejection in r as it was.
  inv.responder = r2;
  reply_settings(c, Result<Settings>(default_settings()));
  EXPECT_EQ(r2->resolved, write_settings_json(default_settings()));
}
