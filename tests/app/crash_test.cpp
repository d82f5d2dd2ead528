/*
 * Checks the wording of crash notes, how they are appended to crash-notes.txt and capped, and what
 * a panic or an uncaught exception leaves behind. The text tests compare returned strings, and the
 * file tests work in a temporary directory of their own. The panic tests need a process to die: a
 * child arms the hook and fails, then the parent reads the notes it left. The data directory is
 * state shared by the whole process and keeps its first value, so it is reset before a test sets
 * it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crash/crash_notes.h"
#include "crash/panic.h"
#include "support/files.h"
#include "sys/process.h"

namespace fs = std::filesystem;
using namespace ivlora;
using ivlora::testing::read_file;
using ivlora::testing::read_lines;
using ivlora::testing::TempDir;
using ivlora::testing::write_file;

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so C3 A9 counts once. The
// result is right only for valid UTF-8.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// A note of exactly `bytes` bytes (newline not counted) in the note format.
std::string filler_note(std::size_t bytes, char fill) {
  std::string s = "== 2026-01-01 00:00:00 filler\n   ";
  // The header and indent above take 33 bytes, so bytes must be at least 33; with less, the
  // unsigned subtraction wraps round to a huge length.
  s.append(bytes - s.size(), fill);
  return s;
}

}  // namespace

TEST(CrashTexts, NoteFormats) {
  EXPECT_EQ(crash::os_text(), "Linux x86_64");
  EXPECT_EQ(crash::running_marker_text("1.1.0", "2026-03-01 09:15:00"),
            "Ivlora 1.1.0, started 2026-03-01 09:15:00");
  EXPECT_EQ(crash::unclean_exit_note("2026-03-02 10:00:00",
                                     "Ivlora 1.0.9, started 2026-03-01 09:15:00", "1.1.0"),
            "== 2026-03-02 10:00:00 Ivlora did not close normally last time\n"
            "   Last run: Ivlora 1.0.9, started 2026-03-01 09:15:00\n"
            "   Now: Ivlora 1.1.0, Linux x86_64\n"
            "   (A crash, a force quit or a power cut all look like this.)");
  EXPECT_EQ(crash::panic_note("2026-03-02 10:00:00", "boom", "src/x.cpp:12", "1.1.0"),
            "== 2026-03-02 10:00:00 Ivlora hit an error\n"
            "   boom\n"
            "   at src/x.cpp:12\n"
            "   Ivlora 1.1.0, Linux x86_64");
}

TEST(CrashTexts, LocalTimestampFollowsTheZone) {
  // app_tests run with TZ=Europe/Berlin: UTC+1 in January, UTC+2 in July.
  EXPECT_EQ(crash::local_timestamp(1767225600), "2026-01-01 01:00:00");
  // Both inputs are midnight UTC, so the hour shown is the zone's offset itself: 01 in winter, 02
  // in summer.
  EXPECT_EQ(crash::local_timestamp(1782864000), "2026-07-01 02:00:00");
  // Without an argument the result depends on the clock, so only the length of "YYYY-MM-DD
  // HH:MM:SS" can be checked.
  EXPECT_EQ(crash::local_timestamp().size(), 19u);
}

TEST(CrashTexts, Utf8Lossy) {
  // Some literals are split because a \x escape takes in every hex digit that follows: "\xFFb"
  // would be read as one escape. E2 82 is a proper start of a character and becomes one
  // replacement mark, while in ED A0 80 the second byte is already not allowed, so each byte gets
  // its own.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x92\xA7", "caf\xC3\xA9 \xF0\x9F\x92\xA7"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: two bad bytes
      {"\xE2\x82"
       "x",
       "\xEF\xBF\xBD"
       "x"},                                                     // cut sequence: one piece
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"end\xF0\x9F", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(CrashTexts, PanicMessageCutToCodePoints) {
  const std::string ascii(1000, 'x');
  EXPECT_EQ(crash::panic_note_message(ascii), std::string(300, 'x'));

  // Tells a cut by code points from a cut by bytes: 400 characters in 800 bytes must come down to
  // 300 characters in 600 bytes, where a cut at 300 bytes would keep only 150.
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "\xC3\xA9";  // é, two bytes each
  const std::string cut = crash::panic_note_message(wide);
  EXPECT_EQ(code_points(cut), 300u);
  EXPECT_EQ(cut.size(), 600u);

  EXPECT_EQ(crash::panic_note_message("short"), "short");
  EXPECT_EQ(crash::panic_note_message("bad \xFF"), "bad \xEF\xBF\xBD");
}

// ---- appending and the cap ----

TEST(CrashNotesFile, AppendsWithNewline) {
  TempDir d;
  crash::append_crash_note(d.path(), "== one");
  crash::append_crash_note(d.path(), "== two\n   more");
  EXPECT_EQ(read_file(d.path() / "crash-notes.txt"), "== one\n== two\n   more\n");
}

TEST(CrashNotesFile, InvalidUtf8FileIsReplaced) {
  TempDir d;
  // FF and FE never occur in UTF-8. The old text is dropped whole, not mended the way utf8_lossy
  // would do it.
  write_file(d.path() / "crash-notes.txt", "== old note \xFF\xFE\n");
  crash::append_crash_note(d.path(), "== new");
  EXPECT_EQ(read_file(d.path() / "crash-notes.txt"), "== new\n");
}

TEST(CrashNotesFile, UnreadableFileStartsFresh) {
  TempDir d;
  // A directory in the file's place can be neither read nor written: the
  // note is lost and nothing fails.
  fs::create_directory(d.path() / "crash-notes.txt");
  crash::append_crash_note(d.path(), "== lost");
  EXPECT_TRUE(fs::is_directory(d.path() / "crash-notes.txt"));
  // A directory that does not exist: nothing is created, nothing fails.
  crash::append_crash_note(d.path() / "missing", "== lost");
  EXPECT_FALSE(fs::exists(d.path() / "missing"));
}

TEST(CrashNotesFile, CapDropsWholeNotesFromTheFront) {
  TempDir d;
  // 32760 bytes of older notes, then a 200-byte note.
  std::string old;
  while (old.size() + 1000 <= 32760) old += filler_note(999, 'a') + "\n";
  // The loop stops at 32 notes of 1000 bytes, newline included. This last one fills the remaining
  // 760 bytes: 759 of note and its newline.
  old += filler_note(32760 - old.size() - 1, 'b') + "\n";
  ASSERT_EQ(old.size(), 32760u);
  write_file(d.path() / "crash-notes.txt", old);

  const std::string note = filler_note(200, 'n');
  // The file would grow to 32760 + 201 = 32961 bytes, 193 over 32768. Cutting just those 193 would
  // leave half a note at the front, so the whole first note of 1000 bytes goes and 31961 remain.
  crash::append_crash_note(d.path(), note);
  const std::string got = read_file(d.path() / "crash-notes.txt");
  EXPECT_LE(got.size(), 32768u);
  EXPECT_EQ(got.rfind("== ", 0), 0u);
  EXPECT_TRUE(got.ends_with(note + "\n"));
  // Only the first note went, whole.
  EXPECT_EQ(got.size(), 32760u - 1000u + 201u);
}

TEST(CrashNotesFile, CapCases) {
  const std::size_t cap = crash::kCrashNotesCap;
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  std::string at_cap(cap, 'x');
  // Multi-byte characters where the cut lands: the cut moves forward to the
  // next character boundary, and with no "\n== " after it the text starts
  // there.
  std::string multibyte;
  for (std::size_t i = 0; i < cap / 3 + 10; ++i) multibyte += "\xE2\x82\xAC";  // €
  const std::size_t over = multibyte.size() - cap;
  // Rounds the excess up to a multiple of 3, the size of one character. With a cap of 32768 the
  // text has 10932 characters in 32796 bytes, so over is 28, the cut moves to 30 and 32766 bytes
  // stay.
  const std::size_t boundary = (over + 2) / 3 * 3;
  // The only header is at the very start, so there is no later note to cut to. The text is 58
  // bytes too long, and the cut takes the header with it.
  std::string one_huge = "== huge " + std::string(cap + 50, 'h');

  Case cases[] = {
      {"at the cap: unchanged", at_cap, at_cap},
      {"character boundary", multibyte, multibyte.substr(boundary)},
      {"one note larger than the cap keeps its tail", one_huge,
       one_huge.substr(one_huge.size() - cap)},
  };
  for (const auto& c : cases) {
    const std::string got = crash::cap_crash_notes(c.in);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_LE(got.size(), cap) << c.name;
  }
}

// Eight threads with 20 one-line notes each must leave 160 lines. An append that overwrote another
// thread's would lower the count, and the notes together are far too short for the cap to drop
// any.
TEST(CrashNotesFile, ConcurrentAppendsKeepEveryNote) {
  TempDir d;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it while the thread runs. d is shared by
    // reference, which holds because all threads are joined before it goes out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        crash::append_crash_note(d.path(), "== t" + std::to_string(t) + " n" + std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(read_lines(d.path() / "crash-notes.txt").size(), 160u);
}

// The second store is ignored without an error. The reset at the end keeps /tmp/first from staying
// behind for later tests in the same process.
TEST(DataDir, FirstStoreWins) {
  crash::reset_data_dir_for_testing();
  EXPECT_FALSE(crash::data_dir().has_value());
  crash::set_data_dir("/tmp/first");
  crash::set_data_dir("/tmp/second");
  EXPECT_EQ(crash::data_dir(), fs::path("/tmp/first"));
  crash::reset_data_dir_for_testing();
}

// ---- panics ----

namespace {

// Death tests re-run the test in a fresh child process, so the directory the
// child writes to is handed down through the environment: the parent makes
// it, the child finds it already named.
constexpr const char* kDeathDirEnv = "IVLORA_TEST_PANIC_DIR";

std::string death_dir() {
  if (const char* p = std::getenv(kDeathDirEnv)) return p;
  // mkdtemp writes the final name over the X characters, so it needs a string it can change.
  std::string tmpl = (fs::temp_directory_path() / "ivlora-panic-XXXXXX").string();
  const std::string dir = ::mkdtemp(tmpl.data());
  ::setenv(kDeathDirEnv, dir.c_str(), 1);
  return dir;
}

// The reset has to come first, since a directory stored earlier would win over the new one. With
// with_dir false the hook finds no directory at all. This runs only inside the death statements,
// so the parent never gets the hook.
void arm_hook(bool with_dir) {
  crash::reset_data_dir_for_testing();
  if (with_dir) crash::set_data_dir(death_dir());
  crash::install_panic_hook("1.1.0");
}

// The process should end inside panic, before join returns. The abort keeps the [[noreturn]]
// promise; if it were ever reached, the child would still die but without the expected report, and
// the test would fail.
[[noreturn]] void panic_on_worker(const std::string& message) {
  arm_hook(true);
  std::thread t([&] { panic(message); });
  t.join();
  std::abort();
}

// An exception that leaves a thread's function calls std::terminate, so neither throw gets as far
// as join. The 42 stands for a thrown value that has no what() text to put in the note.
[[noreturn]] void throw_on_worker(bool std_exception) {
  arm_hook(true);
  std::thread t([std_exception] {
    if (std_exception) throw std::runtime_error("disk on fire");
    throw 42;
  });
  t.join();
  std::abort();
}

[[noreturn]] void panic_without_data_dir() {
  arm_hook(false);
  panic("nowhere to write");
}

class PanicDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This style starts the test program again for the child instead of going on from a fork, so
    // SetUp runs there too and death_dir finds the parent's directory in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir_ = death_dir();
  }
  // The variable must go together with the directory, or the next test would take the removed path
  // as its own and never make a new one. The error code keeps a failed removal from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ::unsetenv(kDeathDirEnv);
  }
  std::vector<std::string> notes_lines() { return read_lines(fs::path(dir_) / "crash-notes.txt"); }
  std::string dir_;
};

}  // namespace

TEST_F(PanicDeathTest, PanicOnWorkerAppendsOneNoteAndReports) {
  // The pattern is matched against what the child writes to stderr. The file is read only after
  // the child has died, and exactly four lines mean that one note was written, not two.
  EXPECT_DEATH(panic_on_worker("short message"),
               "thread '[^']+' panicked at [^\n]*crash_test\\.cpp:[0-9]+:\nshort message");
  const auto lines = notes_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("== ", 0), 0u);
  EXPECT_TRUE(lines[0].ends_with(" Ivlora hit an error"));
  EXPECT_EQ(lines[1], "   short message");
  EXPECT_EQ(lines[2].rfind("   at ", 0), 0u);
  EXPECT_NE(lines[2].find("crash_test.cpp:"), std::string::npos);
  EXPECT_EQ(lines[3], "   Ivlora 1.1.0, Linux x86_64");
}

TEST_F(PanicDeathTest, LongMessageStoredAsItsFirst300Characters) {
  EXPECT_DEATH(panic_on_worker(std::string(1000, 'm')), "panicked at");
  const auto lines = notes_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "   " + std::string(300, 'm'));
}

// Each death test is its own test: the child re-runs the test body from the
// start, so several death statements in one loop would trip over each other.
TEST_F(PanicDeathTest, UncaughtExceptionBecomesNoteWithItsText) {
  EXPECT_DEATH(throw_on_worker(true), "disk on fire");
  const auto lines = notes_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "   disk on fire");
  // A caught exception object does not tell where it was thrown, unlike a panic, whose note names
  // file and line.
  EXPECT_EQ(lines[2], "   at unknown place");
}

TEST_F(PanicDeathTest, UncaughtNonExceptionBecomesNoMessage) {
  EXPECT_DEATH(throw_on_worker(false), "terminate called");
  const auto lines = notes_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "   no message");
  EXPECT_EQ(lines[2], "   at unknown place");
}

TEST_F(PanicDeathTest, NoDataDirMeansReportOnly) {
  EXPECT_DEATH(panic_without_data_dir(), "nowhere to write");
  // The parent did make this directory and the child could find it through the environment, so the
  // missing file shows that the hook writes only to a directory that was set.
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "crash-notes.txt"));
}
