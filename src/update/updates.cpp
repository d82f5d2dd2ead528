/*
 * Keeps the update status shown to the user and drives the checks and installs behind it. A
 * background thread and the manual task both go through check_for_update, which leaves a found
 * release in the pending slot; update_install_task takes it from there, downloads and installs it,
 * and restarts the program. Status and pending release have separate locks, held only for short
 * reads and changes. Status events are sent from a copy after the lock is released, because
 * emit_update_status asserts that no state lock is held.
 */
#include "update/updates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/json_write.h"
#include "db/store.h"
#include "base/text.h"
#include "notify/exit.h"
#include "notify/focus.h"
#include "usage/usage.h"

namespace ivlora::update {

namespace {

// The status under its lock, changed by `f`; the copy it leaves.
UpdateStatus change_status(Updates& u, const std::function<void(UpdateStatus&)>& f) {
  auto g = u.status.lock();
  f(*g);
  // The copy is made before the guard is released, so it is exactly the state that f left.
  return *g;
}

void set_and_emit(AppState& st, Updates& u, const std::function<void(UpdateStatus&)>& f) {
  emit_update_status(st, change_status(u, f));
}

// While this holds the status belongs to the install: new checks return at once and running ones
// drop their result.
bool installing(const UpdateStatus& s) {
  return s.state == "downloading" || s.state == "installing";
}

// A check's result, unless an install began while the check ran: the
// status is then the install's until it ends.
void finish_check(AppState& st, Updates& u, const std::function<void(UpdateStatus&)>& f) {
  std::optional<UpdateStatus> after;
  {
    auto g = u.status.lock();
    // Test and change share one lock, so an install cannot begin between them and have its status
    // overwritten.
    if (installing(*g)) return;
    f(*g);
    after = *g;
  }
  emit_update_status(st, *after);
}

UpdateStatus copy_status(Updates& u) {
  auto g = u.status.lock();
  return *g;
}

std::optional<Release> take_pending(Updates& u) {
  auto g = u.pending.lock();
  std::optional<Release> r = std::move(*g);
  // A moved-from optional still counts as holding a value, so without the reset the next caller
  // would take an emptied release.
  g->reset();
  return r;
}

void put_pending(Updates& u, Release r) {
  auto g = u.pending.lock();
  *g = std::move(r);
}

// Compares in lower case, so both "The update's signature ..." and a text starting with
// "Signature" match.
bool mentions_signature(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("signature") != std::string::npos;
}

UpdaterFactory https_factory(AppState& st, const config::UpdaterConfig& cfg,
                             std::string ca_file = {}) {
  UpdaterSettings s;
  s.ca_file = std::move(ca_file);
  s.endpoints = cfg.endpoints;
  s.pubkey = cfg.pubkey;
  s.current_version = kAppVersion;
  // Saved at start: after an install the running file is no longer the one
  // at this path.
  auto program = st.shell.program_path();
  if (program.ok()) s.program = program.value();
  // An unknown program path does not stop the setup. The error is kept and returned whenever an
  // updater is made, so checks and installs fail with it.
  return [s = std::move(s),
          program_error = program.ok() ? std::string()
                                       : program.error()]() -> Result<std::unique_ptr<Updater>> {
    if (!program_error.empty()) return make_err(program_error);
    return make_https_updater(s);
  };
}

}  // namespace

// Notes that are missing or only white space become none; others are trimmed and cut to
// kMaxNotesLength.
std::optional<std::string> shown_notes(const std::optional<std::string>& notes) {
  if (!notes) return std::nullopt;
  const std::string_view trimmed = trim_unicode(*notes);
  if (trimmed.empty()) return std::nullopt;
  return utf8_prefix(trimmed, kMaxNotesLength);
}

void init_updater(AppState& st, const config::UpdaterConfig& cfg, UpdaterHooks hooks) {
  // A second call changes nothing, so there is one Updates object and at most one checker is
  // started.
  if (st.updates) return;
  UpdateStatus s;
  s.state = config::updater_configured(cfg) ? "idle" : "off";
  s.current = kAppVersion;
  UpdaterFactory factory =
      hooks.make_updater ? std::move(hooks.make_updater) : https_factory(st, cfg);
  st.updates = std::make_shared<Updates>(s, std::move(factory));
  // Without a configured updater the status can still be read and says "off", but no checker runs.
  if (s.state == "off") return;
  if (hooks.start_checker) {
    hooks.start_checker(st);
  } else {
    // The detached thread loops for good and holds a reference, so st has to outlive it.
    std::thread([&st] { update_thread(st); }).detach();
  }
}

void set_up_updates(AppState& st) {
#ifdef IVLORA_TEST_UPDATER
  if (const char* path = std::getenv("IVLORA_TEST_UPDATER"); path && *path) {
    std::ifstream in(path);
    const auto j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    config::UpdaterConfig cfg;
    std::string ca;
    if (j.is_object()) {
      cfg.endpoints = j.value("endpoints", std::vector<std::string>{});
      cfg.pubkey = j.value("pubkey", std::string());
      ca = j.value("ca_file", std::string());
    }
    init_updater(st, cfg, {https_factory(st, cfg, ca), {}});
    return;
  }
#endif
  init_updater(st, config::updater_config());
}

void update_thread(AppState& st) {
  // Sleeping with a state lock held would block its other users for the whole wait, hence the
  // assertion before both sleeps.
  assert_no_state_lock("update checker sleep");
  std::this_thread::sleep_for(kFirstCheckAfter);
  for (;;) {
    check_for_update(st, false);
    assert_no_state_lock("update checker sleep");
    std::this_thread::sleep_for(kCheckEvery);
  }
}

// A manual check shows "checking" and reports a failure. A background check is silent until it has
// a result, and its failure adds no error text.
void check_for_update(AppState& st, bool manual) {
  if (!st.updates) return;
  Updates& u = *st.updates;
  // Looking and marking under one lock: of two manual checks at once, only
  // one runs.
  UpdateStatus before;
  std::optional<UpdateStatus> checking;
  {
    auto g = u.status.lock();
    before = *g;
    // A call that finds a check marked or an install under way returns without waiting for it, so
    // update_check_task may answer with "checking".
    if (before.state == "off" || before.state == "checking" || installing(before)) return;
    if (manual) {
      g->state = "checking";
      g->error.reset();
      checking = *g;
    }
  }
  if (checking) emit_update_status(st, *checking);

  auto updater = u.make_updater();
  Result<std::optional<Release>> found =
      updater.ok() ? updater.value()->check(kCheckLimit)
                   : Result<std::optional<Release>>(std::move(updater).take_err());
  if (!found.ok()) {
    // The failure's own text is neither shown nor logged.
    finish_check(st, u, [&](UpdateStatus& s) {
      if (manual) {
        s.state = "error";
        s.error = kCheckFailedText;
      } else {
        // Puts back the state seen at the start, so a release already shown as available stays so
        // when a later background check fails.
        s.state = before.state;
      }
    });
    return;
  }
  if (!found.value()) {
    // Nothing is offered any more: a release found earlier must not be
    // installed behind a status that says there is none.
    take_pending(u);
    finish_check(st, u, [](UpdateStatus& s) {
      s.state = "none";
      s.version.reset();
      s.notes.reset();
      s.error.reset();
    });
    return;
  }
  Release r = std::move(*found.value());
  // Version and notes are copied out first, because the release itself is moved into the pending
  // slot.
  const std::string version = r.version;
  const std::optional<std::string> notes = shown_notes(r.notes);
  // Stored before the status says "available", so that an install started on that event finds the
  // release.
  put_pending(u, std::move(r));
  finish_check(st, u, [&](UpdateStatus& s) {
    s.state = "available";
    s.version = version;
    s.notes = notes;
    s.progress.reset();
    s.error.reset();
  });
}

Result<UpdateStatus> update_status_snapshot(AppState& st) {
  if (!st.updates) return make_err("the updater is not set up yet");
  return copy_status(*st.updates);
}

std::string write_update_status_json(const UpdateStatus& s) {
  std::string out;
  json_write::Object j(out);
  j.field("state", s.state);
  j.field("current", s.current);
  j.field("version", s.version);
  j.field("notes", s.notes);
  j.field("progress", s.progress);
  j.field("error", s.error);
  j.close();
  return out;
}

void emit_update_status(AppState& st, const UpdateStatus& s) {
  assert_no_state_lock("emit update status");
  (void)st.shell.emit(kEventUpdate, write_update_status_json(s));
}

Result<UpdateStatus> update_check_task(AppState& st) {
  check_for_update(st, true);
  return update_status_snapshot(st);
}

Status update_install_task(AppState& st) {
  if (!st.updates) return make_err(kNothingPendingText);
  Updates& u = *st.updates;
  // Asked before the release is taken, so a refusal during a focus run leaves it pending for a
  // later try.
  if (focus_snapshot(st).running) return make_err(kFocusRunningText);
  // Taking the release also claims it: a second install call meanwhile finds the slot empty and
  // fails with kNothingPendingText, unless a check has filled it again.
  std::optional<Release> release = take_pending(u);
  if (!release) return make_err(kNothingPendingText);

  set_and_emit(st, u, [](UpdateStatus& s) {
    s.state = "downloading";
    s.progress = 0.0;
    s.error.reset();
  });

  // Counted on the monotonic clock, so setting the system time does not move it. It covers the
  // download and is tested once more before the install, but does not interrupt the install
  // itself.
  const int64_t deadline = st.clock.mono_ms() + kInstallDeadlineMs;
  const auto stop = [&]() -> std::optional<std::string> {
    if (st.clock.mono_ms() >= deadline) return std::string("timed out");
    return std::nullopt;
  };

  Status done = ok_status();
  auto updater = u.make_updater();
  if (!updater.ok()) {
    done = std::move(updater).take_err();
  } else {
    uint64_t received = 0;
    std::optional<int> last_percent;
    const ChunkFn on_chunk = [&](uint64_t chunk, std::optional<uint64_t> total) {
      received += chunk;
      // Without a known total there is no fraction to show, and the progress stays at 0.0 until
      // the download ends.
      if (!total || *total == 0) return true;
      const double fraction =
          std::min(static_cast<double>(received) / static_cast<double>(*total), 1.0);
      const double whole = std::floor(100.0 * fraction);
      const int percent = std::isnan(whole) ? 0 : static_cast<int>(whole);
      // An event is sent only when the whole percent changes. Of 100000 bytes, 1500 received give
      // 1 percent and an event; at 1900 it is still 1 and nothing is sent.
      if (last_percent == percent) return true;
      last_percent = percent;
      set_and_emit(st, u, [&](UpdateStatus& s) { s.progress = fraction; });
      return true;
    };
    auto file = updater.value()->download(*release, on_chunk, stop);
    if (!file.ok()) {
      done = std::move(file).take_err();
    } else {
      set_and_emit(st, u, [](UpdateStatus& s) {
        s.state = "installing";
        s.progress = 1.0;
      });
      // The download may have finished just past the deadline; this is the last point to give up
      // before the program file is replaced.
      if (auto late = stop()) {
        done = make_err(*late);
      } else {
        done = updater.value()->install(*release, *file.value());
      }
    }
  }

  if (done.ok()) {
    // On success the status stays "installing" until the restart, which keeps further checks out.
    prepare_exit(&st);
    // The exit event deletes the running marker; the shell then starts the
    // new program with the same arguments.
    st.shell.restart();
    return ok_status();
  }

  const std::string why = done.error();
  track_usage(st, "update_failed", "");
  // The release goes back into the slot so that the user can try again without a new check.
  put_pending(u, std::move(*release));
  set_and_emit(st, u, [&](UpdateStatus& s) {
    s.state = "error";
    s.progress.reset();
    // The shown text is one of two fixed ones, chosen by whether the failure mentions the
    // signature; the detailed reason goes only to the caller.
    s.error = mentions_signature(why) ? kNotVerifiedText : kInstallFailedText;
  });
  return make_err(why);
}

}  // namespace ivlora::update
