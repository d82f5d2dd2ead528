// bootstrap and list_reminders: the two commands whose whole work is here.
#include <nlohmann/json.hpp>

#include "app_config.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/records_json.h"
#include "db/store.h"
#include "lib/process.h"

namespace ivlora::commands {

namespace {

std::string json_string(std::string_view s) { return nlohmann::json(std::string(s)).dump(); }

void bootstrap(Call& c, AppState& st) {
  const Settings settings = settings_snapshot(st);
  Result<std::vector<Category>> cats = [&] {
    auto db = st.db.lock();
    return fetch_categories(*db);
  }();
  if (!cats.ok()) return c.reject(cats.error());

  // Written straight into one text, keys in their fixed order.
  std::string out = "{\"settings\":";
  out += write_settings_json(settings);
  out += ",\"categories\":";
  out += write_categories_json(cats.value());
  out += ",\"platform\":\"linux\",\"version\":";
  out += json_string(config::kVersion);
  out += ",\"dataDir\":";
  out += json_string(utf8_lossy(st.data_dir.native()));
  out += '}';
  c.resolve(std::move(out));
}

void list_reminders(Call& c, AppState& st) {
  Result<std::vector<Reminder>> rs = [&] {
    auto db = st.db.lock();
    return fetch_reminders(*db);
  }();
  reply_reminders(c, rs);
}

}  // namespace

void register_core_commands(CommandTable& t) {
  t.add("bootstrap", bootstrap);
  t.add("list_reminders", list_reminders);
}

}  // namespace ivlora::commands
