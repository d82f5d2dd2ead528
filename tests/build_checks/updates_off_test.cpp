// A build with IVLORA_UPDATES=OFF (the Debian package) keeps its updater off
// even when a real release address and key were configured: this program
// is compiled with both, and with the switch.
#include <gtest/gtest.h>

#include "updater_config.h"

namespace ivlora::config {
namespace {

TEST(UpdatesOff, WinsOverAConfiguredReleaseAddressAndKey) {
  // What was configured would switch updates on by itself.
  const UpdaterConfig configured{{IVLORA_UPDATER_ENDPOINT}, IVLORA_UPDATER_PUBKEY};
  ASSERT_TRUE(updater_configured(configured));

  const UpdaterConfig built = updater_config();
  EXPECT_TRUE(built.endpoints.empty());
  EXPECT_TRUE(built.pubkey.empty());
  EXPECT_FALSE(updater_configured(built));
}

}  // namespace
}  // namespace ivlora::config
