/*
 * Runs the choice of downloads folder against a real temporary directory that stands in for the
 * home folder, made afresh for each test and removed after it.
 */
#include "shell/gtk/user_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace ivlora::shell::gtk {
namespace {

namespace fs = std::filesystem;

class PickDownloadDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the six X's, so it needs this writable string, and
    // home is taken from it afterwards.
    std::string tmpl = (fs::temp_directory_path() / "ivlora-dirs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  fs::path home;
};

TEST_F(PickDownloadDir, FollowsTheDesktopElseTheHomeDownloadsFolderWhenItExists) {
  struct Case {
    const char* what;
    const char* named;
    bool make_downloads;     // ~/Downloads exists
    bool downloads_is_file;  // something named Downloads that is no folder
    std::optional<fs::path> want;
  };
  // This folder is never created here: a name from the desktop is expected back as it is, without
  // a look at the disk.
  const std::string named_dir = "/media/me/Fetched";
  const Case cases[] = {
      {"the desktop names a folder", named_dir.c_str(), true, false, fs::path(named_dir)},
      {"named, no home folder either", named_dir.c_str(), false, false, fs::path(named_dir)},
      {"named nothing, ~/Downloads exists", nullptr, true, false, home / "Downloads"},
      {"named empty, ~/Downloads exists", "", true, false, home / "Downloads"},
      {"named nothing, no ~/Downloads", nullptr, false, false, std::nullopt},
      {"named nothing, ~/Downloads is a file", nullptr, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    // The cases share one home, so whatever the last one left named Downloads goes first; a
    // leftover folder would also keep the file case from creating its file.
    fs::remove_all(home / "Downloads", ec);
    if (c.make_downloads) fs::create_directory(home / "Downloads");
    if (c.downloads_is_file) std::ofstream(home / "Downloads") << "not a folder";
    EXPECT_EQ(pick_download_dir(c.named, home), c.want) << c.what;
  }
}

// Joined to an empty home, "Downloads" would be a relative path, looked up in whatever directory
// the test runs in.
TEST_F(PickDownloadDir, WithoutAHomeFolderNamesNone) {
  EXPECT_EQ(pick_download_dir(nullptr, fs::path()), std::nullopt);
}

}  // namespace
}  // namespace ivlora::shell::gtk
