/*
 * Converts single parsed JSON values to C++ types, or to an Err saying what was found and what was
 * wanted. The scalar getters hold the type and range checks. The optional and list readers wrap
 * them through opt_of and list_of, so a list element or a non-null optional is judged exactly as a
 * plain value is. The json_read_into overloads sit on top and pass a getter's result to assign.
 */
#include "db/json_read.h"

#include <limits>

#include "base/text.h"

namespace ivlora {

using nlohmann::json;

namespace {

// A strict dump throws on invalid UTF-8; the replace handler writes U+FFFD instead, so building an
// error message can't throw for that reason.
std::string dump_value(const json& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string describe_json_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return v.get<bool>() ? "boolean true" : "boolean false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer " + dump_value(v);
    case json::value_t::number_float:
      return "floating point " + dump_value(v);
    // Wrapping the excerpt in json again makes dump add the quotes and escapes, so the text 7
    // reads as string "7" and can't be mistaken for integer 7.
    case json::value_t::string:
      // A bad value is quoted, not copied whole: a message stays short
      // whatever was sent.
      return "string " + dump_value(json(excerpt(v.get_ref<const std::string&>())));
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      return "nothing";
  }
  return "unknown";
}

Err json_invalid_type(const json& v, std::string_view expected) {
  return Err{"invalid type: " + describe_json_value(v) + ", expected " + std::string(expected)};
}

// For a number of an accepted kind but outside the range: 256 read as u8 gives "invalid value:
// integer 256, expected u8", while 15.5 goes to json_invalid_type.
Err json_invalid_value(const json& v, std::string_view expected) {
  return Err{"invalid value: " + describe_json_value(v) + ", expected " + std::string(expected)};
}

Err json_missing_field(std::string_view key) {
  return Err{"missing field `" + std::string(key) + "`"};
}

Result<int64_t> json_get_i64(const json& v) {
  // is_number_integer() is also true for unsigned values, and get_ref throws if the type asked for
  // isn't the stored one, so unsigned has to be excluded here. The parser stores non-negative
  // integers as unsigned: -5 takes this branch, 5 the next.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    return v.get_ref<const json::number_integer_t&>();
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get_ref<const json::number_unsigned_t&>();
    // Compared before the cast: 9223372036854775807 passes, 9223372036854775808 is refused instead
    // of turning negative.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return json_invalid_value(v, "i64");
    }
    return static_cast<int64_t>(u);
  }
  return json_invalid_type(v, "i64");
}

Result<uint8_t> json_get_u8(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get_ref<const json::number_unsigned_t&>();
    if (u > 255) return json_invalid_value(v, "u8");
    return static_cast<uint8_t>(u);
  }
  // Unsigned values have already returned, so this sees signed storage only: a parsed -1, or a
  // number built in code from an int.
  if (v.is_number_integer()) {
    const auto i = v.get_ref<const json::number_integer_t&>();
    if (i < 0 || i > 255) return json_invalid_value(v, "u8");
    return static_cast<uint8_t>(i);
  }
  return json_invalid_type(v, "u8");
}

Result<double> json_get_f64(const json& v) {
  if (v.is_number_float()) return v.get_ref<const json::number_float_t&>();
  // The cast rounds integers a double can't hold: 9007199254740993 (2^53 + 1) becomes
  // 9007199254740992 without an error.
  if (v.is_number_unsigned()) {
    return static_cast<double>(v.get_ref<const json::number_unsigned_t&>());
  }
  if (v.is_number_integer()) {
    return static_cast<double>(v.get_ref<const json::number_integer_t&>());
  }
  return json_invalid_type(v, "f64");
}

Result<bool> json_get_bool(const json& v) {
  if (!v.is_boolean()) return json_invalid_type(v, "a boolean");
  return v.get_ref<const json::boolean_t&>();
}

Result<std::string> json_get_string(const json& v) {
  if (!v.is_string()) return json_invalid_type(v, "a string");
  return v.get_ref<const json::string_t&>();
}

namespace {

template <class T, class F>
Result<std::optional<T>> opt_of(const json& v, F get) {
  // Null is settled before the getter runs, since the getter would refuse it. Other failures keep
  // the getter's text, so the message doesn't mention that null was allowed.
  if (v.is_null()) return std::optional<T>{};
  auto r = get(v);
  if (!r.ok()) return std::move(r).take_err();
  return std::optional<T>{std::move(r).value()};
}

// All or nothing: the first bad element's error is returned, without its index, and the elements
// read so far are dropped. An empty array gives an empty vector; null is refused.
template <class T, class F>
Result<std::vector<T>> list_of(const json& v, F get) {
  if (!v.is_array()) return json_invalid_type(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = get(e);
    if (!r.ok()) return std::move(r).take_err();
    out.push_back(std::move(r).value());
  }
  return out;
}

// Moves the value into out only on success, so after a failure the target still holds what it had,
// such as a default.
template <class T>
Status assign(Result<T> r, T& out) {
  if (!r.ok()) return std::move(r).take_err();
  out = std::move(r).value();
  return {};
}

}  // namespace

Result<std::optional<int64_t>> json_get_opt_i64(const json& v) {
  return opt_of<int64_t>(v, json_get_i64);
}
Result<std::optional<double>> json_get_opt_f64(const json& v) {
  return opt_of<double>(v, json_get_f64);
}
Result<std::optional<bool>> json_get_opt_bool(const json& v) {
  return opt_of<bool>(v, json_get_bool);
}
Result<std::optional<std::string>> json_get_opt_string(const json& v) {
  return opt_of<std::string>(v, json_get_string);
}

Result<std::vector<int64_t>> json_get_i64_list(const json& v) {
  return list_of<int64_t>(v, json_get_i64);
}
Result<std::vector<uint8_t>> json_get_u8_list(const json& v) {
  return list_of<uint8_t>(v, json_get_u8);
}
Result<std::vector<std::string>> json_get_string_list(const json& v) {
  return list_of<std::string>(v, json_get_string);
}

// The target binds as a non-const reference, so its exact type picks the overload; an int target,
// for example, matches none and doesn't compile.
Status json_read_into(const json& v, int64_t& out) { return assign(json_get_i64(v), out); }
Status json_read_into(const json& v, uint8_t& out) { return assign(json_get_u8(v), out); }
Status json_read_into(const json& v, double& out) { return assign(json_get_f64(v), out); }
Status json_read_into(const json& v, bool& out) { return assign(json_get_bool(v), out); }
Status json_read_into(const json& v, std::string& out) { return assign(json_get_string(v), out); }
Status json_read_into(const json& v, std::optional<int64_t>& out) {
  return assign(json_get_opt_i64(v), out);
}
Status json_read_into(const json& v, std::optional<double>& out) {
  return assign(json_get_opt_f64(v), out);
}
Status json_read_into(const json& v, std::optional<bool>& out) {
  return assign(json_get_opt_bool(v), out);
}
Status json_read_into(const json& v, std::optional<std::string>& out) {
  return assign(json_get_opt_string(v), out);
}
Status json_read_into(const json& v, std::vector<int64_t>& out) {
  return assign(json_get_i64_list(v), out);
}
Status json_read_into(const json& v, std::vector<uint8_t>& out) {
  return assign(json_get_u8_list(v), out);
}
Status json_read_into(const json& v, std::vector<std::string>& out) {
  return assign(json_get_string_list(v), out);
}

}  // namespace ivlora
