// bootstrap and list_reminders: the two commands whose whole work is here.
#include "app_config.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/json_write.h"
#include "db/records_json.h"
#include "db/store.h"
#include "sys/process.h"

namespace ivlora::commands {

namespace {

struct BootstrapReply {
  Settings settings;
  std::vector<Category> categories;
  std::string dataDir;
  bool placesWindows = true;
};

std::string write_bootstrap_reply(const BootstrapReply& b) {
  std::string out;
  json_write::Object j(out);
  j.key("settings") += write_settings_json(b.settings);
  j.key("categories") += write_categories_json(b.categories);
  j.field("platform", "linux");
  j.field("version", config::kVersion);
  j.field("dataDir", b.dataDir);
  // False where the desktop decides where the small windows appear: the
  // settings of their place then say so.
  j.field("placesWindows", b.placesWindows);
  j.close();
  return out;
}

void bootstrap(Call& c, AppState& st) {
  const Settings settings = settings_snapshot(st);
  const bool places_windows = st.shell.places_windows();
  auto reply = with_db(st, [&](db::Connection& db) -> Result<BootstrapReply> {
    IVL_ASSIGN_OR_RETURN(auto cats, fetch_categories(db));
    return BootstrapReply{settings, std::move(cats), utf8_lossy(st.data_dir.native()),
                          places_windows};
  });
  reply_with(c, reply, write_bootstrap_reply);
}

void list_reminders(Call& c, AppState& st) {
  reply_reminders(c, with_db(st, [](db::Connection& db) { return fetch_reminders(db); }));
}

}  // namespace

void register_core_commands(CommandTable& t) {
  add_command(t, "bootstrap", bootstrap);
  add_command(t, "list_reminders", list_reminders);
}

}  // namespace ivlora::commands
