// The private file writer behind backups: owner-only from the start, and
// never a half-written file under the final name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "sys/files.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;

// Writes `pieces` one after the other, then fails when `fail` is set.
std::function<Status(const ByteSink&)> producer(std::vector<std::string> pieces, bool fail) {
  return [=](const ByteSink& sink) -> Status {
    for (const auto& p : pieces) IVL_TRY(sink(p));
    if (fail) return make_err("No space left on device");
    return {};
  };
}

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(PrivateFile, WrittenOwnerOnlyWhateverTheUmask) {
  testing::TempDir tmp("private");
  const fs::path target = tmp.path() / "backup.json";
  const mode_t old = ::umask(0);
  const Status r = write_private_file(target, producer({"{\n", "}"}, false));
  ::umask(old);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::read_file(target), "{\n}");
  struct stat sb {};
  ASSERT_EQ(::stat(target.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(tmp.path()), 1u);
}

TEST(PrivateFile, ReplacesAnExistingFileWhole) {
  testing::TempDir tmp("private");
  const fs::path target = tmp.path() / "backup.json";
  testing::write_file(target, "an older and much longer backup");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_TRUE(write_private_file(target, producer({"new"}, false)).ok());
  EXPECT_EQ(testing::read_file(target), "new");
  struct stat sb {};
  ASSERT_EQ(::stat(target.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
}

// A write that fails half way leaves the earlier file as it was and no
// temporary file behind.
TEST(PrivateFile, FailureKeepsTheOldFileAndLeavesNothingElse) {
  testing::TempDir tmp("private");
  const fs::path target = tmp.path() / "backup.json";
  testing::write_file(target, "the earlier backup");
  const Status r = write_private_file(target, producer({"{\n  \"app\": ", "\"Ivl"}, true));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No space left on device");
  EXPECT_EQ(testing::read_file(target), "the earlier backup");
  EXPECT_EQ(entries(tmp.path()), 1u);

  const Status fresh = write_private_file(tmp.path() / "other.json", producer({"x"}, true));
  ASSERT_FALSE(fresh.ok());
  EXPECT_EQ(entries(tmp.path()), 1u);
}

TEST(PrivateFile, MissingFolderIsTheSystemsText) {
  testing::TempDir tmp("private");
  const Status r = write_private_file(tmp.path() / "gone" / "backup.json", producer({"x"}, false));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
}

}  // namespace
}  // namespace ivlora
