// Times a backup's export and import on a large store, as whole steps of
// their own process, so that the import's peak memory can be read against
// the file's size (run each step under /usr/bin/time -v):
//
//   backup_measure make DIR REMINDERS HISTORY   a store with that many rows
//   backup_measure export DIR FILE              the document written to FILE
//   backup_measure import DIR FILE              FILE read and checked, the
//                                               store in DIR replaced by it
//                                               and every reminder planned
//
// Each step prints its seconds; import also its peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/backup.h"
#include "db/schema.h"
#include "db/store.h"
#include "schedule/localtime.h"
#include "schedule/recurrence.h"
#include "sys/files.h"

namespace ivlora {
namespace {

constexpr int64_t kNow = 1781690400;  // 2026-06-17, midday in Europe

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "backup_measure: %s\n", what.c_str());
  return 1;
}

// Reminders of every kind and a history spread over the past years, written
// with plain SQL in one transaction.
int make(const std::filesystem::path& dir, int64_t reminders, int64_t history) {
  std::filesystem::create_directories(dir);
  auto c = open_store(dir);
  if (!c.ok()) return fail(c.error());
  auto& db = *c;
  const char* kinds[] = {"daily", "weekly", "interval", "once"};
  auto tx = db::Transaction::begin(db);
  if (!tx.ok()) return fail(tx.error());
  for (int i = 1; i <= 7; ++i) {
    (void)db.exec(
        "INSERT INTO categories (id, name, icon, gradient_id, builtin, sort_order, "
        "created_at) VALUES (" +
        std::to_string(i) + ", 'Category " + std::to_string(i) + "', 'heart', 'rose', 1, " +
        std::to_string(i) + ", 0)");
  }
  auto rs = db.prepare(
      "INSERT INTO reminders (id, title, description, category_id, recurrence_type, "
      "scheduled_date, scheduled_times, recurrence_days, interval_minutes, window_start, "
      "window_end, enabled, created_at, updated_at) VALUES (?1, ?2, 'Something to do now and "
      "then', ?3, ?4, ?5, '[\"09:00\",\"14:30\"]', '[0,2,4]', ?6, ?7, ?8, 1, ?9, ?9)");
  if (!rs.ok()) return fail(rs.error());
  for (int64_t i = 1; i <= reminders; ++i) {
    const std::string kind = kinds[i % 4];
    (void)rs->reset();
    (void)rs->bind(1, i);
    (void)rs->bind(2, "Reminder " + std::to_string(i));
    (void)rs->bind(3, 1 + i % 7);
    (void)rs->bind(4, kind);
    (void)rs->bind(5, kind == "once" ? std::optional<std::string>("2026-07-01") : std::nullopt);
    (void)rs->bind(6, kind == "interval" ? std::optional<int64_t>(45) : std::nullopt);
    (void)rs->bind(7, kind == "interval" ? std::optional<std::string>("08:00") : std::nullopt);
    (void)rs->bind(8, kind == "interval" ? std::optional<std::string>("18:00") : std::nullopt);
    (void)rs->bind(9, kNow - 86400 * 400 + i);
    if (auto r = rs->run(); !r.ok()) return fail(r.error());
  }
  auto hs = db.prepare(
      "INSERT INTO reminder_history (id, reminder_id, category_id, title, scheduled_at, "
      "displayed_at, acted_at, snooze_count, status) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, 0, ?7)");
  if (!hs.ok()) return fail(hs.error());
  const char* statuses[] = {"done", "done", "dismissed", "missed", "done", "suppressed"};
  for (int64_t i = 1; i <= history; ++i) {
    const int64_t rid = 1 + i % reminders;
    (void)hs->reset();
    (void)hs->bind(1, i);
    (void)hs->bind(2, rid);
    (void)hs->bind(3, 1 + rid % 7);
    (void)hs->bind(4, "Reminder " + std::to_string(rid));
    (void)hs->bind(5, kNow - 86400 * 700 + i * 37);
    (void)hs->bind(6, kNow - 86400 * 700 + i * 37 + 60);
    (void)hs->bind(7, statuses[i % 6]);
    if (auto r = hs->run(); !r.ok()) return fail(r.error());
  }
  if (auto r = tx->commit(); !r.ok()) return fail(r.error());
  return 0;
}

int export_to(const std::filesystem::path& dir, const std::filesystem::path& file) {
  const auto t0 = std::chrono::steady_clock::now();
  Status r = write_private_file(file, [&](const ByteSink& sink) -> Status {
    IVL_ASSIGN_OR_RETURN(auto reader, open_store_reader(dir));
    IVL_ASSIGN_OR_RETURN(auto tx, db::Transaction::begin(reader));
    return write_backup_document(reader, kNow, sink);
  });
  if (!r.ok()) return fail(r.error());
  std::printf("export %.3f s, %lld bytes\n", seconds_since(t0),
              static_cast<long long>(std::filesystem::file_size(file)));
  return 0;
}

int import_from(const std::filesystem::path& dir, const std::filesystem::path& file) {
  // The text arrives whole, as the page hands it over.
  auto text = read_whole_file(file);
  if (!text) return fail("cannot read " + file.string());
  const long base = peak_rss_kib();
  const auto t0 = std::chrono::steady_clock::now();
  auto content = read_backup_document(*text);
  if (!content.ok()) {
    std::printf("import refused after %.3f s: %s\n", seconds_since(t0), content.error().c_str());
    return 0;
  }
  const double read_s = seconds_since(t0);
  auto c = open_store(dir);
  if (!c.ok()) return fail(c.error());
  auto current = load_settings(*c);
  if (!current.ok()) return fail(current.error());
  if (auto r =
          replace_with_backup(*c, *content, settings_for_import(content->settings, *current), kNow);
      !r.ok()) {
    return fail(r.error());
  }
  const double replaced_s = seconds_since(t0);
  const Settings s = content->settings;
  content = Err{};
  if (auto r = reschedule_all(*c, s, local_or_utc(kNow)); !r.ok()) return fail(r.error());
  std::printf(
      "import %.3f s (read and check %.3f s, replace %.3f s, plan %.3f s); %zu bytes of text; "
      "peak %ld KiB, %ld KiB with the text alone\n",
      seconds_since(t0), read_s, replaced_s - read_s, seconds_since(t0) - replaced_s, text->size(),
      peak_rss_kib(), base);
  return 0;
}

}  // namespace
}  // namespace ivlora

int main(int argc, char** argv) {
  using namespace ivlora;
  const std::string step = argc > 1 ? argv[1] : "";
  if (step == "make" && argc == 5) return make(argv[2], std::atoll(argv[3]), std::atoll(argv[4]));
  if (step == "export" && argc == 4) return export_to(argv[2], argv[3]);
  if (step == "import" && argc == 4) return import_from(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: backup_measure make DIR REMINDERS HISTORY | export DIR FILE | import DIR "
               "FILE\n");
  return 2;
}
