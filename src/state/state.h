// The shared back-end state: the data directory and five separately locked
// parts (database, settings, notification queue, focus timer, the
// scheduler's wake sender), plus the shell and the clock everything uses.
//
// Locks are never nested inside this program's engine: take one, copy or
// update, release, then take the next. Where a command holds the database
// lock and needs the settings, it takes the settings lock inside it; never
// the other way round. No lock is held while emitting, calling the shell,
// sending a usage event or sleeping; debug builds check that.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_config.h"
#include "base/enum_text.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "schedule/clock.h"
#include "shell/shell.h"

namespace ivlora {

namespace update {
struct Updates;
}

// ---- lock bookkeeping ----

namespace detail {
int& held_locks();  // per thread
}

// True when this thread holds any AppState lock.
inline bool holds_state_lock() { return detail::held_locks() > 0; }

// Debug builds stop when a lock is held where none may be (emits, shell
// requests, sleeps, waits).
void assert_no_state_lock(const char* where);

template <class T>
class Locked {
 public:
  class Guard {
   public:
    explicit Guard(Locked& l) : lk_(l.m_), v_(&l.v_) { ++detail::held_locks(); }
    Guard(Guard&& o) noexcept : lk_(std::move(o.lk_)), v_(o.v_) { o.v_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (v_) --detail::held_locks();
    }
    T& operator*() { return *v_; }
    T* operator->() { return v_; }

   private:
    std::unique_lock<std::mutex> lk_;
    T* v_;
  };

  Locked() = default;
  explicit Locked(T v) : v_(std::move(v)) {}

  Guard lock() { return Guard(*this); }

 private:
  std::mutex m_;
  T v_;
};

// ---- cards ----

struct CardAction {
  std::string label;
  std::string action;  // "done" or "focus:" + phase
  bool operator==(const CardAction&) const = default;
};

struct NotifyCard {
  std::string key;   // "h<history id>", "focus-<ms>", "preview-<ms>", "close-hint"
  std::string kind;  // "reminder", "focus", "preview" or "info"
  std::optional<int64_t> historyId;
  std::optional<int64_t> reminderId;
  std::string title;
  std::string body;
  std::string icon;
  std::optional<std::string> categoryName;
  std::string gradientId;
  int64_t scheduledAt = 0;
  int64_t snoozeMinutes = 0;
  int64_t snoozeCount = 0;
  bool late = false;
  std::optional<CardAction> primary;
  bool canSnooze = false;
  bool canDismiss = false;
  std::optional<int64_t> nextAt;  // filled in only by the notification snapshot
  bool ringInQuiet = false;       // never sent to the pages
  bool operator==(const NotifyCard&) const = default;
};

// Compact JSON object, keys in the fixed card order; nextAt only when set.
std::string write_notify_card_json(const NotifyCard& c);

struct NotifyState {
  std::deque<NotifyCard> pending;
  std::vector<NotifyCard> shown;  // at most 12; the last is the current card
  double layoutHeight = 0.0;
  bool mounted = false;
};

// ---- focus timer (instants in Unix milliseconds) ----

// The timer's phases; sent and stored as their text.
enum class FocusPhase { Idle, Focus, ShortBreak, LongBreak };

inline constexpr EnumTexts<FocusPhase, 4> kFocusPhaseTexts{{{
    {FocusPhase::Idle, "idle"},
    {FocusPhase::Focus, "focus"},
    {FocusPhase::ShortBreak, "short_break"},
    {FocusPhase::LongBreak, "long_break"},
}}};

inline constexpr std::string_view focus_phase_text(FocusPhase p) {
  return kFocusPhaseTexts.text(p);
}

// Exact; anything else none.
inline std::optional<FocusPhase> focus_phase_from_text(std::string_view t) {
  return kFocusPhaseTexts.from_text(t);
}

struct FocusState {
  FocusPhase phase = FocusPhase::Idle;
  bool running = false;
  std::optional<int64_t> endsAt;
  int64_t remainingMs = 1500000;
  int64_t durationMs = 1500000;
  std::optional<int64_t> startedAt;
  int64_t completedInCycle = 0;
  FocusPhase nextPhase = FocusPhase::Focus;
  bool operator==(const FocusState&) const = default;
};

FocusState focus_state_default();
std::string write_focus_state(const FocusState& f);

// ---- the scheduler's wake channel ----
//
// Any number of wakes during one wait are one wake. Dropping or replacing
// the sender closes the channel, which ends the receiver at its next wait.

class WakeChannel {
 public:
  enum class WaitResult { Woken, Timeout, Closed };

  void send();
  void close();
  // Waits until woken, closed, or `timeout_ms` has passed. A wake that came
  // before the wait counts: it returns at once (and takes every wake queued).
  WaitResult wait_for(int64_t timeout_ms);
  // Takes a pending wake without waiting.
  bool take_pending();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool pending_ = false;
  bool closed_ = false;
};

class WakeSender {
 public:
  explicit WakeSender(std::shared_ptr<WakeChannel> ch) : ch_(std::move(ch)) {}
  ~WakeSender() {
    if (ch_) ch_->close();
  }
  WakeSender(const WakeSender&) = delete;
  WakeSender& operator=(const WakeSender&) = delete;
  void send() {
    if (ch_) ch_->send();
  }

 private:
  std::shared_ptr<WakeChannel> ch_;
};

// ---- the state ----

struct AppState {
  AppState(std::filesystem::path dir, db::Connection conn, Settings s, shell::Shell& sh,
           const Clock& clk)
      : data_dir(std::move(dir)),
        db(std::move(conn)),
        settings(std::move(s)),
        shell(sh),
        clock(clk) {}

  const std::filesystem::path data_dir;
  Locked<db::Connection> db;
  Locked<Settings> settings;
  Locked<NotifyState> notify;
  Locked<FocusState> focus{focus_state_default()};
  Locked<std::unique_ptr<WakeSender>> scheduler_wake;
  // The updater's own state; set once by setup, before any command runs.
  std::shared_ptr<update::Updates> updates;

  shell::Shell& shell;
  const Clock& clock;
};

// A copy of the settings, taken under the settings lock.
Settings settings_snapshot(AppState& st);

// ---- changing the settings ----
//
// Every change of the stored settings goes through change_settings: under
// the database lock, the settings lock is taken to copy the record, `edit`
// changes the copy, `save` stores it, and the settings lock is taken again
// to put it in place. Holding the database lock across the whole step keeps
// two changes from storing in one order and landing in memory in the other.

struct SettingsChange {
  Settings before;
  Settings after;
};

// What happens in memory when storing fails: Revert answers the error and
// leaves memory as it was; Keep puts the change in memory anyway and answers
// the error (for changes the user must see take effect, such as a pause).
enum class OnSaveFailure { Revert, Keep };

using SettingsEdit = std::function<Status(Settings&)>;
using SettingsSave = std::function<Status(db::Connection&, const Settings&)>;

// A failing `edit` changes nothing. `save` defaults to save_settings; a
// caller that writes more than the settings rows (a whole import) passes
// its own, which runs under the same lock.
Result<SettingsChange> change_settings(AppState& st, const SettingsEdit& edit,
                                       OnSaveFailure on_failure = OnSaveFailure::Revert,
                                       const SettingsSave& save = {});

// Wakes the scheduler; nothing when it has not started.
void wake_scheduler(AppState& st);

// "pavix://data-changed" to every window, payload null.
Status emit_data_changed(AppState& st);
// "pavix://settings-changed" to every window with the whole settings.
Status emit_settings_changed(AppState& st, const Settings& s);
// "notify://changed" to the window "notify" only, payload null.
Status emit_notify_changed(AppState& st);

// The event names, in one place.
inline constexpr const char* kEventDataChanged = "pavix://data-changed";
inline constexpr const char* kEventSettingsChanged = "pavix://settings-changed";
inline constexpr const char* kEventFocusChanged = "pavix://focus-changed";
inline constexpr const char* kEventUpdate = "pavix://update";
inline constexpr const char* kEventNotifyChanged = "notify://changed";
inline constexpr const char* kEventDndFailed = "dnd-failed";
inline constexpr std::array<const char*, 6> kEventNames = {
    kEventDataChanged, kEventSettingsChanged, kEventFocusChanged,
    kEventUpdate,      kEventNotifyChanged,   kEventDndFailed};

// The running version, from the application configuration.
inline constexpr const char* kAppVersion = config::kVersion.data();
static_assert(config::kVersion.data()[config::kVersion.size()] == '\0');

}  // namespace ivlora
