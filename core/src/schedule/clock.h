// The one source of "now". Everything that needs the time asks a Clock, so
// tests can pin it and move it without sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace ivlora {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall clock, Unix milliseconds (UTC).
  virtual int64_t wall_ms() const = 0;
  // Monotonic milliseconds from an arbitrary origin; does not advance across
  // a suspend on every system, and never jumps with the wall clock.
  virtual int64_t mono_ms() const = 0;

  // Whole Unix seconds, fractions dropped toward negative infinity.
  int64_t unix_seconds() const {
    const int64_t ms = wall_ms();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  }
};

class SystemClock final : public Clock {
 public:
  int64_t wall_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  int64_t mono_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

// A clock for tests: set and advance by hand. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t wall_ms = 0, int64_t mono_ms = 0) : wall_(wall_ms), mono_(mono_ms) {}
  int64_t wall_ms() const override { return wall_.load(); }
  int64_t mono_ms() const override { return mono_.load(); }

  void set_wall_ms(int64_t ms) { wall_.store(ms); }
  void set_unix(int64_t s) { wall_.store(s * 1000); }
  // Moves both clocks, as real time passing does.
  void advance_ms(int64_t ms) {
    wall_ += ms;
    mono_ += ms;
  }
  // Moves only the wall clock, as a suspend or a manual clock change does.
  void jump_wall_ms(int64_t ms) { wall_ += ms; }

 private:
  std::atomic<int64_t> wall_;
  std::atomic<int64_t> mono_;
};

}  // namespace ivlora
