// Writes the back end's command names, event names and the commands of the
// small windows to a file, which the front end's tests read to hold the
// page bridge against them. Also checks the table itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "state/state.h"

namespace ivlora {
namespace {

TEST(Contract, SmallWindowsCommandsExistAndTheNamesAreWritten) {
  const auto names = commands::command_table().names();
  for (auto c : commands::kNotifyPageCommands) {
    EXPECT_NE(commands::command_table().find(c), nullptr) << c;
  }
  for (auto c : commands::kTimerPageCommands) {
    EXPECT_NE(commands::command_table().find(c), nullptr) << c;
  }

  nlohmann::ordered_json out;
  out["commands"] = names;
  out["events"] = nlohmann::json::array();
  for (const char* e : kEventNames) out["events"].push_back(e);
  out["windows"]["notify"] = nlohmann::json::array();
  for (auto c : commands::kNotifyPageCommands) out["windows"]["notify"].push_back(c);
  out["windows"]["timer"] = nlohmann::json::array();
  for (auto c : commands::kTimerPageCommands) out["windows"]["timer"].push_back(c);

  const std::filesystem::path file = IVLORA_CONTRACT_FILE;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream f(file, std::ios::trunc);
  f << out.dump(2) << '\n';
  f.close();
  ASSERT_TRUE(f) << file;
}

}  // namespace
}  // namespace ivlora
