// What the benchmarks share: a shell that answers every request with
// nothing, builds no window and runs main-thread work at once; and a store
// filled with a mix of daily, weekly and interval reminders.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/model.h"
#include "db/sqlite.h"
#include "db/validate.h"
#include "shell/shell.h"

namespace ivlora {

// Gives the benchmarks an application state to run on without a desktop. Sends, tray and autostart
// calls report success and change nothing, while window building and directory lookups report an
// error, so callers take their failure path. A benchmark opens its store, calls
// add_mixed_reminders on the locked connection and then runs fill_next_fire to plan the firing
// times before it measures.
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
  Result<std::filesystem::path> app_data_dir() override { return make_err("none"); }
  Result<std::filesystem::path> download_dir() override { return make_err("none"); }
  Result<std::filesystem::path> document_dir() override { return make_err("none"); }
  Status set_autostart(bool) override { return {}; }
  Result<bool> autostart_enabled() override { return false; }
  Result<std::filesystem::path> program_path() override { return make_err("none"); }
  void exit(int) override {}
  void restart() override {}
  // Runs on the calling thread before returning, so a lock the caller holds is still held inside
  // fn.
  void run_on_main(std::function<void()> fn) override { fn(); }
  // The task is dropped and never runs, so nothing may wait for its result.
  void spawn(std::function<void()>) override {}
};

inline std::string hhmm(int minutes) {
  char buf[16];
  // Hours wrap at 24: 365 gives 06:05 and 1445 gives 00:05. Minutes must not be negative.
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return buf;
}

// `count` reminders, daily, weekly and interval in turn, at times spread
// over the day, created at `created_at`, in one transaction.
inline void add_mixed_reminders(db::Connection& db, int count, int64_t created_at) {
  // SQLite refuses a BEGIN inside an open transaction, so the caller must not have one. A single
  // commit for the whole batch spares a disk sync per reminder.
  if (!db.exec("BEGIN").ok()) throw std::runtime_error("begin");
  for (int i = 0; i < count; ++i) {
    ReminderInput in;
    in.title = "Reminder " + std::to_string(i);
    switch (i % 3) {
      case 0:
        in.recurrenceType = "daily";
        // Here i is a multiple of 3, so the times run from 06:00 to 21:57 and repeat after 960.
        in.scheduledTimes = {hhmm(6 * 60 + i % (16 * 60))};
        break;
      case 1:
        in.recurrenceType = "weekly";
        in.scheduledTimes = {hhmm(7 * 60 + i % (14 * 60))};
        // For example, i = 10 gives 07:10 on day 3.
        in.recurrenceDays = {static_cast<uint8_t>(i % 7)};
        break;
      default:
        in.recurrenceType = "interval";
        // The shortest is 32 minutes at i = 2, the longest 119 at i = 89.
        in.intervalMinutes = 30 + i % 90;
        break;
    }
    auto id = store_reminder(db, in, created_at);
    if (!id.ok()) throw std::runtime_error(id.error());
  }
  if (!db.exec("COMMIT").ok()) throw std::runtime_error("commit");
}

}  // namespace ivlora
