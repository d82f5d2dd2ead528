/*
 * Plays the desktop in memory: requests change fields and append to logs that a test reads back,
 * and nothing reaches a real display. build_window() puts windows in a map by label, and
 * fake_window() hands the same objects to tests and, through window(), to the program. A window
 * guards its state with its own mutex, while the shell uses one for its settings and windows, one
 * for events and one for counting background tasks. Tasks started by spawn() are detached, so
 * wait_idle() is how a test, or the destructor, learns that they have ended.
 */
#include "support/fake_shell.h"

#include <chrono>
#include <thread>

namespace ivlora::testing {

// ---- FakeWindow ----

void FakeWindow::record(std::string c) { calls_.push_back(std::move(c)); }

// Returns a copy, so the caller can go through it while other threads keep recording. The cast is
// there to lock the mutex from a const method.
std::vector<std::string> FakeWindow::calls() const {
  auto* self = const_cast<FakeWindow*>(this);
  std::lock_guard<std::mutex> g(self->m);
  return calls_;
}

Result<bool> FakeWindow::is_visible() {
  std::lock_guard<std::mutex> g(m);
  if (fail_visibility) return make_err("visibility unknown");
  return visible;
}
// record() takes no lock itself, so it is called with m held, which keeps the flag and the log in
// step. Calling calls() from here would deadlock, as std::mutex is not recursive.
Status FakeWindow::show() {
  std::lock_guard<std::mutex> g(m);
  visible = true;
  record("show");
  return {};
}
Status FakeWindow::hide() {
  std::lock_guard<std::mutex> g(m);
  visible = false;
  record("hide");
  return {};
}
// The object outlives its closing: whoever holds the pointer can still read its log, but
// fake_window() no longer finds it.
Status FakeWindow::close() {
  std::lock_guard<std::mutex> g(m);
  closed = true;
  visible = false;
  record("close");
  return {};
}
Status FakeWindow::unminimize() {
  std::lock_guard<std::mutex> g(m);
  record("unminimize");
  return {};
}
Status FakeWindow::set_focus() {
  std::lock_guard<std::mutex> g(m);
  focused = true;
  record("focus");
  return {};
}
Status FakeWindow::set_always_on_top(bool on) {
  std::lock_guard<std::mutex> g(m);
  always_on_top = on;
  record(on ? "above" : "not-above");
  return {};
}
// The log carries the numbers: 300 by 120 is recorded as "size 300x120".
Status FakeWindow::set_size(shell::PhysicalSize s) {
  std::lock_guard<std::mutex> g(m);
  size = s;
  record("size " + std::to_string(s.width) + "x" + std::to_string(s.height));
  return {};
}
Status FakeWindow::set_position(shell::PhysicalPosition p) {
  std::lock_guard<std::mutex> g(m);
  position = p;
  record("position " + std::to_string(p.x) + "," + std::to_string(p.y));
  return {};
}
// Unlike set_position(), the log entry has no coordinates; they are kept only in logical_position.
Status FakeWindow::set_logical_position(double x, double y) {
  std::lock_guard<std::mutex> g(m);
  logical_position = std::make_pair(x, y);
  record("logical-position");
  return {};
}
Result<double> FakeWindow::scale_factor() {
  std::lock_guard<std::mutex> g(m);
  return scale;
}
Result<std::optional<shell::Monitor>> FakeWindow::current_monitor() {
  std::lock_guard<std::mutex> g(m);
  return monitor;
}

// ---- FakeShell ----

FakeShell::~FakeShell() { wait_idle(15000); }

// Starts with one monitor whose work area is its full size, so no panel takes space until a test
// changes the list.
FakeShell::FakeShell() {
  shell::Monitor mon;
  mon.name = "fake-0";
  mon.size = {1920, 1080};
  mon.work_size = {1920, 1080};
  monitors.push_back(mon);
}

// An empty label marks an event sent to no window in particular.
Status FakeShell::emit(std::string_view event, std::string payload_json) {
  std::lock_guard<std::mutex> g(ev_m_);
  events_.push_back({"", std::string(event), std::move(payload_json)});
  return {};
}

Status FakeShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  std::lock_guard<std::mutex> g(ev_m_);
  events_.push_back({std::string(label), std::string(event), std::move(payload_json)});
  return {};
}

std::shared_ptr<shell::Window> FakeShell::window(std::string_view label) {
  return fake_window(label);
}

std::shared_ptr<FakeWindow> FakeShell::fake_window(std::string_view label) {
  std::lock_guard<std::mutex> g(m);
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->closed) return nullptr;
  return it->second;
}

// A label already in use gets the new window, and holders of the old one keep a separate object.
// The window copies the first monitor now, so later changes to the list do not reach it.
Result<std::shared_ptr<shell::Window>> FakeShell::build_window(const shell::WindowSpec& spec) {
  std::lock_guard<std::mutex> g(m);
  auto w = std::make_shared<FakeWindow>(spec);
  if (!monitors.empty()) w->monitor = monitors.front();
  windows_[spec.label] = w;
  return std::shared_ptr<shell::Window>(w);
}

// A failed query is an error, while an empty monitor list is a success without a value.
Result<std::optional<shell::Monitor>> FakeShell::primary_monitor() {
  std::lock_guard<std::mutex> g(m);
  if (fail_primary) return make_err("no primary monitor");
  if (monitors.empty()) return std::optional<shell::Monitor>{};
  return std::optional<shell::Monitor>{monitors.front()};
}

Result<std::vector<shell::Monitor>> FakeShell::available_monitors() {
  std::lock_guard<std::mutex> g(m);
  return monitors;
}

// Right and bottom edges are exclusive: with x from 0 and width 1920, 1919.5 is inside and 1920 is
// not. Where monitors overlap, the first in the list wins.
Result<std::optional<shell::Monitor>> FakeShell::monitor_from_point(double x, double y) {
  std::lock_guard<std::mutex> g(m);
  for (const auto& mon : monitors) {
    if (x >= mon.position.x && x < mon.position.x + static_cast<double>(mon.size.width) &&
        y >= mon.position.y && y < mon.position.y + static_cast<double>(mon.size.height)) {
      return std::optional<shell::Monitor>{mon};
    }
  }
  return std::optional<shell::Monitor>{};
}

Result<shell::PhysicalPosition> FakeShell::cursor_position() {
  std::lock_guard<std::mutex> g(m);
  if (fail_cursor) return make_err("no pointer");
  return cursor;
}

Status FakeShell::build_tray(shell::TraySpec spec) {
  std::lock_guard<std::mutex> g(m);
  tray = std::move(spec);
  return {};
}

bool FakeShell::has_tray(std::string_view id) {
  std::lock_guard<std::mutex> g(m);
  return tray && tray->id == id;
}

Status FakeShell::set_tray_title(std::string_view id, std::optional<std::string> title) {
  std::lock_guard<std::mutex> g(m);
  if (!tray || tray->id != id) return make_err("no such tray icon");
  // Copied here because the next line moves the title into the history. A title without a value is
  // recorded too.
  tray_title = title;
  tray_titles.push_back(std::move(title));
  return {};
}

// Needs no tray: a text is stored for whatever id is given, and the latest one replaces the
// earlier.
Status FakeShell::set_menu_item_text(std::string_view item_id, std::string text) {
  std::lock_guard<std::mutex> g(m);
  menu_texts[std::string(item_id)] = std::move(text);
  return {};
}

Result<std::filesystem::path> FakeShell::app_data_dir() {
  std::lock_guard<std::mutex> g(m);
  if (data_dir.empty()) return make_err("no data directory");
  return data_dir;
}

Result<std::filesystem::path> FakeShell::download_dir() {
  std::lock_guard<std::mutex> g(m);
  if (!downloads) return make_err("no download directory");
  return *downloads;
}

Result<std::filesystem::path> FakeShell::document_dir() {
  std::lock_guard<std::mutex> g(m);
  if (!documents) return make_err("no documents directory");
  return *documents;
}

Status FakeShell::set_autostart(bool enabled) {
  std::lock_guard<std::mutex> g(m);
  autostart = enabled;
  return {};
}

Result<bool> FakeShell::autostart_enabled() {
  std::lock_guard<std::mutex> g(m);
  return autostart;
}

// Only notes the code and returns, so the caller's next statements still run.
void FakeShell::exit(int code) {
  std::lock_guard<std::mutex> g(m);
  exit_code = code;
}

Result<std::filesystem::path> FakeShell::program_path() {
  std::lock_guard<std::mutex> g(m);
  if (program.empty()) return make_err("the program's own path is unknown");
  return program;
}

void FakeShell::restart() {
  std::function<void()> then;
  {
    std::lock_guard<std::mutex> g(m);
    restarted = true;
    // The callback is copied under the lock but run after its release, so it may call shell
    // methods that take m.
    then = on_restart;
  }
  if (then) then();
}

// Runs at once on the calling thread, so a caller must not hold a lock that fn takes.
void FakeShell::run_on_main(std::function<void()> fn) { fn(); }

void FakeShell::spawn(std::function<void()> fn) {
  if (spawn_inline) {
    fn();
    return;
  }
  {
    std::lock_guard<std::mutex> g(idle_m_);
    // Counted before the thread starts; otherwise wait_idle() right after spawn() could see zero
    // and return too early.
    ++running_tasks_;
  }
  std::thread([this, fn = std::move(fn)]() mutable {
    fn();
    // What the task holds goes before it counts as ended: after that the
    // shell, and whatever its owner frees with it, may be gone.
    fn = nullptr;
    // Notifying under the lock keeps a waiter from returning, and perhaps destroying the shell,
    // before notify_all() is done with the condition variable.
    std::lock_guard<std::mutex> g(idle_m_);
    --running_tasks_;
    idle_cv_.notify_all();
  }).detach();
}

// True at once when nothing runs, false when the time is up first. A task that spawns another
// before ending keeps the count above zero (1, 2, 1, 0), so chains are waited for as well.
bool FakeShell::wait_idle(int timeout_ms) {
  std::unique_lock<std::mutex> lk(idle_m_);
  return idle_cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                           [&] { return running_tasks_ == 0; });
}

std::vector<EmittedEvent> FakeShell::events() const {
  std::lock_guard<std::mutex> g(ev_m_);
  return events_;
}

// Matches the exact name whatever the label, and keeps the order in which events were emitted.
std::vector<EmittedEvent> FakeShell::events_named(std::string_view name) const {
  std::lock_guard<std::mutex> g(ev_m_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_) {
    if (e.event == name) out.push_back(e);
  }
  return out;
}

void FakeShell::clear_events() {
  std::lock_guard<std::mutex> g(ev_m_);
  events_.clear();
}

}  // namespace ivlora::testing
