#include "notify/dnd.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "sys/process.h"

namespace ivlora {

std::atomic<bool> banners_off{false};

namespace {

// Held around every "gsettings set", so that writes reach the desktop one
// at a time and in the order they were decided in.
std::mutex& write_lock() {
  static std::mutex m;
  return m;
}

// The "off" value that the last successful write under write_lock() set;
// none until the first. Lets a switch whose result is already in place skip
// the program. Guarded by write_lock().
std::optional<bool>& last_applied() {
  static std::optional<bool> v;
  return v;
}

// Switch threads still running, for wait_banner_threads().
struct ThreadCount {
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
};
ThreadCount& threads() {
  static ThreadCount t;
  return t;
}

template <class F>
void spawn_counted(F fn) {
  auto& t = threads();
  {
    std::lock_guard<std::mutex> g(t.m);
    ++t.running;
  }
  std::thread([fn = std::move(fn)]() mutable {
    fn();
    auto& t = threads();
    std::lock_guard<std::mutex> g(t.m);
    --t.running;
    t.cv.notify_all();
  }).detach();
}

std::vector<std::string> set_args(bool off) {
  return {"set", "org.gnome.desktop.notifications", "show-banners", off ? "false" : "true"};
}

// The caller holds write_lock().
Status set_banners_locked(bool off) {
  if (!run_gsettings(set_args(off))) return make_err(kDndFailedText);
  last_applied() = off;
  return {};
}

}  // namespace

std::optional<std::string> run_gsettings(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back("gsettings");
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = run_process(argv);
  if (!r.ok() || r->exit_code != 0) return std::nullopt;
  return utf8_lossy(r->out);
}

Status set_banners(bool off) {
  std::lock_guard<std::mutex> g(write_lock());
  return set_banners_locked(off);
}

void sync_focus_dnd(AppState& st) {
  const bool dnd = settings_snapshot(st).focusDnd;
  bool want;
  bool changed;
  {
    // Decided under the focus lock, so that the scheduler ending a phase and
    // a command starting the next one change the flag in the order in which
    // they changed the phase: a stale wish cannot land after a newer one.
    auto f = st.focus.lock();
    want = dnd && f->phase == FocusPhase::Focus;
    // Only the caller that actually changes the flag starts a switch.
    bool expected = !want;
    changed = banners_off.compare_exchange_strong(expected, want);
  }
  if (changed) spawn_counted([&st, want] { apply_banners(st, want); });
}

void apply_banners(AppState& st, bool off) {
  std::string error;
  {
    std::lock_guard<std::mutex> g(write_lock());
    // A later request changed the wanted state: its own thread, queued on
    // this lock or already through it, applies the newer value.
    if (banners_off.load() != off) return;
    if (last_applied() == off) return;
    auto r = set_banners_locked(off);
    if (r.ok()) return;
    // Switching back on may fail quietly: the flag already says on.
    if (!off) return;
    // The banners were never switched off. A newer request that raced in
    // meanwhile is dropped with this one; the next focus change tries again.
    banners_off.store(false);
    error = r.error();
  }
  (void)st.shell.emit(kEventDndFailed, nlohmann::json(error).dump());
}

void restore_banners_after_test(std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  std::lock_guard<std::mutex> g(write_lock());
  // A focus phase wants them off: leave them so.
  if (banners_off.load()) return;
  (void)set_banners_locked(false);
}

void spawn_restore_banners_after_test(std::chrono::milliseconds delay) {
  spawn_counted([delay] { restore_banners_after_test(delay); });
}

void restore_banners() {
  const bool wanted_off = banners_off.exchange(false);
  std::lock_guard<std::mutex> g(write_lock());
  // Our last write may have left them off with the flag already false: the
  // test switch's delayed switch-back, or a switch-back still queued behind
  // this lock. Neither runs once the process has gone.
  if (!wanted_off && last_applied() != true) return;
  (void)set_banners_locked(false);
}

bool wait_banner_threads(std::chrono::milliseconds timeout) {
  auto& t = threads();
  std::unique_lock<std::mutex> lk(t.m);
  return t.cv.wait_for(lk, timeout, [&] { return t.running == 0; });
}

}  // namespace ivlora
