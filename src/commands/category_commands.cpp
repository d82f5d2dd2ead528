// list_categories, save_category and delete_category. Every answer is the
// whole fresh list, so the pages replace their copy in one step.
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "commands/rules.h"
#include "db/records_json.h"
#include "db/store.h"
#include "base/text.h"
#include "db/validate.h"

namespace ivlora::commands {

// Trimming comes before measuring, so outer blanks neither count toward kCategoryNameMax nor reach
// the store. A name of blanks alone ends up empty and gives nullopt; one of exactly
// kCategoryNameMax passes.
std::optional<std::string> category_name(std::string_view raw) {
  const std::string_view name = trim_unicode(raw);
  if (name.empty() || utf8_length(name) > kCategoryNameMax) return std::nullopt;
  return std::string(name);
}

namespace {

void reply_categories(Call& c, const Result<std::vector<Category>>& r) {
  reply_with(c, r, write_categories_json);
}

// A change, then the fresh list; the data-change step only after both.
template <class Change>
void change_categories(Call& c, AppState& st, Change change) {
  Result<std::vector<Category>> r =
      with_db(st, [&](db::Connection& db) -> Result<std::vector<Category>> {
        // A failed change leaves the lambda here with its own error, so no list is read and r
        // carries that error to the page.
        IVL_TRY(change(db));
        return fetch_categories(db);
      });
  if (r.ok()) notify_data_changed(st);
  reply_categories(c, r);
}

void list_categories(Call& c, AppState& st) {
  reply_categories(c, with_db(st, [](db::Connection& db) { return fetch_categories(db); }));
}

void save_category(Call& c, AppState& st, CategoryInput input) {
  const int64_t now = now_unix(st);
  change_categories(c, st, [&](db::Connection& db) -> Status {
    const auto name = category_name(input.name);
    if (!name) return make_err(kCategoryNameText);
    // The name is tested first, so a form with a bad name and a bad icon reports the name. Icon
    // and gradient are tested as sent, untrimmed, and share one text.
    if (!is_slug(input.icon) || !is_gradient_id(input.gradientId)) {
      return make_err(kCategoryFormText);
    }
    // Presence decides, not the value: an id of 0 still means an update. Only a new row receives
    // the time.
    if (input.id) return update_category(db, *input.id, *name, input.icon, input.gradientId);
    return insert_category(db, *name, input.icon, input.gradientId, now);
  });
}

void delete_category(Call& c, AppState& st, int64_t id) {
  change_categories(c, st, [&](db::Connection& db) -> Status {
    // Two layers: a failed read returns here, while an empty optional passes the built-in test and
    // leaves the answer to delete_category_row.
    IVL_ASSIGN_OR_RETURN(const auto builtin, category_builtin(db, id));
    if (builtin && *builtin) return make_err(kCategoryBuiltinText);
    return delete_category_row(db, id);
  });
}

}  // namespace

void register_category_commands(CommandTable& t) {
  add_command(t, "list_categories", list_categories);
  add_command(t, "save_category", save_category, arg::category_input("input"));
  add_command(t, "delete_category", delete_category, arg::i64("id"));
}

}  // namespace ivlora::commands
