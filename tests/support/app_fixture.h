// Shared setup of the tests that drive the program's state against the fake
// shell: a state over a fresh store, hidden windows, commands sent the way a
// page sends them, a shell that cannot build windows, and a stand-in
// "gsettings" on PATH.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "db/history.h"
#include "db/schema.h"
#include "db/settings.h"
#include "db/store.h"
#include "notify/cards.h"
#include "notify/dnd.h"
#include "notify/notify_window.h"
#include "state/state.h"
#include "support/fake_shell.h"
#include "support/files.h"

namespace ivlora::testing {

// Expectations written as Berlin wall-clock times hold only there.
inline bool in_berlin() {
  const char* tz = std::getenv("TZ");
  return tz && std::string(tz) == "Europe/Berlin";
}

// The program's state over a store opened in `dir`. Null, with the test
// marked failed, when the store does not open.
inline std::unique_ptr<AppState> open_state(const std::filesystem::path& dir, shell::Shell& sh,
                                            const Clock& clock,
                                            Settings settings = default_settings()) {
  auto conn = open_store(dir);
  if (!conn.ok()) {
    ADD_FAILURE() << "open_store(" << dir << "): " << conn.error();
    return nullptr;
  }
  return std::make_unique<AppState>(dir, std::move(conn).value(), std::move(settings), sh, clock);
}

// A window built hidden, as setup builds the small ones.
inline std::shared_ptr<FakeWindow> build_hidden_window(FakeShell& sh, const std::string& label) {
  shell::WindowSpec spec;
  spec.label = label;
  spec.visible = false;
  EXPECT_TRUE(sh.build_window(spec).ok()) << label;
  return sh.fake_window(label);
}

// A phase by its text; a text that is no phase fails the test.
inline FocusPhase phase_of(std::string_view text) {
  const auto p = focus_phase_from_text(text);
  EXPECT_TRUE(p.has_value()) << text;
  return p.value_or(FocusPhase::Idle);
}

// ---- commands ----

// Keeps what a command answered, and how many answers it gave.
class RecordingResponder : public shell::Responder {
 public:
  void resolve(std::string json_text) override {
    ++calls;
    resolved = std::move(json_text);
  }
  void reject(std::string error) override {
    ++calls;
    rejected = std::move(error);
  }
  int calls = 0;
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;
};

struct Sent {
  bool handled = false;  // the table knew the command
  std::shared_ptr<RecordingResponder> r;
};

// Hands a command to `t` as the main window's page would.
inline Sent send(const commands::CommandTable& t, AppState* st, std::string command,
                 nlohmann::json args = nlohmann::json::object()) {
  auto r = std::make_shared<RecordingResponder>();
  shell::Invoke inv;
  inv.command = std::move(command);
  inv.args = std::move(args);
  inv.window_label = "main";
  inv.responder = r;
  const bool handled = commands::dispatch_with(t, st, inv);
  return {handled, r};
}

// What one command answered: its JSON text, or its failure's text.
struct Answer {
  bool ok = false;
  std::string text;
  nlohmann::json value() const { return nlohmann::json::parse(text); }
};

// Sends through the program's own table and expects exactly one answer.
inline Answer call_command(AppState* st, const std::string& name,
                           nlohmann::json args = nlohmann::json::object()) {
  const Sent sent = send(commands::command_table(), st, name, std::move(args));
  EXPECT_TRUE(sent.handled) << name;
  EXPECT_EQ(sent.r->calls, 1) << name << " gave " << sent.r->calls << " answers";
  if (sent.r->resolved) return Answer{true, *sent.r->resolved};
  if (sent.r->rejected) return Answer{false, *sent.r->rejected};
  return Answer{};
}

// ---- shells that fail ----

// A shell that cannot build windows; counts the tries.
class NoWindowsShell : public FakeShell {
 public:
  Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowSpec&) override {
    ++attempts;
    return make_err("cannot open display");
  }
  int attempts = 0;
};

// ---- the state as setup leaves it ----

// The program's state without its threads: a fresh store in a directory of
// its own, the fake shell with the notification window built hidden, and a
// hand-moved clock. TearDown() and start_at() again begin anew from an empty
// store, with the same shell.
class AppFixture : public ::testing::Test {
 protected:
  void start_at(int64_t unix_seconds) {
    tmp = std::make_unique<TempDir>("state");
    dir = tmp->path();
    clock.set_unix(unix_seconds);
    st = open_state(dir, sh, clock);
    ASSERT_TRUE(st);
    build_hidden_window(sh, "notify");
  }

  void TearDown() override {
    // What the fake shell runs on threads of its own (usage posts, delayed
    // steps) may still use the state and the shell: they go only once it
    // has ended.
    EXPECT_TRUE(sh.wait_idle(15000)) << "the fake shell's tasks did not end";
    st.reset();
    tmp.reset();
  }

  void edit_settings(const std::function<void(Settings&)>& f) {
    auto g = st->settings.lock();
    f(*g);
  }

  // A command from the main window's page, through the program's table.
  Sent call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    return send(commands::command_table(), st.get(), std::move(command), std::move(args));
  }

  // Statements run straight on the store, for setting up what a test needs.
  void exec_sql(std::string_view sql) {
    auto db = st->db.lock();
    ASSERT_TRUE(db->exec(sql).ok()) << db->errmsg();
  }

  // The notification page has mounted and asked for its cards.
  void mount() {
    auto g = st->notify.lock();
    g->mounted = true;
  }

  void set_next_fire(int64_t id, std::optional<int64_t> at) {
    auto db = st->db.lock();
    auto stmt = db->prepare("UPDATE reminders SET next_fire_at=?1 WHERE id=?2");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(stmt->bind(1, at).ok());
    ASSERT_TRUE(stmt->bind(2, id).ok());
    ASSERT_TRUE(stmt->run().ok());
  }

  // A reminder card on screen for a new occurrence of `rid` at `at`,
  // recorded with `status`.
  NotifyCard show_occurrence_card(int64_t rid, int64_t at, HistoryStatus status) {
    int64_t hid = 0;
    {
      auto db = st->db.lock();
      auto r = fetch_reminder(*db, rid);
      EXPECT_TRUE(r.ok() && r->has_value()) << rid;
      auto id = history_record_occurrence(*db, **r, at, status);
      EXPECT_TRUE(id.ok() && id->has_value()) << rid;
      hid = id.ok() ? id->value_or(0) : 0;
    }
    CardContent cc;
    cc.historyId = hid;
    cc.reminderId = rid;
    cc.title = "card";
    NotifyCard c = cards_from_content({cc}).front();
    st->notify.lock()->shown.push_back(c);
    return c;
  }

  // Rows in the history table; -1 when they cannot be counted.
  int64_t history_rows() { return query_int("SELECT COUNT(*) FROM reminder_history"); }

  // The first column of the first row as an integer; -1 when there is none.
  int64_t query_int(std::string_view sql) {
    auto db = st->db.lock();
    auto n = db->prepare(sql);
    EXPECT_TRUE(n.ok()) << sql;
    if (!n.ok()) return -1;
    auto row = n->step();
    EXPECT_TRUE(row.ok() && *row) << sql;
    if (!row.ok() || !*row) return -1;
    auto v = n->get_int(0);
    EXPECT_TRUE(v.ok()) << sql;
    return v.ok() ? *v : -1;
  }

  std::unique_ptr<TempDir> tmp;
  std::filesystem::path dir;
  FakeShell sh;
  ManualClock clock;
  std::unique_ptr<AppState> st;
  DelayedStepQueue delays;  // nothing sleeps; the steps are run by hand
};

// The same state, with commands sent by name the way a page sends them.
class CommandFixture : public AppFixture {
 protected:
  Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return call_command(st.get(), name, std::move(args));
  }
};

// ---- a stand-in "gsettings" ----

// A shell script in a directory of its own, put on PATH in place of the
// desktop's "gsettings", so that the banner switch runs against something
// the test controls. The script's files ("log", ...) live beside it.
class GsettingsStandIn {
 public:
  explicit GsettingsStandIn(std::string_view tag) : tmp_(tag) {}

  // Waits for switch threads of earlier tests, writes the script from
  // `body` (what follows its first line), and puts its directory first on
  // PATH, or alone on it. The script sets its own PATH, so that its tools
  // are found however narrow the test makes PATH.
  void install(std::string_view body, bool alone) {
    ASSERT_TRUE(wait_banner_threads());
    write_file(script(), "#!/bin/sh\nPATH=/usr/bin:/bin\n" + std::string(body));
    std::filesystem::permissions(script(), std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    installed_ = true;
    const std::string on_path = alone ? dir().string() : dir().string() + ":" + old_path_;
    ::setenv("PATH", on_path.c_str(), 1);
    banners_off.store(false);
  }

  // Banners a test left off go back on through the stand-in, so that no
  // later test's exit step reaches for the real "gsettings"; then PATH is
  // what it was. Wait for the switch threads and make the stand-in succeed
  // first.
  void uninstall() {
    if (!installed_) return;
    installed_ = false;
    ::setenv("PATH", dir().c_str(), 1);
    restore_banners();
    banners_off.store(false);
    ::setenv("PATH", old_path_.c_str(), 1);
  }

  const std::filesystem::path& dir() const { return tmp_.path(); }
  std::filesystem::path script() const { return dir() / "gsettings"; }

  // The arguments of every run, in order.
  std::vector<std::string> log() const { return read_lines(dir() / "log"); }

 private:
  TempDir tmp_;
  std::string old_path_;
  bool installed_ = false;
};

}  // namespace ivlora::testing
