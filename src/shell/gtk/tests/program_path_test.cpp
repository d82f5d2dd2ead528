#include "shell/gtk/program_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ivlora::shell::gtk {
namespace {

TEST(ProgramPath, TheAppImageCountsOnlyWhenTheExecutableRunsFromItsFolder) {
  struct Case {
    const char* what;
    const char* exe;
    const char* appimage;
    const char* appdir;
    const char* program;
  };
  const Case cases[] = {
      {"no AppImage", "/usr/bin/ivlora", nullptr, nullptr, "/usr/bin/ivlora"},
      {"our own AppImage", "/tmp/.mount_IvloraX/usr/bin/ivlora", "/home/u/Ivlora.AppImage",
       "/tmp/.mount_IvloraX", "/home/u/Ivlora.AppImage"},
      {"its folder with a trailing slash", "/tmp/.mount_IvloraX/usr/bin/ivlora",
       "/home/u/Ivlora.AppImage", "/tmp/.mount_IvloraX/", "/home/u/Ivlora.AppImage"},
      // Started from a terminal or an editor that is itself an AppImage.
      {"inherited from another AppImage", "/usr/bin/ivlora", "/home/u/Editor.AppImage",
       "/tmp/.mount_EditorY", "/usr/bin/ivlora"},
      {"a folder that only begins the same", "/tmp/.mount_EditorYZ/usr/bin/ivlora",
       "/home/u/Editor.AppImage", "/tmp/.mount_EditorY", "/tmp/.mount_EditorYZ/usr/bin/ivlora"},
      {"the folder climbed out of", "/tmp/.mount_EditorY/../ivlora", "/home/u/Editor.AppImage",
       "/tmp/.mount_EditorY", "/tmp/.mount_EditorY/../ivlora"},
      {"APPIMAGE without APPDIR", "/usr/bin/ivlora", "/home/u/Editor.AppImage", nullptr,
       "/usr/bin/ivlora"},
      {"empty values", "/usr/bin/ivlora", "", "", "/usr/bin/ivlora"},
      {"a relative folder", "/usr/bin/ivlora", "/home/u/Editor.AppImage", "usr",
       "/usr/bin/ivlora"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_program_path(std::string(c.exe), c.appimage, c.appdir), c.program) << c.what;
  }
  EXPECT_EQ(choose_program_path(std::nullopt, "/home/u/Ivlora.AppImage", "/tmp/.mount_IvloraX"),
            std::nullopt);
}

TEST(ProgramPath, AFolderNamedThroughALinkStillHoldsTheExecutable) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / "ivlora-program-path-test";
  fs::remove_all(base);
  fs::create_directories(base / "mount" / "usr" / "bin");
  fs::create_directory_symlink(base / "mount", base / "link");
  const std::string exe = (fs::canonical(base / "mount") / "usr" / "bin" / "ivlora").string();
  EXPECT_EQ(choose_program_path(exe, "/home/u/Ivlora.AppImage", (base / "link").c_str()),
            "/home/u/Ivlora.AppImage");
  fs::remove_all(base);
}

}  // namespace
}  // namespace ivlora::shell::gtk
