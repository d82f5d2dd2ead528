// Command benchmarks, through the dispatcher as a page's call arrives:
// agenda_range over 62 days with 1,000 reminders and a history written in
// time order, list_reminders with 500 reminders (the handler's own time,
// beside the page round trip that tests/e2e/measure.mjs takes), and the
// restore of open occurrences at start.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "commands/dispatcher.h"
#include "db/schema.h"
#include "db/store.h"
#include "db/validate.h"
#include "lib/hooks.h"
#include "notify/notify_window.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "scheduler/scheduler.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;

// Monday 2026-06-15 12:00 UTC.
constexpr int64_t kNow = 1781524800;

class NullResponder final : public shell::Responder {
 public:
  void resolve(std::string json_text) override { size = json_text.size(); }
  void reject(std::string error) override { throw std::runtime_error(error); }
  size_t size = 0;
};

// A store in a temporary directory with `reminders` reminders (daily,
// weekly and interval in turn) and, when `history_days` is above 0, three
// done or missed rows per reminder and day before now (a year of a thousand
// reminders is about a million rows), written in time order as the
// scheduler writes them.
struct Store {
  Store(int reminders, int history_days) {
    char tmpl[] = "/tmp/ivlora-cmd-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    auto conn = open_store(dir);
    if (!conn.ok()) throw std::runtime_error(conn.error());
    clock.set_unix(kNow);
    st = std::make_unique<AppState>(dir, std::move(conn).value(), default_settings(), shell, clock);
    auto db = st->db.lock();
    add_mixed_reminders(*db, reminders, kNow - 400 * 86400);
    if (history_days > 0) {
      // Day by day, each day's rows in time order.
      auto ok = db->exec(
          "WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM d WHERE n < " +
          std::to_string(history_days) +
          "), k(i) AS (VALUES (0), (1), (2)) INSERT INTO reminder_history (reminder_id, title, "
          "scheduled_at, status) SELECT r.id, r.title, " +
          std::to_string(kNow) +
          " - d.n * 86400 + k.i * 28800 + r.id * 20, CASE WHEN (r.id + d.n + k.i) % 4 = 0 THEN "
          "'missed' ELSE 'done' END FROM d, k, reminders r ORDER BY d.n DESC, k.i, r.id");
      if (!ok.ok()) throw std::runtime_error(ok.error());
    }
    if (!fill_next_fire(*db, default_settings(), local_or_utc(kNow)).ok()) {
      throw std::runtime_error("plan");
    }
  }
  ~Store() {
    st.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // One command as the main window's page sends it; the reply's length.
  size_t call(const std::string& command, nlohmann::json args) {
    auto r = std::make_shared<NullResponder>();
    shell::Invoke inv;
    inv.command = command;
    inv.args = std::move(args);
    inv.window_label = "main";
    inv.responder = r;
    if (!dispatch_command(st.get(), inv)) throw std::runtime_error("not a command");
    return r->size;
  }

  fs::path dir;
  NullShell shell;
  ManualClock clock;
  std::unique_ptr<AppState> st;
};

void BM_CommandAgendaRange62Days(benchmark::State& state) {
  static Store* s = new Store(1000, 365);  // lives for the run
  const nlohmann::json args = {{"start", "2026-05-20"}, {"days", 62}};
  size_t bytes = 0;
  for (auto _ : state) bytes = s->call("agenda_range", args);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.SetLabel("1000 reminders, a year of history");
}
BENCHMARK(BM_CommandAgendaRange62Days)->Unit(benchmark::kMillisecond);

void BM_CommandListReminders500(benchmark::State& state) {
  static Store* s = new Store(500, 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(s->call("list_reminders", nlohmann::json::object()));
}
BENCHMARK(BM_CommandListReminders500)->Unit(benchmark::kMicrosecond);

// `range(0)` open rows left by the last run, half of them recent enough
// for a card again; one restore writes them all.
void BM_RestoreOpenOccurrences(benchmark::State& state) {
  // No thread per delayed window step.
  set_delayed_runner([](std::chrono::milliseconds, DelayedStep) {});
  const int64_t rows = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Store>(30, 0);
    {
      auto db = s->st->db.lock();
      auto ok = db->exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(rows) +
          ") INSERT INTO reminder_history (reminder_id, title, scheduled_at, status) SELECT "
          "1 + i % 30, 'Open', " +
          std::to_string(kNow) +
          " - CASE WHEN i % 2 = 0 THEN 3600 ELSE 90000 END - i, 'shown' FROM n");
      if (!ok.ok()) {
        state.SkipWithError(ok.error().c_str());
        break;
      }
    }
    state.ResumeTiming();
    restore_open_occurrences(*s->st);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RestoreOpenOccurrences)
    ->Arg(1838)
    ->Arg(6790)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace ivlora
