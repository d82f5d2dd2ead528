// What the time tests need to know about the zone they run in (TZ, set per
// run by CTest): its name and its offset changes, found by asking the C
// library, so that expectations follow each zone's own rules.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "schedule/localtime.h"

namespace ivlora::testing {

inline std::string zone_name() {
  const char* tz = std::getenv("TZ");
  return tz ? tz : "";
}

struct Transition {
  int64_t at;      // first second of the new offset
  int32_t before;  // offset until then
  int32_t after;   // offset from then on
};

// Offset changes in [from, to), to the second. Scans in 15-minute steps
// (every real zone changes on a quarter hour or keeps it for longer), then
// narrows each change down.
inline std::vector<Transition> transitions_between(int64_t from, int64_t to) {
  std::vector<Transition> out;
  int64_t prev_t = from;
  int32_t prev = *utc_offset_at(from);
  for (int64_t t = from + 900; t < to; t += 900) {
    const int32_t cur = *utc_offset_at(t);
    if (cur != prev) {
      int64_t lo = prev_t, hi = t;  // offset(lo) == prev, offset(hi) == cur
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (*utc_offset_at(mid) == prev) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      out.push_back({hi, prev, cur});
    }
    prev = cur;
    prev_t = t;
  }
  return out;
}

inline LocalDate ymd(int64_t y, unsigned m, unsigned d) { return date_from_civil(y, m, d); }

// The wall-clock time of an instant written as if it were UTC seconds.
inline int64_t wall_of(int64_t unix, int32_t offset) { return unix + offset; }

// 2026-01-01T00:00Z and 2027-01-01T00:00Z.
inline constexpr int64_t k2026 = 1767225600;
inline constexpr int64_t k2027 = 1798761600;

}  // namespace ivlora::testing
