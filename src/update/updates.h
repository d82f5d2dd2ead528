// Updates as the program and its pages see them: whether they are on at
// all, the status the pages show ("pavix://update"), the background checker
// (a silent check 20 s after start, then every 6 hours), the manual check
// and the install with its restart. The download, signature check and
// replacing of the program file belong to the updater component
// (update/updater.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "state/state.h"
#include "update/updater.h"
#include "updater_config.h"

namespace ivlora::update {

struct UpdateStatus {
  // "off", "idle", "checking", "available", "none", "error", "downloading"
  // or "installing"
  std::string state = "off";
  std::string current;                 // the running version
  std::optional<std::string> version;  // offered by the last check that found one
  std::optional<std::string> notes;    // trimmed, at most 400 characters
  std::optional<double> progress;      // 0..1 while downloading and installing
  std::optional<std::string> error;    // the sentence after a failed manual check or install
  bool operator==(const UpdateStatus&) const = default;
};

// Builds the updater component for one check or install.
using UpdaterFactory = std::function<Result<std::unique_ptr<Updater>>()>;

// The updater's own state, one per process. The two locks are never held
// together, and neither while emitting.
struct Updates {
  explicit Updates(UpdateStatus s, UpdaterFactory f)
      : status(std::move(s)), make_updater(std::move(f)) {}
  Locked<UpdateStatus> status;
  Locked<std::optional<Release>> pending;
  const UpdaterFactory make_updater;
};

inline constexpr const char* kCheckFailedText =
    "Couldn't check for updates. Check your internet connection and try again.";
inline constexpr const char* kFocusRunningText = "A focus session is running. Update when it ends.";
inline constexpr const char* kNothingPendingText = "No update is ready. Check for updates first.";
inline constexpr const char* kNotVerifiedText =
    "This update couldn't be verified, so Ivlora didn't install it.";
inline constexpr const char* kInstallFailedText =
    "The update didn't finish. Your current version still works. Check your internet connection "
    "and try again.";

inline constexpr auto kFirstCheckAfter = std::chrono::seconds(20);
inline constexpr auto kCheckEvery = std::chrono::seconds(21600);
inline constexpr auto kCheckLimit = std::chrono::seconds(20);
inline constexpr int64_t kInstallDeadlineMs = 900000;
inline constexpr size_t kMaxNotesLength = 400;

struct UpdaterHooks {
  // Stands in for the HTTPS updater built from the configuration.
  UpdaterFactory make_updater;
  // Starts the background checker; none: a detached thread running
  // update_thread.
  std::function<void(AppState&)> start_checker;
};

// Once, from setup: "idle" and a checker thread when the configuration is
// usable, else "off" for good. A second call keeps the first state.
void init_updater(AppState& st, const config::UpdaterConfig& cfg, UpdaterHooks hooks = {});

// What setup calls: init_updater with the application configuration. Test
// builds (IVLORA_TEST_UPDATER) instead take the endpoints, the key and a CA
// file to trust from the JSON file named by $IVLORA_TEST_UPDATER when it is
// set, so that the end-to-end tests can update the real program from their
// own server; other builds have no such switch.
void set_up_updates(AppState& st);

// The checker thread's body: never returns.
[[noreturn]] void update_thread(AppState& st);

// One check, run to its end on the calling thread. Skipped while the state
// is "off", "checking", "downloading" or "installing".
void check_for_update(AppState& st, bool manual);

// Fails only before init_updater has run.
Result<UpdateStatus> update_status_snapshot(AppState& st);

// Compact JSON, keys state, current, version, notes, progress, error.
std::string write_update_status_json(const UpdateStatus& s);

// "pavix://update" to every window; a failure is ignored.
void emit_update_status(AppState& st, const UpdateStatus& s);

// The manual check, then the status (also when the check was skipped).
Result<UpdateStatus> update_check_task(AppState& st);

// Downloads, verifies and installs the pending update, then restarts the
// program. Fails with the component's own text; the status carries the
// sentence the pages show.
Status update_install_task(AppState& st);

// Release notes as the pages show them: trimmed, cut to 400 characters,
// none when nothing is left.
std::optional<std::string> shown_notes(const std::optional<std::string>& notes);

}  // namespace ivlora::update
