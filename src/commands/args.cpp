/*
 * Turns the named JSON arguments of a command call into typed values, and results back into the
 * call's reply. The arg_* readers go through `required` or `optional`, which look the key up, run
 * a JSON reader on the value and put any failure into the shared error text. A failed read is only
 * returned, so the caller has to reject the call with it. The reply functions settle the call
 * themselves, resolving with JSON text or rejecting with the error's text.
 */
#include "commands/args.h"

#include "db/json_read.h"
#include "db/json_write.h"
#include "db/records_json.h"

namespace ivlora::commands {

namespace {

// The value under `key`, or none when the arguments hold no such key.
const nlohmann::json* find_arg(const Call& c, std::string_view key) {
  const auto& a = c.args();
  // Arguments that are not an object count as holding no keys: a required reader then reports its
  // key missing, an optional one gives none.
  if (!a.is_object()) return nullptr;
  auto it = a.find(key);
  return it == a.end() ? nullptr : &*it;
}

Err missing(const Call& c, std::string_view key) {
  std::string detail = "command ";
  detail += c.command();
  detail += " missing required key ";
  detail += key;
  return make_err(invalid_args_text(c.command(), key, detail));
}

// Passes a success through unchanged and puts the reader's error behind the key and command, so
// the reader itself need not know either.
template <class T>
Result<T> wrap(const Call& c, std::string_view key, Result<T> r) {
  if (r.ok()) return r;
  return make_err(invalid_args_text(c.command(), key, r.error()));
}

template <class T, class Read>
Result<T> required(const Call& c, std::string_view key, Read read) {
  const nlohmann::json* v = find_arg(c, key);
  // Only an absent key is missing. A key holding null goes on to the reader, which decides whether
  // null fits and words the failure.
  if (v == nullptr) return missing(c, key);
  return wrap<T>(c, key, read(*v));
}

template <class T, class Read>
Result<std::optional<T>> optional(const Call& c, std::string_view key, Read read) {
  const nlohmann::json* v = find_arg(c, key);
  // Only absence and null give none; a value of the wrong type still fails below instead of
  // passing for an omitted argument.
  if (v == nullptr || v->is_null()) return std::optional<T>{};
  auto r = read(*v);
  if (!r.ok()) return make_err(invalid_args_text(c.command(), key, r.error()));
  return std::optional<T>{std::move(r).value()};
}

}  // namespace

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view detail) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += detail;
  return s;
}

Result<std::string> arg_string(const Call& c, std::string_view key) {
  return required<std::string>(c, key, json_get_string);
}
Result<const std::string*> arg_string_ref(const Call& c, std::string_view key) {
  return required<const std::string*>(c, key, [](const nlohmann::json& v) -> Result<const std::string*> {
    // Must come before get_ref, which throws on a type mismatch; this way the mismatch becomes an
    // ordinary error. The pointer returned refers into the call's own arguments.
    if (!v.is_string()) return json_invalid_type(v, "a string");
    return &v.get_ref<const std::string&>();
  });
}
Result<int64_t> arg_i64(const Call& c, std::string_view key) {
  return required<int64_t>(c, key, json_get_i64);
}
Result<bool> arg_bool(const Call& c, std::string_view key) {
  return required<bool>(c, key, json_get_bool);
}
Result<double> arg_f64(const Call& c, std::string_view key) {
  return required<double>(c, key, json_get_f64);
}
Result<std::optional<int64_t>> arg_opt_i64(const Call& c, std::string_view key) {
  return optional<int64_t>(c, key, json_get_i64);
}
Result<std::optional<std::string>> arg_opt_string(const Call& c, std::string_view key) {
  return optional<std::string>(c, key, json_get_string);
}
Result<ReminderInput> arg_reminder_input(const Call& c, std::string_view key) {
  return required<ReminderInput>(c, key, read_reminder_input);
}
Result<CategoryInput> arg_category_input(const Call& c, std::string_view key) {
  return required<CategoryInput>(c, key, read_category_input);
}
Result<Settings> arg_settings(const Call& c, std::string_view key) {
  return required<Settings>(c, key, decode_settings_arg);
}

int64_t now_unix(const AppState& st) { return st.clock.unix_seconds(); }

void notify_data_changed(AppState& st) {
  (void)emit_data_changed(st);
  wake_scheduler(st);
}

void reply_string(Call& c, std::string_view text) {
  std::string out;
  // resolve takes JSON text, so plain text has to become a quoted JSON string first: abc is sent
  // as "abc", quotes included.
  json_write::put_string(out, text);
  c.resolve(std::move(out));
}

void reply_null(Call& c, const Status& s) {
  if (s.ok()) {
    // This is the JSON literal null, not a string holding that word.
    c.resolve("null");
  } else {
    c.reject(s.error());
  }
}

void reply_settings(Call& c, const Result<Settings>& r) { reply_with(c, r, write_settings_json); }

void reply_reminders(Call& c, const Result<std::vector<Reminder>>& r) {
  reply_with(c, r, write_reminders_json);
}

}  // namespace ivlora::commands
