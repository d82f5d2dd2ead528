// The setup sequence: everything the back end needs, in a fixed order,
// before the event loop runs. A failure in a step that matters ends setup
// with an error (and so the program); the best-effort steps go on.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "app_config.h"
#include "crash/crash_notes.h"
#include "crash/panic.h"
#include "db/schema.h"
#include "db/seed.h"
#include "db/sqlite.h"
#include "db/store.h"
#include "base/text.h"
#include "lib/hooks.h"
#include "lib/tray.h"
#include "lib/windows.h"
#include "notify/focus.h"
#include "scheduler/scheduler.h"
#include "sys/files.h"
#include "update/updates.h"
#include "usage/usage.h"

namespace ivlora {

namespace {

namespace fs = std::filesystem;

std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// The directory holds the database and the crash notes, so it is made
// owner-only from the first moment rather than created open and narrowed
// afterwards. Missing parents are created the ordinary way.
Status create_data_dir(fs::path dir) {
  if (!dir.has_filename()) dir = dir.parent_path();  // a trailing "/"
  std::error_code ec;
  if (dir.has_parent_path()) {
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return make_err(os_error(ec.value()));
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int err = errno;
    if (err != EEXIST || !fs::is_directory(dir, ec)) return make_err(os_error(err));
  }
  return {};
}

// A run that did not pass through the normal exit left its marker: say so
// in the crash notes, quoting what the marker says about that run.
void note_unclean_exit(const fs::path& dir, int64_t now, std::string_view version) {
  const auto marker = read_whole_file(dir / crash::kRunningMarkerFile);
  if (!marker || !db::is_valid_utf8(*marker)) return;
  crash::append_crash_note(
      dir, crash::unclean_exit_note(crash::local_timestamp(now), trim_unicode(*marker), version));
}

void write_marker(const fs::path& dir, int64_t now, std::string_view version) {
  std::ofstream out(dir / crash::kRunningMarkerFile, std::ios::binary | std::ios::trunc);
  const std::string text = crash::running_marker_text(version, crash::local_timestamp(now));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Exactly "--minimized", in any position (the program path included).
bool started_minimized(const std::vector<std::string>& argv) {
  for (const auto& a : argv) {
    if (a == "--minimized") return true;
  }
  return false;
}

// The threads that live as long as the process. Each is attached here by
// the work that builds it, in this order: the scheduler, the tray countdown
// (which writes the focus timer into the tray's title), the update checker,
// the usage counts.
void start_background_work(AppState& st) {
  start_scheduler(st);
  std::thread([&st] { tray_countdown_loop(st); }).detach();
  update::set_up_updates(st);
  start_usage_thread(st);
}

}  // namespace

Result<std::unique_ptr<AppState>> setup_app(shell::Shell& sh, const Clock& clock,
                                            const std::vector<std::string>& argv) {
  IVL_ASSIGN_OR_RETURN(fs::path dir, sh.app_data_dir());
  IVL_TRY(create_data_dir(dir));
  const std::string version(config::kVersion);
  crash::set_data_dir(dir);

  const int64_t now = clock.unix_seconds();
  note_unclean_exit(dir, now, version);
  write_marker(dir, now, version);
  crash::install_panic_hook(version);
  // Also narrows a directory that an older run left open.
  (void)::chmod(dir.c_str(), 0700);

  auto conn = open_store(dir);
  if (!conn.ok()) return make_err("database: " + conn.error());
  if (auto s = seed_defaults(conn.value(), now); !s.ok()) return make_err("seed: " + s.error());
  auto settings = load_settings(conn.value());
  if (!settings.ok()) return make_err("settings: " + settings.error());

  // The argument list counts only while the setting leaves the choice open.
  const bool hidden = settings->startMinimized || started_minimized(argv);

  auto st = std::make_unique<AppState>(dir, std::move(conn).value(), std::move(settings).value(),
                                       sh, clock);

  // A failure from here on leaves what was built in place: the windows
  // exist and the program stops right after the failed setup, so the state
  // is kept rather than torn down under them.
  Status built = create_notify_window(*st);
  if (built.ok()) built = create_timer_window(*st);
  if (built.ok()) built = build_tray(*st);
  if (!built.ok()) {
    (void)st.release();
    return std::move(built).take_err();
  }

  start_background_work(*st);

  if (!hidden) show_main_window(*st);
  return st;
}

}  // namespace ivlora
