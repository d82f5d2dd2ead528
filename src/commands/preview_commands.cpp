// preview_reminder and preview_notification: one preview card each.
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/store.h"
#include "notify/cards.h"
#include "notify/pause.h"

namespace ivlora::commands {

namespace {

void preview_reminder(Call& c, AppState& st) {
  IVL_ARG(c, id, arg_i64(c, "id"));
  Result<std::optional<Reminder>> r =
      with_db(st, [&](db::Connection& db) { return fetch_reminder(db, id); });
  if (!r.ok()) return c.reject(r.error());
  if (!*r) return c.reject("Reminder not found.");
  const Reminder& reminder = **r;

  std::optional<Category> category;
  if (reminder.categoryId) {
    Result<std::optional<Category>> cat =
        with_db(st, [&](db::Connection& db) { return find_category(db, *reminder.categoryId); });
    if (!cat.ok()) return c.reject(cat.error());
    category = *cat;
  }

  std::optional<std::string> icon = reminder.icon;
  if (!icon && category) icon = category->icon;
  std::optional<std::string> label;
  if (category) label = category->name + " \u00b7 Preview";
  show_preview_card(st, card_gradient(reminder, category), reminder.title, reminder.description,
                    icon, label);
  c.resolve("null");
}

void preview_notification(Call& c, AppState& st) {
  IVL_ARG(c, gradient, arg_string(c, "gradientId"));
  IVL_ARG(c, title, arg_opt_string(c, "title"));
  IVL_ARG(c, body, arg_opt_string(c, "body"));
  IVL_ARG(c, icon, arg_opt_string(c, "icon"));
  IVL_ARG(c, category, arg_opt_string(c, "category"));
  show_preview_card(st, gradient, title, body, icon, category);
  c.resolve("null");
}

}  // namespace

void register_preview_commands(CommandTable& t) {
  t.add("preview_reminder", preview_reminder);
  t.add("preview_notification", preview_notification);
}

}  // namespace ivlora::commands
