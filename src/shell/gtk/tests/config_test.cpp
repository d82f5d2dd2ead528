// The build-time configuration: which shell commands each window may call,
// and when the updater settings count as real.
#include <gtest/gtest.h>

#include "permissions.h"
#include "updater_config.h"

namespace ivlora::config {
namespace {

TEST(Permissions, GrantTheSameShellCommandsToTheThreeWindowsOnly) {
  for (const char* label : {"main", "notify", "timer"}) {
    for (auto cmd : {kShellListen, kShellUnlisten, kShellStartDragging, kShellPopupMenu}) {
      EXPECT_TRUE(shell_command_allowed(label, cmd)) << label << " " << cmd;
    }
    // An allowed window is still held to the list: other window commands are refused, and so is an
    // empty name.
    EXPECT_FALSE(shell_command_allowed(label, "shell:window|close")) << label;
    EXPECT_FALSE(shell_command_allowed(label, "shell:window|set_size")) << label;
    EXPECT_FALSE(shell_command_allowed(label, "")) << label;
  }
  // The label is checked as well as the command: one that every window above may call is refused
  // for an unknown or an empty label.
  EXPECT_FALSE(shell_command_allowed("other", kShellListen));
  EXPECT_FALSE(shell_command_allowed("", kShellListen));
}

TEST(UpdaterConfig, PlaceholdersSwitchUpdatesOff) {
  EXPECT_FALSE(updater_configured(updater_config()));  // the defaults of this build

  // The starting point for the cases below. Each of them changes either the addresses or the key
  // and keeps the other, so a refusal can be traced to that one field.
  UpdaterConfig real{{"https://updates.example.org/r/releases/latest/download/latest.json"},
                     "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWdu"};
  EXPECT_TRUE(updater_configured(real));

  struct Case {
    const char* what;
    UpdaterConfig c;
  };
  // A single placeholder refuses the whole configuration, even beside a usable address. OWNER/REPO
  // counts as a placeholder in the key just as it does in an address.
  const Case off[] = {
      {"empty key", {real.endpoints, ""}},
      {"key placeholder", {real.endpoints, "REPLACE_ME"}},
      {"no address", {{}, real.pubkey}},
      {"address placeholder",
       {{"https://x.org/OWNER/REPO/releases/latest/download/latest.json"}, real.pubkey}},
      {"one of two addresses a placeholder",
       {{real.endpoints[0], "https://x.org/OWNER/REPO/latest.json"}, real.pubkey}},
      {"key holding OWNER/REPO", {real.endpoints, "OWNER/REPO"}},
  };
  for (const auto& c : off) EXPECT_FALSE(updater_configured(c.c)) << c.what;
}

}  // namespace
}  // namespace ivlora::config
