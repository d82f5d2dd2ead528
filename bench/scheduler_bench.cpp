// Scheduler benchmarks: one pass over 10,000 reminders when nothing is due,
// and when many are, with the notification page mounted so that cards come
// into view. The store lives in a temporary directory for the run; the
// shell is a stand-in that answers every request with nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/schema.h"
#include "db/sqlite.h"
#include "db/store.h"
#include "db/validate.h"
#include "notify/notify_window.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "scheduler/scheduler.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;

// Monday 2026-06-15 12:00 UTC.
constexpr int64_t kStart = 1781524800;
constexpr int kReminders = 10000;

class NullShell final : public shell::Shell {
 public:
  Status emit(std::string_view, std::string) override { return {}; }
  Status emit_to(std::string_view, std::string_view, std::string) override { return {}; }
  std::shared_ptr<shell::Window> window(std::string_view) override { return nullptr; }
  Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec&) override {
    return make_err("no windows here");
  }
  Result<std::optional<shell::Monitor>> primary_monitor() override {
    return std::optional<shell::Monitor>{};
  }
  Result<std::vector<shell::Monitor>> available_monitors() override {
    return std::vector<shell::Monitor>{};
  }
  Result<std::optional<shell::Monitor>> monitor_from_point(double, double) override {
    return std::optional<shell::Monitor>{};
  }
  Result<shell::PhysicalPosition> cursor_position() override { return shell::PhysicalPosition{}; }
  Status build_tray(shell::TraySpec) override { return {}; }
  bool has_tray(std::string_view) override { return false; }
  Status set_tray_title(std::string_view, std::optional<std::string>) override { return {}; }
  Status set_menu_item_text(std::string_view, std::string) override { return {}; }
  Result<fs::path> app_data_dir() override { return make_err("none"); }
  Result<fs::path> download_dir() override { return make_err("none"); }
  Result<fs::path> document_dir() override { return make_err("none"); }
  Status set_autostart(bool) override { return {}; }
  Result<bool> autostart_enabled() override { return false; }
  Result<std::filesystem::path> program_path() override { return make_err("none"); }
  void exit(int) override {}
  void restart() override {}
  void run_on_main(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()>) override {}
};

std::string hhmm(int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return buf;
}

// A store of 10,000 daily, weekly and interval reminders, planned from the
// start instant. Built once and shared by the benchmarks.
struct World {
  World() {
    char tmpl[] = "/tmp/ivlora-sched-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    auto conn = open_store(dir);
    if (!conn.ok()) throw std::runtime_error(conn.error());
    clock.set_unix(kStart);
    st = std::make_unique<AppState>(dir, std::move(conn).value(), default_settings(), shell, clock);
    auto db = st->db.lock();
    if (!db->exec("BEGIN").ok()) throw std::runtime_error("begin");
    for (int i = 0; i < kReminders; ++i) {
      ReminderInput in;
      in.title = "Reminder " + std::to_string(i);
      switch (i % 3) {
        case 0:
          in.recurrenceType = "daily";
          in.scheduledTimes = {hhmm(6 * 60 + i % (16 * 60))};
          break;
        case 1:
          in.recurrenceType = "weekly";
          in.scheduledTimes = {hhmm(7 * 60 + i % (14 * 60))};
          in.recurrenceDays = {static_cast<uint8_t>(i % 7)};
          break;
        default:
          in.recurrenceType = "interval";
          in.intervalMinutes = 30 + i % 90;
          break;
      }
      auto id = store_reminder(*db, in, kStart - 86400);
      if (!id.ok()) throw std::runtime_error(id.error());
    }
    if (!db->exec("COMMIT").ok()) throw std::runtime_error("commit");
    auto now = local_from_unix(kStart);
    if (!fill_next_fire(*db, default_settings(), *now).ok()) throw std::runtime_error("plan");
  }
  ~World() {
    st.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir;
  NullShell shell;
  ManualClock clock;
  std::unique_ptr<AppState> st;
};

World& world() {
  static World* w = new World;  // lives for the run; removed by the process end
  return *w;
}

// No thread per delayed window step during a benchmark.
void drop_delayed_steps() {
  set_delayed_runner([](std::chrono::milliseconds, DelayedStep) {});
}

void BM_SchedulerPassNothingDue(benchmark::State& state) {
  drop_delayed_steps();
  World& w = world();
  SchedulerMemory mem = SchedulerMemory::starting_now(w.clock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scheduler_pass(*w.st, mem));
  }
  state.SetLabel(std::to_string(kReminders) + " reminders");
}
BENCHMARK(BM_SchedulerPassNothingDue)->Unit(benchmark::kMillisecond);

// `range(0)` reminders fall due at once; their occurrences are recorded,
// reminders moved on, 12 cards brought into view and the rest queued.
void BM_SchedulerPassManyDue(benchmark::State& state) {
  drop_delayed_steps();
  World& w = world();
  const int64_t due = state.range(0);
  {
    auto n = w.st->notify.lock();
    n->mounted = true;
  }
  SchedulerMemory mem = SchedulerMemory::starting_now(w.clock);
  int64_t shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.clock.advance_ms(1000);  // a new instant: new occurrences every round
    mem = SchedulerMemory::starting_now(w.clock);
    {
      auto n = w.st->notify.lock();
      n->pending.clear();
      n->shown.clear();
    }
    {
      auto db = w.st->db.lock();
      auto stmt = db->prepare("UPDATE reminders SET next_fire_at = ?1 WHERE id <= ?2");
      if (!stmt.ok() || !stmt->bind(1, w.clock.unix_seconds()).ok() || !stmt->bind(2, due).ok() ||
          !stmt->run().ok()) {
        state.SkipWithError("could not make reminders due");
        break;
      }
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(scheduler_pass(*w.st, mem));
    auto n = w.st->notify.lock();
    shown = static_cast<int64_t>(n->shown.size());
  }
  state.counters["shown"] = static_cast<double>(shown);
  state.SetLabel(std::to_string(due) + " of " + std::to_string(kReminders) + " due");
}
BENCHMARK(BM_SchedulerPassManyDue)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ivlora
