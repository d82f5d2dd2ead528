// Named arguments of a command, the shared replies and the data-change step.
//
// Every argument failure is one text:
//   invalid args `KEY` for command `CMD`: DETAIL
// DETAIL is "command CMD missing required key KEY" for a missing required
// key, otherwise the JSON reader's description of the mismatch. Optional
// arguments take none for a missing key and for null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "commands/dispatcher.h"
#include "db/model.h"
#include "db/settings.h"
#include "state/state.h"

namespace ivlora::commands {

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view detail);

Result<std::string> arg_string(const Call& c, std::string_view key);
// The same string read in place, for texts too large to copy (a backup's
// whole text); it lives as long as the call.
Result<const std::string*> arg_string_ref(const Call& c, std::string_view key);
Result<int64_t> arg_i64(const Call& c, std::string_view key);
Result<bool> arg_bool(const Call& c, std::string_view key);
Result<double> arg_f64(const Call& c, std::string_view key);
Result<std::optional<int64_t>> arg_opt_i64(const Call& c, std::string_view key);
Result<std::optional<std::string>> arg_opt_string(const Call& c, std::string_view key);
Result<ReminderInput> arg_reminder_input(const Call& c, std::string_view key);
Result<CategoryInput> arg_category_input(const Call& c, std::string_view key);
Result<Settings> arg_settings(const Call& c, std::string_view key);

// ---- declared arguments ----
//
// A command's arguments are declared where it is registered:
//   add_command(t, "set_reminder_enabled", set_reminder_enabled,
//               arg::i64("id"), arg::boolean("enabled"));
// The table reads them in that order with the arg_* readers above, rejects
// the call at the first failure (nothing after it runs), and hands the
// values to the handler after its Call& and AppState&:
//   void set_reminder_enabled(Call& c, AppState& st, int64_t id, bool enabled);
// The declaration is also what the contract file lists for the pages, so
// the keys a handler gets and the keys the page wrappers send are checked
// against each other.
template <class T>
struct Param {
  ArgSpec spec;
  Result<T> (*read)(const Call&, std::string_view);
};

namespace arg {
inline Param<std::string> string(std::string_view key) {
  return {{key, "string", true}, arg_string};
}
inline Param<const std::string*> string_ref(std::string_view key) {
  return {{key, "string", true}, arg_string_ref};
}
inline Param<int64_t> i64(std::string_view key) { return {{key, "integer", true}, arg_i64}; }
inline Param<bool> boolean(std::string_view key) { return {{key, "boolean", true}, arg_bool}; }
inline Param<double> f64(std::string_view key) { return {{key, "number", true}, arg_f64}; }
inline Param<std::optional<int64_t>> opt_i64(std::string_view key) {
  return {{key, "integer", false}, arg_opt_i64};
}
inline Param<std::optional<std::string>> opt_string(std::string_view key) {
  return {{key, "string", false}, arg_opt_string};
}
inline Param<ReminderInput> reminder_input(std::string_view key) {
  return {{key, "ReminderInput", true}, arg_reminder_input};
}
inline Param<CategoryInput> category_input(std::string_view key) {
  return {{key, "CategoryInput", true}, arg_category_input};
}
inline Param<Settings> settings(std::string_view key) {
  return {{key, "Settings", true}, arg_settings};
}
}  // namespace arg

namespace detail {
template <class Then>
void read_args(Call&, Then&& then) {
  then();
}
template <class Then, class T, class... Rest>
void read_args(Call& c, Then&& then, const Param<T>& first, const Rest&... rest) {
  Result<T> r = first.read(c, first.spec.key);
  if (!r.ok()) return c.reject(r.error());
  read_args(
      c, [&](auto&&... more) { then(std::move(r).value(), std::forward<decltype(more)>(more)...); },
      rest...);
}
}  // namespace detail

template <class Handler, class... T>
void add_command(CommandTable& t, std::string_view name, Handler handler, Param<T>... params) {
  t.add(
      name,
      [handler, params...](Call& c, AppState& st) {
        detail::read_args(
            c, [&](auto&&... v) { handler(c, st, std::forward<decltype(v)>(v)...); }, params...);
      },
      std::vector<ArgSpec>{params.spec...});
}

template <class Handler, class... T>
void add_plain_command(CommandTable& t, std::string_view name, Handler handler,
                       Param<T>... params) {
  t.add_plain(
      name,
      [handler, params...](Call& c) {
        detail::read_args(
            c, [&](auto&&... v) { handler(c, std::forward<decltype(v)>(v)...); }, params...);
      },
      std::vector<ArgSpec>{params.spec...});
}

// Reads one argument into `var` or rejects the call and returns from the
// handler, for a handler registered without a declaration. Arguments are
// read in their declared order, so the first failure is the one reported
// and nothing after it runs.
#define IVL_ARG(call, var, expr)                            \
  auto IVL_CONCAT_(ivl_arg_, __LINE__) = (expr);            \
  if (!IVL_CONCAT_(ivl_arg_, __LINE__).ok()) {              \
    (call).reject(IVL_CONCAT_(ivl_arg_, __LINE__).error()); \
    return;                                                 \
  }                                                         \
  auto var = std::move(IVL_CONCAT_(ivl_arg_, __LINE__)).value()

// Runs `f` on the connection with the database lock held and gives back what
// it returns. The lock is released before the caller replies or emits.
template <class F>
auto with_db(AppState& st, F&& f) -> decltype(f(std::declval<db::Connection&>())) {
  auto db = st.db.lock();
  return f(*db);
}

// The one reply path. A value goes back as the JSON text its writer makes
// (db/json_write.h); a failure as its text.
void reply_string(Call& c, std::string_view text);
void reply_null(Call& c, const Status& s);
template <class T, class Write>
void reply_with(Call& c, const Result<T>& r, Write&& write) {
  if (r.ok()) {
    c.resolve(write(r.value()));
  } else {
    c.reject(r.error());
  }
}

// Current UTC time in whole Unix seconds, from the state's clock.
int64_t now_unix(const AppState& st);

// After a change to reminders, categories, history or stored settings:
// "pavix://data-changed" to every window (a failure is ignored), then a
// wake-up for the scheduler.
void notify_data_changed(AppState& st);

// What follows any change of the stored settings, whichever command made
// it (an edit, an import, a reset): autostart, the broadcast, and the
// notification window, tray item, timer window and banner switch brought in
// line with the new values. The usage counts of an edit are update_settings'
// own.
void apply_settings_change(AppState& st, const Settings& before, const Settings& after);

// Replies: the value's JSON text, or the failure's text as the rejection.
void reply_settings(Call& c, const Result<Settings>& r);
void reply_reminders(Call& c, const Result<std::vector<Reminder>>& r);

}  // namespace ivlora::commands
