// Results that carry either a value or an error text. Failures travel as
// plain text all the way to the pages, so the error side is just a string.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace ivlora {

struct Err {
  std::string text;
};

inline Err make_err(std::string text) { return Err{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err err) : v_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(v_).text;
  }
  Err take_err() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Err> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Err err) : failed_(true), err_(std::move(err.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    assert(!ok());
    return err_;
  }
  Err take_err() && { return Err{std::move(err_)}; }

 private:
  bool failed_ = false;
  std::string err_;
};

using Status = Result<void>;

inline Status ok_status() { return Status{}; }

}  // namespace ivlora

// Propagate a failure from an expression that yields a Result. Keeps the
// long chains of store steps readable without exceptions.
#define IVL_TRY(expr)                                            \
  do {                                                           \
    auto ivl_try_r_ = (expr);                                    \
    if (!ivl_try_r_.ok()) return std::move(ivl_try_r_).take_err(); \
  } while (0)

#define IVL_CONCAT_INNER_(a, b) a##b
#define IVL_CONCAT_(a, b) IVL_CONCAT_INNER_(a, b)
#define IVL_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return std::move(tmp).take_err(); \
  lhs = std::move(tmp).value()
#define IVL_ASSIGN_OR_RETURN(lhs, expr) \
  IVL_ASSIGN_OR_RETURN_IMPL_(IVL_CONCAT_(ivl_r_, __LINE__), lhs, expr)
