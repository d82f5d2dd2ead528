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
#include "bench_support.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;

// Monday 2026-06-15 12:00 UTC.
constexpr int64_t kStart = 1781524800;
constexpr int kReminders = 10000;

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
    add_mixed_reminders(*db, kReminders, kStart - 86400);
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
