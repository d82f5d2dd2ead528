// Checked reading of parsed JSON values. Integer fields never go through
// get<>(), which truncates 15.5, wraps 2^63 and turns 256 into a u8 0: a
// number with a fraction or exponent is refused, and the range is checked.
//
// Failure texts, one pattern for all callers:
//   invalid type: <what was found>, expected <what was wanted>
//   invalid value: <what was found>, expected <what was wanted>
//   missing field `<key>`
// where <what was found> is one of: null, boolean true, integer 256,
// floating point 15.5, string "7", sequence, map.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace ivlora {

// "string \"7\"", "integer 256", "floating point 15.5", ...
std::string describe_json_value(const nlohmann::json& v);
Err json_invalid_type(const nlohmann::json& v, std::string_view expected);
Err json_invalid_value(const nlohmann::json& v, std::string_view expected);
Err json_missing_field(std::string_view key);

Result<int64_t> json_get_i64(const nlohmann::json& v);
Result<uint8_t> json_get_u8(const nlohmann::json& v);
// Any number, integer or not.
Result<double> json_get_f64(const nlohmann::json& v);
Result<bool> json_get_bool(const nlohmann::json& v);
Result<std::string> json_get_string(const nlohmann::json& v);

// null is none; anything else as above.
Result<std::optional<int64_t>> json_get_opt_i64(const nlohmann::json& v);
Result<std::optional<double>> json_get_opt_f64(const nlohmann::json& v);
Result<std::optional<bool>> json_get_opt_bool(const nlohmann::json& v);
Result<std::optional<std::string>> json_get_opt_string(const nlohmann::json& v);

Result<std::vector<int64_t>> json_get_i64_list(const nlohmann::json& v);
Result<std::vector<uint8_t>> json_get_u8_list(const nlohmann::json& v);
Result<std::vector<std::string>> json_get_string_list(const nlohmann::json& v);

// Overloads by target type, for the field tables below.
Status json_read_into(const nlohmann::json& v, int64_t& out);
Status json_read_into(const nlohmann::json& v, uint8_t& out);
Status json_read_into(const nlohmann::json& v, double& out);
Status json_read_into(const nlohmann::json& v, bool& out);
Status json_read_into(const nlohmann::json& v, std::string& out);
Status json_read_into(const nlohmann::json& v, std::optional<int64_t>& out);
Status json_read_into(const nlohmann::json& v, std::optional<double>& out);
Status json_read_into(const nlohmann::json& v, std::optional<bool>& out);
Status json_read_into(const nlohmann::json& v, std::optional<std::string>& out);
Status json_read_into(const nlohmann::json& v, std::vector<int64_t>& out);
Status json_read_into(const nlohmann::json& v, std::vector<uint8_t>& out);
Status json_read_into(const nlohmann::json& v, std::vector<std::string>& out);

// ---- table-driven record reader ----

enum class Need { Required, Optional };

template <class Rec>
struct FieldSpec {
  std::string_view key;
  Need need;
  Status (*read)(const nlohmann::json& v, Rec& rec);
};

namespace detail {
template <class T>
struct member_of;
template <class R, class M>
struct member_of<M R::*> {
  using record = R;
};
}  // namespace detail

// field<&Rec::member>("key", Need::Required): reads the key into the member
// with the json_read_into overload of the member's type.
template <auto Member>
constexpr FieldSpec<typename detail::member_of<decltype(Member)>::record> field(
    std::string_view key, Need need) {
  using R = typename detail::member_of<decltype(Member)>::record;
  return {key, need,
          [](const nlohmann::json& v, R& r) -> Status { return json_read_into(v, r.*Member); }};
}

// Reads an object into rec, which holds the defaults of the optional fields.
// Keys match exactly; unknown keys are skipped unexamined. Present keys are
// checked in declaration order and the first wrong one is reported; then the
// first required field that is missing, in declaration order.
template <class Rec>
Status read_record(const nlohmann::json& v, Rec& rec, std::span<const FieldSpec<Rec>> fields,
                   std::string_view what) {
  if (!v.is_object()) return json_invalid_type(v, what);
  for (const auto& f : fields) {
    auto it = v.find(f.key);
    if (it != v.end()) IVL_TRY(f.read(*it, rec));
  }
  for (const auto& f : fields) {
    if (f.need == Need::Required && !v.contains(f.key)) return json_missing_field(f.key);
  }
  return {};
}

// A JSON array of such objects, each read over a copy of proto.
template <class Rec>
Result<std::vector<Rec>> read_record_list(const nlohmann::json& v, const Rec& proto,
                                          std::span<const FieldSpec<Rec>> fields,
                                          std::string_view what) {
  if (!v.is_array()) return json_invalid_type(v, "a sequence");
  std::vector<Rec> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    Rec r = proto;
    IVL_TRY(read_record(e, r, fields, what));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace ivlora
