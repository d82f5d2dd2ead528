// Opt-in, anonymous usage counts. While the user's `usageChoice` is "on",
// a random install id lives in "usage.json" in the data directory and one
// small JSON event per countable moment is posted over HTTPS in the
// background, its outcome ignored. Otherwise nothing is sent and the file is
// deleted, except for the one "declined" event, without an id, when the user
// first answers no.
//
// Lock order: usage_lock() is taken before the settings or database lock of
// AppState, never while either is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "state/state.h"

namespace ivlora {

inline constexpr const char* kUsageFileName = "usage.json";

// The content of "usage.json".
struct UsageState {
  std::string id;       // 32 lower-case hexadecimal digits
  std::string day;      // local "%Y-%m-%d" of the last "app_active"; empty before it
  std::string version;  // the application version last reported
  bool first_reminder = false;
  bool operator==(const UsageState&) const = default;
};

// The process-wide lock around every read-modify-write of "usage.json".
std::mutex& usage_lock();

// True when the settings' usageChoice is exactly "on".
bool usage_allowed(AppState& st);

// None when the file is missing, unreadable, not a JSON object, or lacks one
// of the four keys with its type.
std::optional<UsageState> load_usage_state(AppState& st);
// Compact JSON, keys id, day, version, first_reminder; failures ignored.
void save_usage_state(AppState& st, const UsageState& s);

// The event body: compact JSON with the keys detail, event, id, os, version.
std::string usage_event_body(const std::string& id, const std::string& event,
                             const std::string& detail);

// Posts one event on the shell's async runtime without waiting and without
// asking for consent; callers do that.
void send_usage_event(AppState& st, const std::string& id, const std::string& event,
                      const std::string& detail);

// Background task body: one HTTPS POST with a 10 s limit; the response and
// every error are dropped.
void post_usage_event(const std::string& endpoint, const std::string& body);

// Counts one event when the user said yes and an install id exists.
void track_usage(AppState& st, const std::string& event, const std::string& detail);

// Brings "usage.json" in line with the choice: deletes it unless "on";
// otherwise creates it ("joined"), notes a new version ("update_installed")
// and the first start of a local day ("app_active"), and writes it back.
void sync_usage_state(AppState& st);

// Saving a new reminder: sends "first_reminder" once per install id.
void note_first_reminder(AppState& st);

// Starts the usage thread (detached): sync, then sleep an hour, forever.
void start_usage_thread(AppState& st);
[[noreturn]] void usage_thread_loop(AppState& st);

// ---- for tests ----
//
// Points the events at another HTTPS endpoint, whose certificate is checked
// against `ca_file` (a PEM CA certificate, libcurl's CA bundle) instead of
// the default bundle. Certificate and host name checks stay on. `random`,
// when set, stands in for the operating system's random source (false means
// it failed). Empty values restore the defaults.
struct UsageTestOverrides {
  std::string endpoint;
  std::string ca_file;
  std::function<bool(uint8_t* buf, size_t len)> random;
};
void set_usage_test_overrides(UsageTestOverrides o);

}  // namespace ivlora
