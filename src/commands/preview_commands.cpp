// preview_reminder and preview_notification: one preview card each.
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "db/store.h"
#include "notify/cards.h"
#include "notify/pause.h"

namespace ivlora::commands {

namespace {

// The reminder and its category are read in two with_db calls, and the card is shown only after
// both have succeeded.
void preview_reminder(Call& c, AppState& st, int64_t id) {
  Result<std::optional<Reminder>> r =
      with_db(st, [&](db::Connection& db) { return fetch_reminder(db, id); });
  if (!r.ok()) return c.reject(r.error());
  // Two layers are told apart: a failed read is an error of the Result, while an id without a row
  // is a good Result holding an empty optional. Past both checks the double dereference below is
  // valid.
  if (!*r) return c.reject("Reminder not found.");
  const Reminder& reminder = **r;

  std::optional<Category> category;
  if (reminder.categoryId) {
    Result<std::optional<Category>> cat =
        with_db(st, [&](db::Connection& db) { return find_category(db, *reminder.categoryId); });
    if (!cat.ok()) return c.reject(cat.error());
    // A category that is not found is no error: the optional stays empty and the card is shown
    // without a label.
    category = *cat;
  }

  std::optional<std::string> icon = reminder.icon;
  // The reminder's own icon wins; the category's only fills a gap, and may itself be missing.
  if (!icon && category) icon = category->icon;
  std::optional<std::string> label;
  // A category named Health gives "Health · Preview".
  if (category) label = category->name + " \u00b7 Preview";
  show_preview_card(st, card_gradient(reminder, category), reminder.title, reminder.description,
                    icon, label);
  c.resolve("null");
}

void preview_notification(Call& c, AppState& st, std::string gradient,
                          std::optional<std::string> title, std::optional<std::string> body,
                          std::optional<std::string> icon, std::optional<std::string> category) {
  show_preview_card(st, gradient, title, body, icon, category);
  c.resolve("null");
}

}  // namespace

void register_preview_commands(CommandTable& t) {
  add_command(t, "preview_reminder", preview_reminder, arg::i64("id"));
  add_command(t, "preview_notification", preview_notification, arg::string("gradientId"),
              arg::opt_string("title"), arg::opt_string("body"), arg::opt_string("icon"),
              arg::opt_string("category"));
}

}  // namespace ivlora::commands
