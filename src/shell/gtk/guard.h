// Program code runs inside GLib and WebKit callbacks. An exception must not
// unwind into their C frames: it is reported and the callback returns.
#pragma once

#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

namespace ivlora::shell::gtk {

inline void report_callback_exception(const char* where) {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[pavix] %s failed: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "[pavix] %s failed\n", where);
  }
}

// Runs `f`; an exception is reported and `fallback` returned instead.
template <class R, class F>
R guarded(const char* where, R fallback, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    report_callback_exception(where);
    return fallback;
  }
}

template <class F>
void guarded(const char* where, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (...) {
    report_callback_exception(where);
  }
}

}  // namespace ivlora::shell::gtk
