// The one way replies are written: compact JSON text appended straight to a
// string, keys in the order the writer gives them, without a document built
// first. The output is byte for byte what the JSON library's compact dump
// writes (non-ASCII kept, invalid UTF-8 replaced by U+FFFD, a number that is
// not finite written null).
//
// A record's writer lists its fields once, against any `Out` with a
// `field(key, value)` member:
//   template <class Out> void category_fields(Out& o, const Category& c) {
//     o.field("id", c.id);
//     o.field("name", c.name);
//   }
// json_write::Object writes them as reply text; SortedObject builds the
// library document whose keys are sorted by name (backups, stored rows).
// Keys are the program's own names and are written as given, unescaped.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace ivlora::json_write {

void put_string(std::string& out, std::string_view s);
void put_int(std::string& out, int64_t v);
void put_bool(std::string& out, bool v);
void put_number(std::string& out, double v);
void put_opt_int(std::string& out, const std::optional<int64_t>& v);
void put_opt_string(std::string& out, const std::optional<std::string>& v);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
}  // namespace detail

// Any value of a record field: booleans, integers, numbers, texts, and
// optionals and lists of those.
template <class T>
void put(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out += "null";
  } else if constexpr (std::is_same_v<T, bool>) {
    put_bool(out, v);
  } else if constexpr (std::is_integral_v<T>) {
    put_int(out, static_cast<int64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    put_number(out, static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    put_string(out, v);
  } else if constexpr (detail::is_optional<T>::value) {
    if (v) {
      put(out, *v);
    } else {
      out += "null";
    }
  } else if constexpr (detail::is_vector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& x : v) {
      if (!first) out += ',';
      first = false;
      put(out, x);
    }
    out += ']';
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

// `[` + each element written by `put_one(out, element)` + `]`.
template <class T, class PutOne>
void put_array(std::string& out, const std::vector<T>& xs, PutOne put_one) {
  out += '[';
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i) out += ',';
    put_one(out, xs[i]);
  }
  out += ']';
}

// One object's members in the order given; close() writes the brace.
class Object {
 public:
  explicit Object(std::string& out) : out_(out) { out_ += '{'; }

  template <class T>
  Object& field(std::string_view name, const T& v) {
    put(key(name), v);
    return *this;
  }

  // The key alone, for a value the caller writes next (a nested object or
  // a list of records).
  std::string& key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    return out_;
  }

  void close() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// The same field lists as a library document, keys sorted by name; values
// as the text writer gives them (not finite numbers null, lists as arrays
// of numbers).
class SortedObject {
 public:
  template <class T>
  SortedObject& field(std::string_view key, const T& v) {
    doc_[std::string(key)] = value(v);
    return *this;
  }

  nlohmann::json take() { return std::move(doc_); }

 private:
  template <class T>
  static nlohmann::json value(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      return v;
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<int64_t>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(v));
    } else if constexpr (detail::is_optional<T>::value) {
      return v ? value(*v) : nlohmann::json(nullptr);
    } else if constexpr (detail::is_vector<T>::value) {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& x : v) a.push_back(value(x));
      return a;
    } else {
      static_assert(sizeof(T) == 0, "no JSON form for this type");
    }
  }

  nlohmann::json doc_ = nlohmann::json::object();
};

}  // namespace ivlora::json_write
