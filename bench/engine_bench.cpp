// Engine benchmarks: planning many reminders, a calendar month's agenda and
// the statistics over a large history. The stores are built once per run in
// a temporary directory. Results depend on the zone (TZ) they run in.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/history.h"
#include "db/schema.h"
#include "db/store.h"
#include "db/validate.h"
#include "engine/agenda.h"
#include "engine/journey.h"
#include "engine/stats.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"

namespace ivlora {
namespace {

const LocalDate kToday = date_from_civil(2026, 6, 17);

LocalInstant now_local() { return resolve_local_time(kToday, TimeOfDay{12, 0}); }

std::string hhmm(int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return buf;
}

// A mix like a real list: daily reminders with one to three times, weekly
// ones, interval ones with and without a window, and one-time ones spread
// over the coming weeks (some already past).
ReminderInput mixed_reminder(std::mt19937& rng, int i) {
  std::uniform_int_distribution<int> quarter(6 * 4, 22 * 4);
  ReminderInput in;
  in.title = "Reminder " + std::to_string(i);
  in.description = "Something to do now and then";
  const int kind = i % 10;
  if (kind < 4) {
    in.recurrenceType = "daily";
    const int n = 1 + i % 3;
    for (int k = 0; k < n; ++k) in.scheduledTimes.push_back(hhmm(quarter(rng) * 15));
  } else if (kind < 6) {
    in.recurrenceType = "weekly";
    in.scheduledTimes = {hhmm(quarter(rng) * 15)};
    in.recurrenceDays = {static_cast<uint8_t>(i % 7), static_cast<uint8_t>((i + 3) % 7)};
  } else if (kind < 9) {
    in.recurrenceType = "interval";
    in.intervalMinutes = 30 + 15 * (i % 7);
    if (kind == 8) {
      in.windowStart = "07:30";
      in.windowEnd = "21:00";
    }
  } else {
    in.recurrenceType = "once";
    in.scheduledDate = format_date(add_days(kToday, i % 40 - 5));
    in.scheduledTimes = {hhmm(quarter(rng) * 15)};
  }
  return in;
}

std::vector<Reminder> mixed_reminders(int n) {
  std::mt19937 rng(42);
  std::vector<Reminder> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    ReminderInput in = mixed_reminder(rng, i);
    Reminder r;
    r.id = i + 1;
    r.title = in.title;
    r.recurrenceType = in.recurrenceType;
    r.scheduledDate = in.scheduledDate;
    r.scheduledTimes = in.scheduledTimes;
    r.recurrenceDays = in.recurrenceDays;
    r.intervalMinutes = in.intervalMinutes;
    r.windowStart = in.windowStart;
    r.windowEnd = in.windowEnd;
    out.push_back(std::move(r));
  }
  return out;
}

void must(const Status& st, const char* what) {
  if (!st.ok()) throw std::runtime_error(std::string(what) + ": " + st.error());
}

// A store in a temporary directory, removed when the run ends.
struct BenchStore {
  std::filesystem::path dir;
  db::Connection db;
  std::vector<int64_t> ids;

  explicit BenchStore(int reminders) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ivlora-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    auto c = open_store(dir);
    if (!c.ok()) throw std::runtime_error(c.error());
    db = std::move(c).value();
    must(db.exec("INSERT INTO categories (name, icon, gradient_id, created_at) VALUES "
                 "('Body', 'bell', 'mint', 0), ('Mind', 'bell', 'sky', 0), "
                 "('Home', 'bell', 'sand', 0)"),
         "categories");
    std::mt19937 rng(42);
    const int64_t saved = resolve_local_time(add_days(kToday, -400), TimeOfDay{9, 0}).unix;
    must(db.exec("BEGIN"), "begin");
    for (int i = 0; i < reminders; ++i) {
      ReminderInput in = mixed_reminder(rng, i);
      in.categoryId = 1 + i % 3;
      auto id = store_reminder(db, in, saved);
      if (!id.ok()) throw std::runtime_error(id.error());
      ids.push_back(id.value());
    }
    must(db.exec("COMMIT"), "commit");
  }
  ~BenchStore() {
    db.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The history a year of use leaves: the planned occurrences of every
  // reminder (about five in six: the program is not always running), newest
  // day first, until `rows` are written; most done, some dismissed, missed
  // or snoozed first. Plus a few focus sessions a day. The rows go in day
  // by day, newest first, each day reminder by reminder; or, when
  // `chronological`, oldest first in time order, as the scheduler writes
  // them while it runs (rowid order is then time order).
  void add_history(int64_t rows, bool chronological = false) {
    auto reminders = fetch_reminders(db);
    if (!reminders.ok()) throw std::runtime_error(reminders.error());
    auto ins = db.prepare(
        "INSERT INTO reminder_history (reminder_id, category_id, title, scheduled_at, "
        "displayed_at, acted_at, snooze_count, status) VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7)");
    auto focus = db.prepare(
        "INSERT INTO focus_sessions (kind, started_at, ended_at, planned_minutes, completed) "
        "VALUES (?1, ?2, ?3, ?4, 1)");
    if (!ins.ok() || !focus.ok()) throw std::runtime_error("prepare");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> roll(0, 99);
    const Settings s;
    ZoneCache cache;
    const int64_t now = now_local().unix;
    struct Row {
      const Reminder* r;
      int64_t at;
      int64_t snoozes;
      const char* status;
    };
    std::vector<Row> pending;
    must(db.exec("BEGIN"), "begin");
    int64_t written = 0;
    int64_t days = 0;
    for (int64_t d = 0; written < rows; ++d, ++days) {
      const LocalDate date = add_days(kToday, -d);
      for (const auto& r : reminders.value()) {
        const auto rule = rule_from_reminder(r, s);
        if (!rule) continue;
        for (const auto& li : times_on_day(*rule, date, &cache)) {
          if (li.unix > now || written >= rows || roll(rng) >= 82) continue;
          const int x = roll(rng);
          const char* status = x < 70   ? "done"
                               : x < 80 ? "dismissed"
                               : x < 92 ? "missed"
                               : x < 97 ? "suppressed"
                                        : "snoozed";
          pending.push_back(Row{&r, li.unix, int64_t{x % 9 == 0 ? 1 : 0}, status});
          ++written;
        }
      }
      for (int k = 0; k < 4; ++k) {
        const int64_t start = resolve_local_time(date, TimeOfDay{9 + 2 * k, 0}, &cache).unix;
        must(focus->reset(), "reset");
        must(focus->bind(1, k == 3 ? "short_break" : "focus"), "bind");
        must(focus->bind(2, start), "bind");
        must(focus->bind(3, start + 1500), "bind");
        must(focus->bind(4, int64_t{25}), "bind");
        must(focus->run(), "focus");
      }
    }
    if (chronological) {
      std::stable_sort(pending.begin(), pending.end(),
                       [](const Row& a, const Row& b) { return a.at < b.at; });
    }
    for (const Row& row : pending) {
      must(ins->reset(), "reset");
      must(ins->bind(1, row.r->id), "bind");
      must(ins->bind(2, row.r->categoryId), "bind");
      must(ins->bind(3, std::string_view(row.r->title)), "bind");
      must(ins->bind(4, row.at), "bind");
      must(ins->bind(5, row.at + 120), "bind");
      must(ins->bind(6, row.snoozes), "bind");
      must(ins->bind(7, row.status), "bind");
      must(ins->run(), "insert");
    }
    must(db.exec("COMMIT"), "commit");
    days_of_history = days;
  }
  int64_t days_of_history = 0;
};

BenchStore& planning_store() {
  static BenchStore store(10000);
  return store;
}

// 1,000 reminders with a year of history (1,000,000 occurrences), written
// newest day first or, `chronological`, in time order. Each is built once,
// when a benchmark first asks for it.
BenchStore& history_store(bool chronological = false) {
  static std::unique_ptr<BenchStore> stores[2];
  std::unique_ptr<BenchStore>& store = stores[chronological ? 1 : 0];
  if (!store) {
    store = std::make_unique<BenchStore>(1000);
    store->add_history(1'000'000, chronological);
  }
  return *store;
}

// The next occurrence of each of 10,000 reminders; `cached`: with a cache
// of offsets and resolved times shared by one round's calls.
void next_occurrence_10k(benchmark::State& state, bool cached) {
  const auto reminders = mixed_reminders(10000);
  const Settings s;
  const LocalInstant now = now_local();
  for (auto _ : state) {
    std::optional<ZoneCache> round_cache;
    if (cached) round_cache.emplace();
    ZoneCache* cache = round_cache ? &*round_cache : nullptr;
    int64_t found = 0;
    for (const auto& r : reminders) {
      const auto rule = rule_from_reminder(r, s);
      if (rule && next_occurrence(*rule, next_fire_base(r, rule, now, cache), cache)) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
}

void BM_NextOccurrence10k(benchmark::State& state) { next_occurrence_10k(state, true); }
BENCHMARK(BM_NextOccurrence10k)->Unit(benchmark::kMillisecond);

// The same without the per-call cache of offsets and resolved times.
void BM_NextOccurrence10kUncached(benchmark::State& state) { next_occurrence_10k(state, false); }
BENCHMARK(BM_NextOccurrence10kUncached)->Unit(benchmark::kMillisecond);

// A whole re-plan (a clock jump, a change of working hours): clear every
// next firing time, read the 10,000 reminders, plan and write them back.
void BM_RescheduleAll10k(benchmark::State& state) {
  BenchStore& store = planning_store();
  const Settings s;
  const LocalInstant now = now_local();
  for (auto _ : state) must(reschedule_all(store.db, s, now), "reschedule_all");
}
BENCHMARK(BM_RescheduleAll10k)->Unit(benchmark::kMillisecond);

// The same where nearly every row moves: the clock goes back and forth by a
// day, so each re-plan writes a new time for every recurring reminder.
void BM_RescheduleAll10kEveryRowMoves(benchmark::State& state) {
  BenchStore& store = planning_store();
  const Settings s;
  const LocalInstant nows[2] = {now_local(),
                                resolve_local_time(add_days(kToday, 1), TimeOfDay{12, 0})};
  int64_t i = 0;
  for (auto _ : state) must(reschedule_all(store.db, s, nows[i++ % 2]), "reschedule_all");
}
BENCHMARK(BM_RescheduleAll10kEveryRowMoves)->Unit(benchmark::kMillisecond);

// A scheduler pass with nothing to plan.
void BM_FillNextFireQuiet10k(benchmark::State& state) {
  BenchStore& store = planning_store();
  const Settings s;
  const LocalInstant now = now_local();
  must(reschedule_all(store.db, s, now), "reschedule_all");
  for (auto _ : state) must(fill_next_fire(store.db, s, now), "fill_next_fire");
}
BENCHMARK(BM_FillNextFireQuiet10k)->Unit(benchmark::kMicrosecond);

// The calendar's month: 62 days around today, 1,000 reminders, a year of
// history (1,000,000 occurrences).
void agenda_range_62_days(benchmark::State& state, BenchStore& store) {
  const Settings s;
  const int64_t now = now_local().unix;
  for (auto _ : state) {
    auto days = collect_range_agenda(store.db, s, add_days(kToday, -31), 62, now);
    if (!days.ok()) throw std::runtime_error(days.error());
    benchmark::DoNotOptimize(days.value().data());
  }
}

void BM_AgendaRange62Days(benchmark::State& state) { agenda_range_62_days(state, history_store()); }
BENCHMARK(BM_AgendaRange62Days)->Unit(benchmark::kMillisecond);

// The same history written in time order, as the scheduler writes it: the
// time index then walks the table in rowid order.
void BM_AgendaRange62DaysChronological(benchmark::State& state) {
  agenda_range_62_days(state, history_store(true));
}
BENCHMARK(BM_AgendaRange62DaysChronological)->Unit(benchmark::kMillisecond);

void BM_AgendaToday(benchmark::State& state) {
  BenchStore& store = history_store();
  const Settings s;
  const int64_t now = now_local().unix;
  for (auto _ : state) {
    auto items = build_day_agenda(store.db, s, kToday, now);
    if (!items.ok()) throw std::runtime_error(items.error());
    benchmark::DoNotOptimize(items.value().data());
  }
}
BENCHMARK(BM_AgendaToday)->Unit(benchmark::kMillisecond);

// Statistics over 60 days of the 1,000,000 occurrences; every day has
// something done, so the streak walks its full year.
void stats_60_days(benchmark::State& state, BenchStore& store) {
  const Settings s;
  const int64_t now = now_local().unix;
  for (auto _ : state) {
    auto r = compute_stats(store.db, s, 60, now);
    if (!r.ok()) throw std::runtime_error(r.error());
    benchmark::DoNotOptimize(r.value().streakDays);
  }
}

void BM_Stats60Days(benchmark::State& state) { stats_60_days(state, history_store()); }
BENCHMARK(BM_Stats60Days)->Unit(benchmark::kMillisecond);

void BM_Stats60DaysChronological(benchmark::State& state) {
  stats_60_days(state, history_store(true));
}
BENCHMARK(BM_Stats60DaysChronological)->Unit(benchmark::kMillisecond);

void BM_Journey(benchmark::State& state) {
  BenchStore& store = history_store();
  const Settings s;
  const int64_t now = now_local().unix;
  for (auto _ : state) {
    auto r = compute_journey(store.db, s, now);
    if (!r.ok()) throw std::runtime_error(r.error());
    benchmark::DoNotOptimize(r.value().remindersDone);
  }
}
BENCHMARK(BM_Journey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ivlora

namespace ivlora {
namespace {

// The pieces the above are made of, to see where the time goes.
void BM_FetchReminders1000(benchmark::State& state) {
  BenchStore& store = history_store();
  for (auto _ : state) {
    auto r = fetch_reminders(store.db);
    if (!r.ok()) throw std::runtime_error(r.error());
    benchmark::DoNotOptimize(r.value().data());
  }
}
BENCHMARK(BM_FetchReminders1000)->Unit(benchmark::kMillisecond);

void BM_HistoryBetween60Days(benchmark::State& state) {
  BenchStore& store = history_store();
  const int64_t start = resolve_local_time(add_days(kToday, -59), TimeOfDay{}).unix;
  const int64_t end = resolve_local_time(add_days(kToday, 1), TimeOfDay{}).unix;
  for (auto _ : state) {
    auto r = history_between(store.db, start, end);
    if (!r.ok()) throw std::runtime_error(r.error());
    state.counters["rows"] = static_cast<double>(r.value().size());
    state.counters["history_days"] = static_cast<double>(store.days_of_history);
  }
}
BENCHMARK(BM_HistoryBetween60Days)->Unit(benchmark::kMillisecond);

void BM_CategoryDoneCount7Days(benchmark::State& state) {
  BenchStore& store = history_store();
  const int64_t start = resolve_local_time(add_days(kToday, -6), TimeOfDay{}).unix;
  const int64_t end = resolve_local_time(add_days(kToday, 1), TimeOfDay{}).unix;
  for (auto _ : state) {
    auto st = store.db.prepare(CATEGORY_DONE_COUNT_SQL);
    must(st->bind(1, start), "bind");
    must(st->bind(2, end), "bind");
    int n = 0;
    while (st->step().value()) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CategoryDoneCount7Days)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ivlora
