/*
 * Checks the tray from three sides: the menu that tray_spec builds from the state, the PNG bytes
 * of the icon, and what the shell receives from build_tray. The fixture opens a real AppState on a
 * temporary folder, with a fake shell and a clock set by hand, so times in menu texts are fixed.
 * Tests of clicks call build_tray first, because only then does the fake shell hold the callbacks;
 * they then call these as the desktop would and read the result from the shell's windows, exit
 * code and events.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "db/schema.h"
#include "db/settings.h"
#include "lib/tray.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"

namespace fs = std::filesystem;
using namespace ivlora;
using ivlora::testing::FakeShell;
using ivlora::testing::open_state;
using ivlora::testing::TempDir;
using Kind = shell::TrayMenuItem::Kind;

namespace {

// Each byte is widened before its shift, since a plain uint8_t becomes a signed int and 0x80 << 24
// would reach the sign bit. The bytes 00 00 00 0D give 13. There is no bounds check: at + 4 must
// lie within the span.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         uint32_t{b[at + 3]};
}

// The CRC-32 that PNG uses, one bit at a time and without a table.
uint32_t crc32(std::span<const uint8_t> data) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t byte : data) {
    c ^= byte;
    // 0u - (c & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is mixed in only for a 1 bit, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st_ = open_state(dir_.path(), shell_, clock_);
    // A fatal failure in SetUp skips the test body, so the tests may dereference st_ without
    // asking again.
    ASSERT_TRUE(st_);
  }

  TempDir dir_{"tray"};
  FakeShell shell_;
  // 2026-01-01 10:00:00 in Berlin (the tests' zone).
  ManualClock clock_{1767258000000};
  // Declared last, so it is destroyed before the clock, the shell and the folder it was opened
  // with.
  std::unique_ptr<AppState> st_;
};

}  // namespace

TEST_F(TrayTest, MenuStructureAndTexts) {
  const shell::TraySpec spec = tray_spec(*st_);
  EXPECT_EQ(spec.id, "pavix-tray");
  EXPECT_EQ(spec.tooltip, "Ivlora");

  struct Row {
    Kind kind;
    const char* id;
    const char* text;
  };
  const Row want[] = {
      {Kind::Item, "open", "Open Ivlora"},
      {Kind::Separator, "", ""},
      {Kind::Item, "pause", "Pause reminders for 1 hour"},
      {Kind::Submenu, "", "Pause Reminders"},
      {Kind::Separator, "", ""},
      {Kind::Item, "cur-snooze", "Snooze Current Reminder"},
      {Kind::Item, "cur-dismiss", "Dismiss Current Reminder"},
      {Kind::Separator, "", ""},
      {Kind::Item, "focus", "Start a Focus Session"},
      {Kind::Item, "test", "Show Test Notification"},
      {Kind::Separator, "", ""},
      {Kind::Item, "quit", "Quit Ivlora"},
  };
  // Fatal, because the loop below indexes both lists by the same i.
  ASSERT_EQ(spec.menu.size(), std::size(want));
  for (size_t i = 0; i < spec.menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(spec.menu[i].kind, want[i].kind);
    EXPECT_EQ(spec.menu[i].id, want[i].id);
    EXPECT_EQ(spec.menu[i].text, want[i].text);
    // The submenu's children are compared on their own below; no other row may have some.
    if (want[i].kind != Kind::Submenu) {
      EXPECT_TRUE(spec.menu[i].children.empty());
    }
  }

  const Row sub[] = {
      {Kind::Item, "pause-30", "30 Minutes"},
      {Kind::Item, "pause-60", "1 Hour"},
      {Kind::Item, "pause-120", "2 Hours"},
      {Kind::Item, "pause-tomorrow", "Until Tomorrow"},
      {Kind::Separator, "", ""},
      {Kind::Item, "pause-resume", "Resume"},
  };
  const auto& children = spec.menu[3].children;
  ASSERT_EQ(children.size(), std::size(sub));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children[i].kind, sub[i].kind);
    EXPECT_EQ(children[i].id, sub[i].id);
    EXPECT_EQ(children[i].text, sub[i].text);
  }
}

TEST(TrayIcon, IsA64By64RgbaPngThatHoldsTogether) {
  const auto png = tray_icon_png();
  // The least a PNG can hold here: 8 bytes of signature, an IHDR chunk of 12 + 13 bytes and an
  // empty IEND of 12.
  ASSERT_GT(png.size(), 8u + 25u + 12u);
  const uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_TRUE(std::equal(std::begin(sig), std::end(sig), png.begin()));

  // Walk the chunks: every CRC must match, IHDR first, IDAT present, IEND last.
  size_t at = 8;
  std::vector<std::string> types;
  // A chunk is length, type, data and CRC, so 12 bytes besides its data. IHDR at 8 with 13 data
  // bytes puts the next chunk at 33.
  while (at + 12 <= png.size()) {
    const uint32_t len = be32(png, at);
    // Has to come before the CRC line, which would otherwise read past the end on a wrong length.
    ASSERT_LE(at + 12 + len, png.size());
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    types.push_back(type);
    // The CRC covers the type and the data but not the length, hence the start at at + 4 and the 4
    // + len bytes.
    EXPECT_EQ(crc32(png.subspan(at + 4, 4 + len)), be32(png, at + 8 + len)) << type;
    if (type == "IHDR") {
      ASSERT_EQ(len, 13u);
      EXPECT_EQ(be32(png, at + 8), 64u);   // width
      EXPECT_EQ(be32(png, at + 12), 64u);  // height
      EXPECT_EQ(png[at + 16], 8);          // bits per channel
      EXPECT_EQ(png[at + 17], 6);          // RGBA
      EXPECT_EQ(png[at + 20], 0);          // not interlaced
    }
    at += 12 + len;
  }
  // Equal only if no stray bytes follow the last chunk.
  EXPECT_EQ(at, png.size());
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  EXPECT_NE(std::find(types.begin(), types.end(), "IDAT"), types.end());
}

TEST_F(TrayTest, PauseItemTextAtBuild) {
  const int64_t now = clock_.unix_seconds();
  // A pause counts only while its end is later than now: an end equal to now already reads as not
  // paused. With now at 10:00:00, now + 1 still shows 10:00 because seconds are dropped.
  struct Case {
    std::optional<int64_t> paused_until;
    std::string want;
  } cases[] = {
      {std::nullopt, "Pause reminders for 1 hour"},
      {now - 60, "Pause reminders for 1 hour"},
      {now, "Pause reminders for 1 hour"},
      {now + 1, "Resume reminders (paused until 10:00)"},
      {now + 4 * 3600 + 5 * 60, "Resume reminders (paused until 14:05)"},
      // Out of any calendar: the time part stays empty.
      {std::numeric_limits<int64_t>::max(), "Resume reminders (paused until )"},
  };
  // The item's text as the tray is built from the current settings.
  for (const auto& c : cases) {
    // The guard is a temporary that ends with this statement, so the settings are unlocked again
    // when tray_spec runs.
    st_->settings.lock()->pausedUntil = c.paused_until;
    EXPECT_EQ(tray_spec(*st_).menu[2].text, c.want);
  }
}

TEST_F(TrayTest, BuildHandsTheSpecToTheShell) {
  ASSERT_TRUE(build_tray(*st_).ok());
  EXPECT_TRUE(shell_.has_tray("pavix-tray"));
  ASSERT_TRUE(shell_.tray.has_value());
  const auto png = tray_icon_png();
  EXPECT_EQ(shell_.tray->png, std::vector<uint8_t>(png.begin(), png.end()));
  EXPECT_FALSE(shell_.tray_title.has_value());
  EXPECT_TRUE(shell_.tray->on_menu);
  EXPECT_TRUE(shell_.tray->on_left_click);
}

TEST_F(TrayTest, OpenAndLeftClickBringTheMainWindowUp) {
  ASSERT_TRUE(build_tray(*st_).ok());
  shell_.tray->on_menu("open");
  auto w = shell_.fake_window("main");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->visible);

  // With the window closed, the left click has to bring it back rather than find it still showing.
  // Closing it must not end the program either, which the last line checks.
  ASSERT_TRUE(w->close().ok());
  shell_.tray->on_left_click();
  auto again = shell_.fake_window("main");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->visible);
  EXPECT_TRUE(again->focused);
  EXPECT_FALSE(shell_.exit_code.has_value());
}

TEST_F(TrayTest, QuitExitsWithCodeZero) {
  ASSERT_TRUE(build_tray(*st_).ok());
  shell_.tray->on_menu("quit");
  EXPECT_EQ(shell_.exit_code, 0);
  EXPECT_FALSE(shell_.fake_window("main"));
}

// Ids are matched exactly: another case, a trailing blank or a pause length the menu doesn't offer
// does nothing. The empty id is the one that separators and the submenu carry.
TEST_F(TrayTest, UnknownIdsDoNothing) {
  ASSERT_TRUE(build_tray(*st_).ok());
  for (const char* id : {"", "Open", "quit ", "pause-45", "nope"}) shell_.tray->on_menu(id);
  EXPECT_FALSE(shell_.exit_code.has_value());
  EXPECT_FALSE(shell_.fake_window("main"));
  EXPECT_TRUE(shell_.events().empty());
  EXPECT_EQ(settings_snapshot(*st_), default_settings());
}
