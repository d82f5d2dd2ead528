/*
 * Checks which path counts as the program's own: that of the running executable, or that of the
 * AppImage file it was started from. The choice weighs the executable's path, the values of
 * APPIMAGE and APPDIR and the text of mountinfo against each other. The AppImage files and the
 * linked folder are real, while the mounts exist only as lines of text, so nothing has to be
 * mounted. Where the evidence falls short, the executable's own path is expected back.
 */
#include "shell/gtk/program_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ivlora::shell::gtk {
namespace {

namespace fs = std::filesystem;

// A folder of real files for the AppImage paths, which must be regular
// files: the mount points themselves come from the mountinfo text given.
class ProgramPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests of this fixture that run side by side in separate
    // processes do not remove each other's files.
    base_ = fs::temp_directory_path() /
            ("ivlora-program-path-" + std::string(::testing::UnitTest::GetInstance()
                                                       ->current_test_info()
                                                       ->name()));
    // An earlier run that broke off may have left its files. A link left behind would make
    // create_directory_symlink throw in the last test.
    fs::remove_all(base_);
    fs::create_directories(base_);
    ivlora_ = file("Ivlora.AppImage");
    editor_ = file("Editor.AppImage");
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string file(const std::string& name) {
    const fs::path p = base_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed out.
    std::ofstream(p) << "an AppImage";
    return p.string();
  }

  fs::path base_;
  std::string ivlora_;
  std::string editor_;
};

// A line of /proc/self/mountinfo for a mount of `type` on `point`.
std::string mount_line(const std::string& point, const std::string& type) {
  // The mount point is the fifth field, and the type is the first one after the lone hyphen.
  // Fields like shared:412 may be missing or repeated, so the type is found by the hyphen and not
  // by counting from the start.
  return "812 29 0:77 / " + point + " ro,nosuid,nodev,relatime shared:412 - " + type + " " +
         "Ivlora.AppImage ro,user_id=1000,group_id=1000\n";
}

// The mounts present in nearly every case. /tmp is a mount point of its own and no FUSE mount, so
// a folder below it needs a line of its own to count.
const std::string kSystem =
    "29 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "30 29 0:26 / /tmp rw,nosuid,nodev shared:2 - tmpfs tmpfs rw\n";

// The AppImage is chosen only when everything fits: APPIMAGE is an absolute path to an existing
// regular file, APPDIR is an absolute folder with a FUSE mount on that very point, and the
// executable lies inside it. These variables are inherited by child processes, so their being set
// proves nothing alone.
TEST_F(ProgramPath, TheAppImageCountsOnlyWhenItsMountedFolderHoldsTheExecutable) {
  const std::string mounted = kSystem + mount_line("/tmp/.mount_IvloraX", "fuse.Ivlora.AppImage");
  struct Case {
    const char* what;
    std::string exe;
    std::string appimage;  // "-": unset
    std::string appdir;    // "-": unset
    std::string mountinfo;
    std::string program;
  };
  const std::string inside = "/tmp/.mount_IvloraX/usr/bin/ivlora";
  // Folders are compared by whole components: .mount_EditorYZ begins with .mount_EditorY but is a
  // different folder. The cases for / and /usr pass the other conditions, since the folder holds
  // the executable and has a FUSE mount on it, and are refused all the same. /usr/bin/.. shows
  // that another spelling does not get round this.
  const Case cases[] = {
      {"no AppImage", "/usr/bin/ivlora", "-", "-", kSystem, "/usr/bin/ivlora"},
      {"our own mounted AppImage", inside, ivlora_, "/tmp/.mount_IvloraX", mounted, ivlora_},
      {"its folder with a trailing slash", inside, ivlora_, "/tmp/.mount_IvloraX/", mounted,
       ivlora_},
      {"a plain fuse mount", inside, ivlora_, "/tmp/.mount_IvloraX",
       kSystem + mount_line("/tmp/.mount_IvloraX", "fuse"), ivlora_},
      // Started from a terminal or an editor that is itself an AppImage.
      {"inherited from another AppImage", "/usr/bin/ivlora", editor_, "/tmp/.mount_EditorY",
       kSystem + mount_line("/tmp/.mount_EditorY", "fuse.Editor.AppImage"), "/usr/bin/ivlora"},
      {"a folder that only begins the same", "/tmp/.mount_EditorYZ/usr/bin/ivlora", editor_,
       "/tmp/.mount_EditorY", kSystem + mount_line("/tmp/.mount_EditorY", "fuse"),
       "/tmp/.mount_EditorYZ/usr/bin/ivlora"},
      {"the folder climbed out of", "/tmp/.mount_EditorY/../ivlora", editor_,
       "/tmp/.mount_EditorY", kSystem + mount_line("/tmp/.mount_EditorY", "fuse"),
       "/tmp/.mount_EditorY/../ivlora"},
      // An unpacked AppImage's launcher sets APPDIR to its plain folder; the
      // shell it was started from carries another AppImage's APPIMAGE.
      {"an unpacked folder", "/home/u/squashfs-root/usr/bin/ivlora", editor_,
       "/home/u/squashfs-root", mounted, "/home/u/squashfs-root/usr/bin/ivlora"},
      {"a mount that is no FUSE mount", "/mnt/usb/usr/bin/ivlora", editor_, "/mnt/usb",
       kSystem + mount_line("/mnt/usb", "vfat"), "/mnt/usb/usr/bin/ivlora"},
      {"a FUSE mount below the folder, not on it", "/mnt/usr/bin/ivlora", editor_, "/mnt",
       kSystem + mount_line("/mnt/usr", "fuse"), "/mnt/usr/bin/ivlora"},
      {"the root folder", "/usr/bin/ivlora", editor_, "/", kSystem + mount_line("/", "fuse"),
       "/usr/bin/ivlora"},
      {"/usr", "/usr/bin/ivlora", editor_, "/usr/", kSystem + mount_line("/usr", "fuse"),
       "/usr/bin/ivlora"},
      {"/usr spelt otherwise", "/usr/bin/ivlora", editor_, "/usr/bin/..",
       kSystem + mount_line("/usr", "fuse"), "/usr/bin/ivlora"},
      {"APPIMAGE without APPDIR", "/usr/bin/ivlora", editor_, "-", mounted, "/usr/bin/ivlora"},
      {"empty values", "/usr/bin/ivlora", "", "", mounted, "/usr/bin/ivlora"},
      {"a relative folder", "/usr/bin/ivlora", editor_, "usr", mounted, "/usr/bin/ivlora"},
      {"a relative AppImage path", inside, "Ivlora.AppImage", "/tmp/.mount_IvloraX", mounted,
       inside},
      {"an AppImage that does not exist", inside, (base_ / "gone.AppImage").string(),
       "/tmp/.mount_IvloraX", mounted, inside},
      {"an AppImage that is a folder", inside, base_.string(), "/tmp/.mount_IvloraX", mounted,
       inside},
      {"no mountinfo", inside, ivlora_, "/tmp/.mount_IvloraX", "", inside},
  };
  for (const auto& c : cases) {
    // The dash becomes a null pointer, as getenv returns for an unset variable, while an empty
    // string is passed on as it is, so the two are tried apart.
    const char* appimage = c.appimage == "-" ? nullptr : c.appimage.c_str();
    const char* appdir = c.appdir == "-" ? nullptr : c.appdir.c_str();
    EXPECT_EQ(choose_program_path(c.exe, appimage, appdir, c.mountinfo), c.program) << c.what;
  }
  // With no executable path there is nothing to find inside the mounted folder, so even a fitting
  // AppImage is not returned.
  EXPECT_EQ(choose_program_path(std::nullopt, ivlora_.c_str(), "/tmp/.mount_IvloraX", mounted),
            std::nullopt);
}

TEST_F(ProgramPath, MountPointsAreReadWithTheirEscapes) {
  const std::string exe = "/tmp/my apps\\x/usr/bin/ivlora";
  // mountinfo writes a space as \040 and a backslash as \134, because spaces part its fields.
  // Decoded, this mount point equals the folder passed as APPDIR. The malformed line at the end
  // must not spoil the match.
  const std::string info = kSystem + mount_line("/tmp/my\\040apps\\134x", "fuse.AppImage") +
                           "not a mountinfo line\n";
  EXPECT_EQ(choose_program_path(exe, ivlora_.c_str(), "/tmp/my apps\\x", info), ivlora_);
}

TEST_F(ProgramPath, AFolderNamedThroughALinkStillHoldsTheExecutable) {
  fs::create_directories(base_ / "mount" / "usr" / "bin");
  fs::create_directory_symlink(base_ / "mount", base_ / "link");
  // The executable and the mount line carry the resolved path, while APPDIR names the link, so the
  // two agree only once the link is followed. canonical needs an existing folder, hence the order
  // here. The executable itself is never created.
  const fs::path real = fs::canonical(base_ / "mount");
  const std::string exe = (real / "usr" / "bin" / "ivlora").string();
  const std::string info = kSystem + mount_line(real.string(), "fuse.Ivlora.AppImage");
  EXPECT_EQ(choose_program_path(exe, ivlora_.c_str(), (base_ / "link").c_str(), info), ivlora_);
}

}  // namespace
}  // namespace ivlora::shell::gtk
