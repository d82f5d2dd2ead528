#include "sys/process.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace ivlora {
namespace {

struct RunCase {
  const char* name;
  std::vector<std::string> argv;
  std::optional<int> exit_code;
  std::string out;
};

class RunProcessTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunProcessTest, ExitStatusAndOutput) {
  const auto& c = GetParam();
  auto r = run_process(c.argv);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->exit_code, c.exit_code);
  EXPECT_EQ(r->out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunProcessTest,
    ::testing::Values(
        // Standard error is thrown away, not mixed into the output.
        RunCase{"stderr_dropped", {"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\n"},
        // Arguments reach the program as they are: no shell expands them.
        RunCase{"no_shell",
                {"printf", "%s|", "a b", "$HOME", ";echo x", "*", "`id`"},
                0,
                "a b|$HOME|;echo x|*|`id`|"},
        // Standard input is empty, so a program that reads it ends at once.
        RunCase{"empty_stdin", {"sh", "-c", "cat; echo done"}, 0, "done\n"},
        // A signal death has no exit status.
        RunCase{"killed", {"sh", "-c", "echo before; kill -9 $$"}, std::nullopt, "before\n"},
        RunCase{"empty_output", {"true"}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunProcess, OutputLargerThanThePipeBufferIsReadWhole) {
  auto r = run_process({"head", "-c", "300000", "/dev/zero"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out.size(), 300000u);
}

TEST(RunProcess, MissingProgramFails) {
  EXPECT_FALSE(run_process({"ivlora-no-such-program-here"}).ok());
  EXPECT_FALSE(run_process({}).ok());
}

// What the program sets for its web processes after the start (no JIT, the
// C library's allocator) must not reach a browser opened for a link.
TEST(RunProcess, ChildrenGetTheEnvironmentOfTheStart) {
  ::setenv("IVLORA_TEST_AT_START", "kept", 1);
  keep_start_environment();
  ::setenv("IVLORA_TEST_LATER", "1", 1);
  ::unsetenv("IVLORA_TEST_AT_START");
  auto r = run_process(
      {"sh", "-c", "echo \"${IVLORA_TEST_AT_START-none} ${IVLORA_TEST_LATER-none}\""});
  ::unsetenv("IVLORA_TEST_LATER");
  keep_start_environment();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "kept none\n");
}

TEST(RunProcess, DiscardedOutputStillGivesTheStatus) {
  // A child that keeps stdout open after the program exits must not hold us.
  auto r = run_process({"sh", "-c", "echo hi; (sleep 5 &) ; exit 4"}, StdoutMode::Discard);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->exit_code, 4);
  EXPECT_EQ(r->out, "");
}

struct LossyCase {
  const char* name;
  std::string in;
  std::string out;
};

class Utf8LossyTest : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8LossyTest, ReplacesEachIllFormedSequenceOnce) {
  EXPECT_EQ(utf8_lossy(GetParam().in), GetParam().out);
}

const std::string kR = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8LossyTest,
    ::testing::Values(LossyCase{"ascii", "true\n", "true\n"},
                      LossyCase{"valid_multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      LossyCase{"lone_continuation",
                                "a\x80"
                                "b",
                                "a" + kR + "b"},
                      LossyCase{"invalid_lead_bytes", "\xC0\xC1\xF5\xFF", kR + kR + kR + kR},
                      LossyCase{"overlong_three_byte", "\xE0\x80\x80", kR + kR + kR},
                      LossyCase{"surrogate", "\xED\xA0\x80", kR + kR + kR},
                      LossyCase{"above_max", "\xF4\x90\x80\x80", kR + kR + kR + kR},
                      // A cut-off sequence is one replacement; the byte after it is kept.
                      LossyCase{"truncated_then_ascii",
                                "\xE2\x82"
                                "x",
                                kR + "x"},
                      LossyCase{"truncated_at_end", "ok\xF0\x9F\x98", "ok" + kR}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ivlora
