// Updates as the pages see them: the status and its events, the manual and
// silent checks, the install with its progress, failures and restart, and
// the three commands; against a local HTTPS server, real minisign
// signatures and a hand-moved clock.
#include "update/updates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "crash/crash_notes.h"
#include "lib/hooks.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/network_guard.h"
#include "support/minisign_keys.h"
#include "sys/process.h"
#include "usage/usage.h"

namespace ivlora::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HttpsServer;
using testing::MinisignKeys;
using testing::ServedReply;
using testing::TempDir;

constexpr int64_t kNowMs = 1767258000000;  // 2026-01-01 10:00 in Berlin
const std::string kProgram = "#!/bin/sh\necho new\n";

// The fake shell, plus a look at every event as it is emitted.
class WatchedShell : public testing::FakeShell {
 public:
  // The hook runs before the base class records the event, so it sees the payload before it is
  // moved away, and whatever it changes, such as the clock, is in effect when the emitting code
  // carries on.
  Status emit(std::string_view event, std::string payload) override {
    if (on_emit) on_emit(event, payload);
    return FakeShell::emit(event, std::move(payload));
  }
  std::function<void(std::string_view, const std::string&)> on_emit;
};

// Builds the JSON a check reads, with a single platform entry for the machine running the test.
// Absent notes leave the key out altogether instead of writing null.
std::string manifest(const std::string& version, const std::string& url,
                     const std::string& signature, std::optional<std::string> notes = {}) {
  json j;
  j["version"] = version;
  if (notes) j["notes"] = *notes;
  j["platforms"][platform_key()] = {{"url", url}, {"signature", signature}};
  return j.dump();
}

// This key and endpoint only have to count as usable when init_updater judges them. Signatures are
// checked against the key that factory() passes on, so the pubkey here need not match any signing
// key.
config::UpdaterConfig usable_config(std::string endpoint) {
  config::UpdaterConfig c;
  c.endpoints = {std::move(endpoint)};
  c.pubkey = "UldRS0VZ";
  return c;
}

class UpdatesTest : public ::testing::Test {
 protected:
  // The shell's paths and files must be ready before open_state, which receives both the folder
  // and the shell. The program starts as the text "old", so a later read tells at once whether an
  // install replaced it.
  void SetUp() override {
    sh_.spawn_inline = true;
    sh_.data_dir = tmp_.path() / "data";
    fs::create_directories(sh_.data_dir);
    fs::create_directories(tmp_.path() / "bin");
    sh_.program = tmp_.path() / "bin" / "ivlora";
    testing::write_file(sh_.program, "old");
    // The mode starts as 0700, which differs from the 0755 expected after an install, so that
    // check can't pass on a leftover mode.
    fs::permissions(sh_.program, fs::perms::owner_all);
    endpoint_ = server_.url("/latest.json");
    st_ = testing::open_state(sh_.data_dir, sh_, clock_);
    ASSERT_TRUE(st_);
  }

  // The hook goes first because the closures put there use the fixture and its clock; an event
  // emitted while the state is being destroyed then no longer reaches them.
  void TearDown() override {
    sh_.on_emit = nullptr;
    st_.reset();
  }

  // The HTTPS updater, trusting only the test server's CA.
  UpdaterFactory factory() {
    // The lambda holds the fixture and reads endpoint_, sh_.program and low_speed_time_ each time
    // it is called. Tests rely on this when they change the endpoint or the program path after
    // init() and expect the next check or install to follow.
    return [this]() -> Result<std::unique_ptr<Updater>> {
      UpdaterSettings s;
      s.endpoints = {endpoint_};
      s.pubkey = keys_->config_pubkey();
      s.current_version = kAppVersion;
      s.program = sh_.program;
      s.ca_file = server_.ca_file().string();
      s.low_speed_time = low_speed_time_;
      return make_https_updater(std::move(s));
    };
  }

  void init() {
    // The checker is replaced by a counter, so no check runs unless a test asks for one, and the
    // number of times a checker was started can be compared.
    init_updater(*st_, usable_config(endpoint_), {factory(), [this](AppState&) { ++checkers_; }});
  }

  // Serves a release of `program` signed with `sig` (default: a good one).
  void offer(const std::string& version, const std::string& program,
             std::optional<std::string> sig = {}, std::optional<std::string> notes = {},
             ServedReply how = {}) {
    // The body is overwritten here, so callers that shape the reply leave it empty and set just
    // the status and the way it is sent. The default signature covers exactly this program,
    // version and platform; a test that passes its own decides what is wrong with it.
    how.body = program;
    server_.serve("/ivlora", how);
    server_.serve("/latest.json", {200, manifest(version, server_.url("/ivlora"),
                                                 sig ? *sig : signed_as(program, version),
                                                 notes)});
  }

  std::string signed_as(const std::string& program, const std::string& version) const {
    return keys_->sign_release(program, version, platform_key());
  }

  testing::Sent send(const std::string& command) {
    return testing::send(commands::command_table(), st_.get(), command);
  }

  std::vector<json> statuses() const {
    std::vector<json> out;
    for (const auto& e : sh_.events_named(kEventUpdate)) {
      EXPECT_EQ(e.target, "");
      out.push_back(json::parse(e.payload));
    }
    return out;
  }

  UpdateStatus status() { return update_status_snapshot(*st_).value(); }

  // Counts what the server has recorded since its last clear(), so a test can limit the count to
  // one phase. Each comparison adds 0 or 1.
  size_t requests_for(const std::string& target) const {
    size_t n = 0;
    for (const auto& r : server_.requests()) n += r.target == target;
    return n;
  }

  const MinisignKeys* keys_ = &testing::release_keys();
  // The updater from factory() is never given this public key, so a signature made with it is well
  // formed but must fail to verify.
  const MinisignKeys* other_keys_ = &testing::other_keys();
  // Declaration order matters: the server is built from the folder's path, and the state is
  // declared after the shell and clock it was opened with. Members are destroyed in reverse, so
  // the state would go before those two even without TearDown.
  TempDir tmp_{"updates"};
  HttpsServer server_{tmp_.path()};
  WatchedShell sh_;
  ManualClock clock_{kNowMs, 0};
  std::unique_ptr<AppState> st_;
  std::string endpoint_;
  int checkers_ = 0;
  std::chrono::seconds low_speed_time_{30};
};

TEST(UpdateStatusJson, KeysInOrderAbsentAndNonFiniteValuesNull) {
  UpdateStatus s;
  s.state = "downloading";
  s.current = "1.1.0";
  s.version = "1.2.0";
  s.notes = "Calmer \"cards\".";
  s.progress = 0.25;
  s.error = "x";
  // Whole strings are compared, not parsed JSON, because the order of the keys and the escaping of
  // the quotes are part of what is checked.
  EXPECT_EQ(write_update_status_json(s),
            R"({"state":"downloading","current":"1.1.0","version":"1.2.0",)"
            R"("notes":"Calmer \"cards\".","progress":0.25,"error":"x"})");
  UpdateStatus empty;
  empty.current = "1.1.0";
  // JSON has no way to write NaN or infinity, so both must come out as null; printed as numbers
  // they would make the payload unparsable for its readers.
  for (double p : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    empty.progress = p;
    EXPECT_EQ(write_update_status_json(empty),
              R"({"state":"off","current":"1.1.0","version":null,"notes":null,)"
              R"("progress":null,"error":null})");
  }
}

TEST(ShownNotes, TrimmedAndCutToFourHundredCharacters) {
  EXPECT_EQ(shown_notes(std::nullopt), std::nullopt);
  EXPECT_EQ(shown_notes(" \n\t \n"), std::nullopt);
  EXPECT_EQ(shown_notes("\n\n  Calmer cards.  \n"), "Calmer cards.");
  // The 399 letters and the é make 400 characters in 401 bytes, so a limit counted in bytes would
  // split the é. The two newlines put in front below don't use up the limit, since trimming comes
  // before the cut.
  const std::string body = std::string(399, 'a') + "\xC3\xA9" + "tail";  // é is one character
  EXPECT_EQ(shown_notes("\n\n" + body), std::string(399, 'a') + "\xC3\xA9");
}

TEST_F(UpdatesTest, ConfigurationsThatAreNotUsableSwitchUpdatesOffForGood) {
  struct Case {
    const char* what;
    config::UpdaterConfig cfg;
  };
  auto with = [&](auto edit) {
    config::UpdaterConfig c = usable_config(endpoint_);
    edit(c);
    return c;
  };
  const std::vector<Case> cases{
      {"empty key", with([](auto& c) { c.pubkey.clear(); })},
      {"placeholder key", with([](auto& c) { c.pubkey = "REPLACE_ME"; })},
      {"no endpoint", with([](auto& c) { c.endpoints.clear(); })},
      {"placeholder endpoint",
       with([](auto& c) { c.endpoints = {"https://x/OWNER/REPO/releases/latest.json"}; })},
      {"the shipped configuration", config::updater_config()},
  };
  // A newer release is on offer the whole time, so a reply of "off" and an empty request list show
  // that no check was made, not that there was nothing to find.
  offer("1.2.0", kProgram);
  for (const auto& c : cases) {
    // init_updater keeps the state it made first, so without this reset the second and later cases
    // would test the first configuration again.
    st_->updates.reset();
    init_updater(*st_, c.cfg, {factory(), [this](AppState&) { ++checkers_; }});
    EXPECT_EQ(checkers_, 0) << c.what;
    const auto r = send("update_check");
    ASSERT_TRUE(r.r->resolved) << c.what;
    EXPECT_EQ(json::parse(*r.r->resolved)["state"], "off") << c.what;
    EXPECT_EQ(send("update_install").r->rejected, kNothingPendingText);
  }
  EXPECT_TRUE(sh_.events_named(kEventUpdate).empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdatesTest, AUsableConfigurationStartsIdleWithTheCheckerAndKeepsTheFirstState) {
  init();
  EXPECT_EQ(checkers_, 1);
  const auto r = send("update_status");
  ASSERT_TRUE(r.r->resolved);
  EXPECT_EQ(*r.r->resolved,
            R"({"state":"idle","current":"1.1.0","version":null,"notes":null,"progress":null,)"
            R"("error":null})");
  // An empty configuration would mean "off" and the factory and checker are empty functions, so a
  // second set-up that took effect would show in the state or fail when it called them.
  init_updater(*st_, config::UpdaterConfig{}, {});  // a second set-up changes nothing
  EXPECT_EQ(status().state, "idle");
  EXPECT_EQ(checkers_, 1);
}

TEST_F(UpdatesTest, ManualCheckOffersOnlyNewerReleases) {
  init();
  struct Case {
    const char* version;
    const char* state;
  };
  // Build metadata doesn't count in semantic versioning, so 1.1.0+build.2 equals the running
  // 1.1.0. 1.2.0-rc.1 does rank above 1.1.0 but must still not be offered, being a pre-release.
  // The order helps as well: 1.1.0 follows a found 1.2.0, so that check has to clear the pending
  // release.
  for (const Case& c : std::vector<Case>{{"1.2.0", "available"},
                                         {"1.1.0", "none"},
                                         {"1.0.0", "none"},
                                         {"1.1.0+build.2", "none"},
                                         {"1.2.0-rc.1", "none"},
                                         {"1.1.1", "available"}}) {
    sh_.clear_events();
    offer(c.version, kProgram);
    const auto r = send("update_check");
    ASSERT_TRUE(r.r->resolved) << c.version;
    const json reply = json::parse(*r.r->resolved);
    EXPECT_EQ(reply["state"], c.state) << c.version;
    EXPECT_EQ(reply["version"], std::string(c.state) == "none" ? json() : json(c.version));
    // Only what the last check found can be installed.
    EXPECT_EQ(st_->updates->pending.lock()->has_value(), std::string(c.state) == "available");
    const auto events = statuses();
    // A manual check emits exactly two events, and the second must equal the command's reply, so a
    // page that listens and a page that asked end up with the same status.
    ASSERT_EQ(events.size(), 2u) << c.version;
    EXPECT_EQ(events[0]["state"], "checking");
    EXPECT_EQ(events[1], reply);
  }
}

TEST_F(UpdatesTest, LongNotesWithLeadingBlankLinesKeepTheirFirstFourHundredCharacters) {
  init();
  std::string notes;
  for (int i = 0; i < 100; ++i) notes += "abcdefghi\n";  // 1000 characters
  offer("1.2.0", kProgram, std::nullopt, "\n\n   \n" + notes);
  ASSERT_TRUE(send("update_check").r->resolved);
  // Each line is 10 characters, so the cut falls after 40 whole lines and the 400th character is a
  // newline. It stays, because the text is trimmed before the cut and not again afterwards.
  EXPECT_EQ(status().notes, notes.substr(0, 400));
  offer("1.2.1", kProgram, std::nullopt, " \n\t ");
  ASSERT_TRUE(send("update_check").r->resolved);
  // Blank notes count as none, and the notes of 1.2.0 must not linger on the status of 1.2.1.
  EXPECT_EQ(status().notes, std::nullopt);
}

TEST_F(UpdatesTest, ManualCheckWithoutNetworkSaysSoAndKeepsWhatTheLastCheckFound) {
  init();
  offer("1.2.0", kProgram, std::nullopt, "Calmer cards.");
  ASSERT_TRUE(send("update_check").r->resolved);
  sh_.clear_events();
  endpoint_ = "https://127.0.0.1:1/latest.json";  // nothing listens there

  const auto r = send("update_check");
  ASSERT_TRUE(r.r->resolved);
  const auto events = statuses();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["state"], "checking");
  EXPECT_EQ(events[1]["state"], "error");
  EXPECT_EQ(events[1]["error"], kCheckFailedText);
  // The error keeps the version and notes of the earlier find, so a failed manual check doesn't
  // take a known release off the page.
  EXPECT_EQ(events[1]["version"], "1.2.0");
  EXPECT_EQ(events[1]["notes"], "Calmer cards.");
  EXPECT_EQ(json::parse(*r.r->resolved), events[1]);

  // The next check starts over and clears the sentence.
  endpoint_ = server_.url("/latest.json");
  sh_.clear_events();
  ASSERT_TRUE(send("update_check").r->resolved);
  EXPECT_EQ(statuses().at(0)["error"], nullptr);
}

TEST_F(UpdatesTest, AFailedSilentCheckOnlyReassertsTheStateItFound) {
  init();
  offer("1.2.0", kProgram, std::nullopt, "Calmer cards.");
  check_for_update(*st_, false);
  const UpdateStatus found = status();
  EXPECT_EQ(found.state, "available");
  EXPECT_EQ(statuses().size(), 1u);  // a silent check shows no "checking"

  sh_.clear_events();
  endpoint_ = "https://127.0.0.1:1/latest.json";
  check_for_update(*st_, false);
  EXPECT_EQ(status(), found);
  const auto events = sh_.events_named(kEventUpdate);
  // Exactly one event goes out although nothing changed, and its payload is the same text as for
  // the status before. The failure shows neither as an error state nor as a sentence.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, write_update_status_json(found));
}

TEST_F(UpdatesTest, ACheckWhileOneRunsOrWhileInstallingRepliesTheStatusUntouched) {
  init();
  offer("1.2.0", kProgram);
  for (const char* busy : {"checking", "downloading", "installing"}) {
    // The state is set by hand instead of starting real work. The lock is a temporary that ends
    // with this statement, so it is free again when send() needs the status.
    st_->updates->status.lock()->state = busy;
    const auto r = send("update_check");
    ASSERT_TRUE(r.r->resolved);
    EXPECT_EQ(json::parse(*r.r->resolved)["state"], busy);
  }
  EXPECT_TRUE(sh_.events_named(kEventUpdate).empty());
  EXPECT_TRUE(server_.requests().empty());
}

// An updater whose check runs `during` before it answers `found`.
class ScriptedUpdater : public Updater {
 public:
  // Whatever `during` does happens in the middle of a check, after it began and before its result
  // is known. That produces the overlap with an install on one thread, without timing.
  ScriptedUpdater(std::function<void()> during, std::optional<Release> found)
      : during_(std::move(during)), found_(std::move(found)) {}
  Result<std::optional<Release>> check(std::chrono::milliseconds) override {
    during_();
    return found_;
  }
  Result<std::unique_ptr<Download>> download(
      const Release&, const ChunkFn&, const std::function<std::optional<std::string>()>&) override {
    return make_err("not in this test");
  }
  Status install(const Release&, Download&) override { return make_err("not in this test"); }

 private:
  std::function<void()> during_;
  std::optional<Release> found_;
};

TEST_F(UpdatesTest, ACheckThatEndsDuringAnInstallLeavesTheStatusToTheInstall) {
  // Both results are tried because each would write something different to the status: "none" when
  // nothing is found, "available" for 1.2.0. Neither may overwrite the install's state and
  // progress.
  for (const auto& found :
       {std::optional<Release>(), std::optional<Release>(Release{"1.2.0", {}, "https://a", "s"})}) {
    st_->updates.reset();
    init_updater(*st_, usable_config(endpoint_),
                 {[this, found]() -> Result<std::unique_ptr<Updater>> {
                    return std::unique_ptr<Updater>(new ScriptedUpdater(
                        [this] {
                          // The hook takes the status lock from inside check(), so the test also
                          // relies on the caller not holding that lock while it waits for the
                          // updater's answer.
                          auto g = st_->updates->status.lock();
                          g->state = "downloading";
                          g->progress = 0.5;
                        },
                        found));
                  },
                  [](AppState&) {}});
    sh_.clear_events();
    check_for_update(*st_, false);
    EXPECT_EQ(status().state, "downloading");
    EXPECT_EQ(status().progress, 0.5);
    EXPECT_TRUE(sh_.events_named(kEventUpdate).empty());
  }
}

TEST_F(UpdatesTest, InstallIsRefusedDuringFocusOrWithNothingPending) {
  init();
  EXPECT_EQ(send("update_install").r->rejected, kNothingPendingText);
  offer("1.2.0", kProgram);
  ASSERT_TRUE(send("update_check").r->resolved);
  const UpdateStatus before = status();
  sh_.clear_events();
  {
    auto f = st_->focus.lock();
    f->phase = FocusPhase::Focus;
    f->running = true;
  }
  // A release is pending at this point, so it is the focus phase alone that refuses the install.
  // The refusal leaves the status as it was, emits nothing and comes before any download.
  EXPECT_EQ(send("update_install").r->rejected, kFocusRunningText);
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(sh_.events_named(kEventUpdate).empty());
  EXPECT_EQ(requests_for("/ivlora"), 0u);
  EXPECT_FALSE(sh_.restarted);
}

TEST_F(UpdatesTest, AGoodReleaseReplacesTheProgramAndRestartsWithoutAnswering) {
  init();
  offer("1.2.0", kProgram);
  ASSERT_TRUE(send("update_check").r->resolved);
  sh_.clear_events();

  const auto r = send("update_install");
  EXPECT_EQ(r.r->calls, 0);  // the program restarts instead
  EXPECT_TRUE(sh_.restarted);
  EXPECT_EQ(testing::read_file(sh_.program), kProgram);
  struct stat sb {};
  ASSERT_EQ(::stat(sh_.program.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0755u);
  const auto events = statuses();
  // Only the first and last events are fixed. How many progress events lie between them depends on
  // how the body arrives, so the count has a lower bound only.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front()["state"], "downloading");
  EXPECT_EQ(events.front()["progress"], 0.0);
  EXPECT_EQ(events.back()["state"], "installing");
  EXPECT_EQ(events.back()["progress"], 1.0);
}

// Before the shell restarts into the new program, the updater takes the
// same way out as a quit: the banners a focus phase switched off come back
// on, and the write-ahead log is folded into the database.
TEST_F(UpdatesTest, TheRestartLeavesTheWayAQuitDoes) {
  testing::GsettingsStandIn gsettings{"upd-exit"};
  ASSERT_NO_FATAL_FAILURE(
      gsettings.install("echo \"$*\" >> \"$(dirname \"$0\")/log\"\n", /*alone=*/false));
  banners_off.store(true);
  {
    auto db = st_->db.lock();
    // The 100,000-byte blob guarantees content in the write-ahead log. It is far below the 1000
    // pages at which SQLite checkpoints by default, so the log is still full when the restart
    // comes, as the size check below confirms.
    ASSERT_TRUE(db->exec("CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(100000));").ok());
  }
  const fs::path wal = sh_.data_dir / "ivlora.db-wal";
  ASSERT_GT(fs::file_size(wal), 0u);

  init();
  offer("1.2.0", kProgram);
  ASSERT_TRUE(send("update_check").r->resolved);
  send("update_install");
  ASSERT_TRUE(sh_.restarted);
  EXPECT_FALSE(banners_off.load());
  EXPECT_EQ(gsettings.log(), std::vector<std::string>{
                                 "set org.gnome.desktop.notifications show-banners true"});
  // The state still has the database open, so the log file exists and must have been truncated to
  // nothing. A checkpoint that merely copied the pages back would leave its size unchanged.
  EXPECT_EQ(fs::file_size(wal), 0u);
  gsettings.uninstall();
}

TEST_F(UpdatesTest, ASignatureOfAnyOtherReleaseIsRefused) {
  init();
  const std::string platform = platform_key();
  struct Case {
    const char* what;
    std::string offered;   // the version the manifest claims
    std::string program;   // what is served
    std::string signature;
  };
  // Picks a platform that is certain to differ from this machine's: x86_64 when running on
  // aarch64, aarch64 everywhere else.
  const std::string other_platform =
      platform == "linux-aarch64" ? "linux-x86_64" : "linux-aarch64";
  const std::string old_program = "#!/bin/sh\necho 1.0.0\n";
  // In most cases the bytes and the key are right and only the signature's kind or its signed
  // comment is wrong. In the 9.9.9 case, for example, the signature is good for the served program
  // but names 1.0.0, so accepting it would install an older release under a newer number.
  const std::vector<Case> cases{
      // Relabelled from "ED" to "Ed", serving the 64-byte hash of the release:
      // as legacy it would verify, and put junk in place of the program.
      {"a hashed signature relabelled as legacy", "1.2.0", testing::blake2b512(kProgram),
       testing::relabelled_as_legacy(signed_as(kProgram, "1.2.0"))},
      {"a legacy signature", "1.2.0", kProgram,
       keys_->sign(kProgram, /*legacy=*/true, "ivlora 1.2.0 " + platform)},
      {"another platform's build", "1.2.0", kProgram,
       keys_->sign_release(kProgram, "1.2.0", other_platform)},
      {"a signed 1.0.0 offered as 9.9.9", "9.9.9", old_program, signed_as(old_program, "1.0.0")},
      {"an extra word", "1.2.0", kProgram,
       keys_->sign(kProgram, false, "ivlora 1.2.0 " + platform + " beta")},
      {"a missing word", "1.2.0", kProgram, keys_->sign(kProgram, false, "ivlora 1.2.0")},
      {"another program's name", "1.2.0", kProgram,
       keys_->sign(kProgram, false, "other 1.2.0 " + platform)},
      {"minisign's own comment", "1.2.0", kProgram, keys_->sign(kProgram)},
  };
  for (const auto& c : cases) {
    offer(c.offered, c.program, c.signature);
    ASSERT_TRUE(send("update_check").r->resolved) << c.what;
    // The check accepts each offer without judging its signature, so the refusal that follows is
    // known to come from the install.
    ASSERT_EQ(status().version, c.offered) << c.what;
    sh_.clear_events();
    const auto r = send("update_install");
    ASSERT_TRUE(r.r->rejected) << c.what;
    // The command's reply carries the detailed reason, while the status event shows the fixed
    // sentence. The two are compared separately here and in the other failure tests.
    EXPECT_NE(r.r->rejected->find("signature"), std::string::npos) << c.what << ": "
                                                                   << *r.r->rejected;
    const auto events = statuses();
    ASSERT_FALSE(events.empty()) << c.what;
    EXPECT_EQ(events.back()["state"], "error") << c.what;
    EXPECT_EQ(events.back()["error"], kNotVerifiedText) << c.what;
    EXPECT_EQ(testing::read_file(sh_.program), "old") << c.what;
    EXPECT_FALSE(sh_.restarted) << c.what;
  }
}

TEST_F(UpdatesTest, ADownloadThatTricklesFailsWithTheUnfinishedSentence) {
  low_speed_time_ = std::chrono::seconds(1);  // 30 s in the program
  init();
  offer("1.2.0", std::string(64 * 1024, 'x'), std::nullopt, std::nullopt,
        {200, "", true, 16, 100});
  ASSERT_TRUE(send("update_check").r->resolved);
  const auto r = send("update_install");
  EXPECT_EQ(r.r->rejected, "timed out");
  EXPECT_EQ(status().state, "error");
  // A stalled transfer gives the general install sentence, not the one about verification, because
  // no complete file was there to check.
  EXPECT_EQ(status().error, kInstallFailedText);
  EXPECT_EQ(testing::read_file(sh_.program), "old");
}

// The progress of one download, after its first "downloading" event.
std::vector<double> progress_steps(const std::vector<json>& events) {
  std::vector<double> out;
  // Starts at 1 because the first event announces the download before any bytes arrive; callers
  // must clear earlier events first. It stops at the first other state, so "installing" with its
  // 1.0 isn't counted as a step.
  for (size_t i = 1; i < events.size() && events[i]["state"] == "downloading"; ++i) {
    out.push_back(events[i]["progress"].get<double>());
  }
  return out;
}

TEST_F(UpdatesTest, ProgressIsReportedOncePerWholePercentWhenTheLengthIsKnown) {
  init();
  const std::string big(10 * 1024 * 1024, 'x');
  // 10 MiB in pieces of 1024 bytes is 10,240 pieces, about 102 to each percent. Reporting every
  // piece would give thousands of events; one per whole percent from 0 to 100 gives the 101
  // expected below.
  offer("1.2.0", big, std::nullopt, std::nullopt, {200, "", true, 1024});
  ASSERT_TRUE(send("update_check").r->resolved);
  sh_.clear_events();
  send("update_install");
  ASSERT_TRUE(sh_.restarted);

  const auto steps = progress_steps(statuses());
  // Chunks far below 1 % of the file: every whole percent shows, once.
  EXPECT_EQ(steps.size(), 101u);
  EXPECT_LT(steps.front(), 0.01);  // the first chunk reports, at 0 %
  for (size_t i = 1; i < steps.size(); ++i) {
    // The floors are compared, not the raw values, since two steps such as 0.101 and 0.109 would
    // rise and still repeat the same 10 %.
    EXPECT_GT(std::floor(steps[i] * 100), std::floor(steps[i - 1] * 100)) << i;
  }
  EXPECT_EQ(steps.back(), 1.0);
}

TEST_F(UpdatesTest, WithoutALengthNothingIsReportedUntilInstalling) {
  init();
  offer("1.2.0", std::string(300 * 1024, 'x'), std::nullopt, std::nullopt, {200, "", false, 1024});
  ASSERT_TRUE(send("update_check").r->resolved);
  sh_.clear_events();
  send("update_install");
  ASSERT_TRUE(sh_.restarted);
  const auto events = statuses();
  // Without a length no fraction can be worked out, so the announcement and "installing" are the
  // only two events, however many pieces arrive.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["state"], "downloading");
  EXPECT_EQ(events[1]["state"], "installing");
}

TEST_F(UpdatesTest, ASignatureThatDoesNotHoldStopsTheInstallAndTheNextTryStartsAtOnce) {
  init();
  for (const auto& c : testing::tampered_signatures(kProgram)) {
    offer("1.2.0", c.data, c.signature);
    ASSERT_TRUE(send("update_check").r->resolved) << c.what;
    // Forgets the requests made so far but leaves the replies in place, so the counts after the
    // loop cover the two install attempts alone.
    server_.clear();
    // The second attempt follows the first with no check between them. It works only if the failed
    // install keeps the release pending and the "error" state doesn't block a new start; each
    // attempt downloads the program afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
      sh_.clear_events();
      const auto r = send("update_install");
      ASSERT_TRUE(r.r->rejected) << c.what;
      EXPECT_NE(r.r->rejected->find("signature"), std::string::npos) << *r.r->rejected;
      const auto events = statuses();
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front()["state"], "downloading") << c.what;
      EXPECT_EQ(events.back()["state"], "error");
      EXPECT_EQ(events.back()["error"], kNotVerifiedText) << c.what;
      EXPECT_EQ(events.back()["progress"], nullptr);
      EXPECT_EQ(events.back()["version"], "1.2.0");
    }
    EXPECT_EQ(requests_for("/latest.json"), 0u) << c.what;  // no new check
    EXPECT_EQ(requests_for("/ivlora"), 2u) << c.what;
    EXPECT_EQ(testing::read_file(sh_.program), "old") << c.what;
    EXPECT_FALSE(sh_.restarted);
  }
}

TEST_F(UpdatesTest, OtherInstallFailuresKeepTheProgramAndSayTheVersionStillWorks) {
  init();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* reply;  // part of the command's failure text
  };
  const std::string plain = "http://127.0.0.1:" + std::to_string(server_.port()) + "/ivlora";
  const std::vector<Case> cases{
      {"the download is gone",
       [&] {
         server_.serve("/ivlora", {404, "gone"});
       },
       "Download request failed with status: 404"},
      {"a redirect to plain http",
       [&] {
         server_.serve("/ivlora", {200, kProgram});
         server_.redirect("/moved", plain);
         // This signature lacks the release's signed comment, but that is never reached: the
         // status must show the general install sentence, so the redirect has to be refused before
         // anything is verified.
         server_.serve("/latest.json",
                       {200, manifest("1.2.0", server_.url("/moved"), keys_->sign(kProgram))});
       },
       ""},
      {"a folder that does not exist",
       [&] {
         offer("1.2.0", kProgram);
         // The updater picks up the changed path when it is next built. The change isn't undone,
         // so this case has to stay last.
         sh_.program = tmp_.path() / "nowhere" / "ivlora";
       },
       "cannot write to the folder"},
  };
  for (const auto& c : cases) {
    offer("1.2.0", kProgram);
    // Runs after the good offer and spoils one part of it, so everything else about the release
    // stays valid.
    c.arrange();
    ASSERT_TRUE(send("update_check").r->resolved) << c.what;
    sh_.clear_events();
    const auto r = send("update_install");
    ASSERT_TRUE(r.r->rejected) << c.what;
    EXPECT_NE(r.r->rejected->find(c.reply), std::string::npos) << *r.r->rejected;
    const UpdateStatus s = status();
    EXPECT_EQ(s.state, "error") << c.what;
    EXPECT_EQ(s.error, kInstallFailedText) << c.what;
    EXPECT_EQ(s.progress, std::nullopt);
    EXPECT_EQ(statuses().back(), json::parse(write_update_status_json(s)));
    EXPECT_TRUE(st_->updates->pending.lock()->has_value()) << c.what;
    EXPECT_FALSE(sh_.restarted);
  }
  // The path is written out because sh_.program now points into the folder that doesn't exist.
  EXPECT_EQ(testing::read_file(tmp_.path() / "bin" / "ivlora"), "old");
}

TEST_F(UpdatesTest, ADownloadPastFifteenMinutesFailsAsTimedOut) {
  init();
  offer("1.2.0", std::string(2 * 1024 * 1024, 'x'), std::nullopt, std::nullopt,
        {200, "", true, 1024});
  ASSERT_TRUE(send("update_check").r->resolved);
  // The monotonic clock passes the deadline as the first progress shows.
  sh_.on_emit = [this](std::string_view, const std::string& payload) {
    const json j = json::parse(payload);
    // The opening "downloading" event has progress 0.0 and is passed over, so the clock jumps only
    // once data has arrived. The first piece of 2 MiB is about 0.0005, which leaves nearly the
    // whole transfer to be cut short.
    if (j["state"] == "downloading" && j["progress"].is_number() && j["progress"] > 0.0) {
      // The clock moves only by hand, so the time elapsed is exactly the limit. Reaching the
      // deadline must therefore be enough to fail.
      clock_.advance_ms(kInstallDeadlineMs);
      sh_.on_emit = nullptr;
    }
  };
  const auto r = send("update_install");
  EXPECT_EQ(r.r->rejected, "timed out");
  EXPECT_EQ(status().state, "error");
  EXPECT_EQ(status().error, kInstallFailedText);
  EXPECT_EQ(testing::read_file(sh_.program), "old");
}

TEST_F(UpdatesTest, AFailedInstallIsCountedWhenTheUserAllowsIt) {
  Settings s = default_settings();
  s.usageChoice = "on";
  *st_->settings.lock() = s;
  // The stored day and version match the test's clock and the running program, and the list
  // expected at the end has room for the failure event alone.
  testing::write_file(st_->data_dir / kUsageFileName,
                      R"({"id":"00112233445566778899aabbccddeeff","day":"2026-01-01",)"
                      R"("version":"1.1.0","first_reminder":false})");
  set_usage_test_overrides({server_.url("/v1/event"), server_.ca_file().string(), {}});
  init();
  // The signature comes from the other key pair, so the install downloads the program and then
  // fails at verification.
  offer("1.2.0", kProgram, other_keys_->sign(kProgram));
  ASSERT_TRUE(send("update_check").r->resolved);
  ASSERT_TRUE(send("update_install").r->rejected);
  testing::use_local_endpoints();
  std::vector<std::string> events;
  for (const auto& r : server_.requests()) {
    if (r.target == "/v1/event") events.push_back(json::parse(r.body)["event"]);
  }
  EXPECT_EQ(events, std::vector<std::string>{"update_failed"});
}

// From a real start to the next one: the install replaces the program in
// its folder, the exit steps run, the new program starts with the same
// arguments, and the start after it finds a clean exit.
TEST_F(UpdatesTest, AnInstalledUpdateStartsTheNewProgramAfterACleanExit) {
  const fs::path data = tmp_.path() / "home" / "app.ivlora.reminders";
  const fs::path started = tmp_.path() / "started";
  // The new program writes its own path and arguments to a file, which proves both that the
  // replaced file was run and what it was started with.
  const std::string new_program = "#!/bin/sh\necho \"$0 $*\" > '" + started.string() + "'\n";
  const std::vector<std::string> argv{sh_.program.string(), "--minimized"};
  // Setup starts threads that use the state, the shell and the clock for
  // the rest of the process: neither start is ever taken apart.
  auto* clock = new ManualClock(kNowMs, 0);
  auto start = [&](WatchedShell* sh) {
    // The crash notes remember their data folder for the whole process, so it is cleared before
    // each start; otherwise the second start would not behave like a fresh process.
    crash::reset_data_dir_for_testing();
    sh->data_dir = data;
    // factory() installs into the fixture shell's program path, so the shells started here must
    // name the same file.
    sh->program = sh_.program;
    auto st = setup_app(*sh, *clock, argv);
    EXPECT_TRUE(st.ok()) << st.error();
    // Ownership is given up on purpose, in line with the note above: the raw pointer is never
    // deleted. A failed setup returns null, which the callers assert on.
    return st.ok() ? std::move(st).value().release() : nullptr;
  };

  auto* first_shell = new WatchedShell;
  first_shell->spawn_inline = true;
  AppState* first = start(first_shell);
  ASSERT_TRUE(first);
  ASSERT_TRUE(fs::exists(data / crash::kRunningMarkerFile));
  EXPECT_EQ(update_status_snapshot(*first)->state, "off");  // the shipped configuration
  // Setup has already made an "off" state from the shipped configuration, and init_updater would
  // keep it, so it must go before the test's updater can be put in.
  first->updates.reset();
  init_updater(*first, usable_config(endpoint_), {factory(), [](AppState&) {}});
  first_shell->on_restart = [&] {
    // What the shell does for a restart: the run events, then the program
    // file found at start, with the arguments it had.
    const shell::RunEvent request{shell::RunEventKind::ExitRequested, 1};
    // False means the exit request isn't held back, so the Exit event may follow. The order
    // matters, as the exit steps have to finish before the new program is run.
    ASSERT_FALSE(on_run_event(first, *first_shell, request));
    on_run_event(first, *first_shell, shell::RunEvent{shell::RunEventKind::Exit, std::nullopt});
    auto ran = run_process(argv, StdoutMode::Discard);
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran->exit_code, 0);
  };
  offer("1.2.0", new_program);

  // The fixture's own send() would act on st_, so the commands are sent to the started state
  // directly.
  testing::send(commands::command_table(), first, "update_check");
  testing::send(commands::command_table(), first, "update_install");
  ASSERT_TRUE(first_shell->restarted);
  EXPECT_EQ(testing::read_file(started), sh_.program.string() + " --minimized\n");
  // The running marker is gone after the exit steps. Left in place, it would make the next start
  // look like one that follows a crash.
  EXPECT_FALSE(fs::exists(data / crash::kRunningMarkerFile));

  AppState* next = start(new WatchedShell);
  ASSERT_TRUE(next);
  EXPECT_FALSE(fs::exists(data / crash::kCrashNotesFile));
  // The next start finds no crash to note and sets its own marker again, so the cycle can repeat.
  EXPECT_TRUE(fs::exists(data / crash::kRunningMarkerFile));
  crash::reset_data_dir_for_testing();
}

}  // namespace
}  // namespace ivlora::update
