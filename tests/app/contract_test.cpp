// Writes the back end's command names with the argument keys of each, the
// event names and the commands of the small windows to a file, which the
// front end's tests read to hold the page bridge against them. Also checks
// the table itself.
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
  // The keys each handler is given, as its registration declares them; the
  // front end holds every wrapper's argument object against these.
  out["args"] = nlohmann::ordered_json::object();
  for (const auto& name : names) {
    const auto* entry = commands::command_table().find(name);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_TRUE(entry->args.has_value())
        << name << " is registered without declaring its arguments";
    auto& list = out["args"][name] = nlohmann::ordered_json::array();
    for (const auto& a : *entry->args) {
      list.push_back({{"key", a.key}, {"type", a.type}, {"required", a.required}});
    }
  }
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
