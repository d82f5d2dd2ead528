/*
 * Runs the usage-reporting calls against a local HTTPS server, then compares the JSON bodies that
 * arrive and the text of usage.json with exact expected strings. The fixture sets the Berlin time
 * zone, points the reporter at the server and opens an app state with a hand-set clock and consent
 * on. A sync creates or refreshes the state file and posts the events that follow from it;
 * counting calls use the id stored there, while a direct send takes its id as an argument. Posts
 * run on the calling thread by default, so a test may read the server's list right after a call.
 */
#include "usage/usage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "db/schema.h"
#include "schedule/localtime.h"
#include "support/app_fixture.h"
#include "support/fake_shell.h"
#include "support/https_server.h"
#include "support/network_guard.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;
using testing::HttpsServer;

// Sunday 2024-03-10 12:00 in Berlin (11:00 UTC).
constexpr int64_t kNoon = 1710068400;
constexpr int64_t kDay = 86400;

// The expected request body, compared as text: the keys must stand in this order with no spaces.
// The arguments are pasted in unescaped, so pass text that needs no JSON escaping.
std::string body(const std::string& event, const std::string& detail, const std::string& id) {
  return R"({"detail":")" + detail + R"(","event":")" + event + R"(","id":")" + id +
         R"(","os":"linux","version":"1.1.0"})";
}

// The expected usage.json, whose key order differs from the alphabetical one of the body.
// first_reminder is a bare true or false, not a quoted string. Tests also use this to plant a file
// before a call.
std::string file_text(const std::string& id, const std::string& day, const std::string& version,
                      bool first_reminder) {
  return R"({"id":")" + id + R"(","day":")" + day + R"(","version":")" + version +
         R"(","first_reminder":)" + (first_reminder ? "true" : "false") + "}";
}

// Has the shape of a real id, 32 lower-case hex digits. Tests that plant a file use it to tell a
// kept id from a freshly drawn one.
constexpr const char* kStoredId = "00112233445566778899aabbccddeeff";

// Each test starts in its own folder with no usage.json, so a sync counts as the first one unless
// the test plants a file.
class UsageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "Europe/Berlin", 1);
    // The new TZ is taken up here, before any day is worked out, so that 11:00 UTC falls at 12:00
    // on 10 March.
    refresh_time_zone();
    server_ = std::make_unique<HttpsServer>(dir_);
    // The overrides are the endpoint, the CA file to trust and the random source; an empty third
    // one leaves the usual source in place.
    set_usage_test_overrides({server_->url("/v1/event"), server_->ca_file().string(), {}});
    // Posts run on the calling thread, so their order is the order sent.
    shell_.spawn_inline = true;
    clock_.set_unix(kNoon);
    Settings s;
    s.usageChoice = "on";
    st_ = testing::open_state(dir_, shell_, clock_, s);
    ASSERT_TRUE(st_);
  }

  void TearDown() override {
    // The order matters: posts still running need the server, so they finish first. Then the
    // endpoints stop pointing at it, and after that the state and the server can go.
    shell_.wait_idle();
    testing::use_local_endpoints();
    st_.reset();
    server_.reset();
  }

  // The lock lasts for this one statement, so the usage call that follows runs with no state lock
  // held.
  void set_choice(const std::string& c) { st_->settings.lock()->usageChoice = c; }

  // Stores one category made at the given Unix second. The database lock ends on return, before
  // the test starts a sync; s is declared after db, so the statement is released first, still
  // under the lock.
  void add_category(int64_t created_at) {
    auto db = st_->db.lock();
    auto s = db->prepare(
        "INSERT INTO categories (name, icon, gradient_id, builtin, sort_order, created_at) "
        "VALUES ('Water', 'drop', 'ocean', 0, 0, ?1)");
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s->bind(1, created_at).ok());
    ASSERT_TRUE(s->run().ok());
  }

  void add_reminder(int64_t created_at) {
    auto db = st_->db.lock();
    // ?1 appears twice in the values, so a single bind fills both created_at and updated_at.
    auto s = db->prepare(
        "INSERT INTO reminders (title, recurrence_type, created_at, updated_at) "
        "VALUES ('Stretch', 'daily', ?1, ?1)");
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s->bind(1, created_at).ok());
    ASSERT_TRUE(s->run().ok());
  }

  fs::path usage_file() const { return dir_ / "usage.json"; }

  std::string read_usage_file() const { return testing::read_file(usage_file()); }

  void write_usage_file(const std::string& text) const { testing::write_file(usage_file(), text); }

  // The install id in the file now.
  std::string stored_id() const {
    // When the loader finds no state, the result is an empty string, which differs from any stored
    // 32-digit id.
    auto s = load_usage_state(*st_);
    return s ? s->id : std::string();
  }

  std::vector<std::string> bodies() const { return server_->bodies(); }

  testing::TempDir tmp_{"usage"};
  // Taken from tmp_, which has to be declared first because members are initialised in declaration
  // order.
  const fs::path dir_ = tmp_.path();
  std::unique_ptr<HttpsServer> server_;
  FakeShell shell_;
  ManualClock clock_;
  std::unique_ptr<AppState> st_;
};

// ---- the first sync ----

struct JoinedCase {
  const char* name;
  std::optional<int64_t> category_age;  // seconds before now
  // An empty age adds no such record; a negative one puts the record ahead of the clock.
  std::optional<int64_t> reminder_age;
  const char* detail;
};

class JoinedDetailTest : public UsageFixture, public ::testing::WithParamInterface<JoinedCase> {};

// One sync with no file has to post joined and then app_active, both under the id it just stored.
// The limit is inclusive: an age of 86400 seconds gives "existing", 86399 gives "new". With both
// kinds of record the older one decides, as with 60 seconds against three days.
TEST_P(JoinedDetailTest, FollowsTheAgeOfTheEarliestRecord) {
  const auto& c = GetParam();
  if (c.category_age) add_category(kNoon - *c.category_age);
  if (c.reminder_age) add_reminder(kNoon - *c.reminder_age);

  sync_usage_state(*st_);

  const std::string id = stored_id();
  EXPECT_EQ(bodies(),
            (std::vector<std::string>{body("joined", c.detail, id), body("app_active", "", id)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinedDetailTest,
    ::testing::Values(JoinedCase{"two_days_old", 2 * kDay, std::nullopt, "existing"},
                      JoinedCase{"ten_minutes_old", 600, std::nullopt, "new"},
                      JoinedCase{"empty_database", std::nullopt, std::nullopt, "new"},
                      JoinedCase{"exactly_one_day", kDay, std::nullopt, "existing"},
                      JoinedCase{"one_second_short", kDay - 1, std::nullopt, "new"},
                      // The earliest of categories and reminders counts.
                      JoinedCase{"old_reminder_new_category", 60, 3 * kDay, "existing"},
                      // A creation time ahead of the clock is not a day old.
                      JoinedCase{"future_record", -5 * kDay, std::nullopt, "new"}),
    [](const auto& info) { return std::string(info.param.name); });

// A backup may carry any creation time; one at the far end of the range is
// simply very old, not a difference that wraps round to "new".
TEST_F(UsageFixture, CreationTimeAtTheEndOfTheRangeCountsAsOld) {
  // The age would be 1710068400 + 2^63 seconds, more than int64_t can hold.
  add_category(INT64_MIN);
  sync_usage_state(*st_);
  EXPECT_EQ(bodies().front(), body("joined", "existing", stored_id()));
}

class UsageSyncTest : public UsageFixture {};

TEST_F(UsageSyncTest, FirstSyncWritesTheStateFileAndPostsJson) {
  add_category(kNoon - 2 * kDay);
  sync_usage_state(*st_);

  const std::string id = stored_id();
  // The id is random, so its shape is checked instead of its value. regex_match has to cover the
  // whole string, which also fixes the length at 32.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_EQ(read_usage_file(), file_text(id, "2024-03-10", "1.1.0", false));

  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/event");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
  }
  EXPECT_EQ(reqs[0].body, body("joined", "existing", id));
}

// Syncing with usage off deletes the file and the id with it. Turning it on again starts afresh
// with another id and another joined event, so the two periods share no id.
TEST_F(UsageSyncTest, EachNewStateGetsItsOwnId) {
  sync_usage_state(*st_);
  const std::string first = stored_id();
  set_choice("off");
  sync_usage_state(*st_);
  EXPECT_FALSE(fs::exists(usage_file()));

  set_choice("on");
  // Drops the bodies of the first round, so that front() is the joined event of the second.
  server_->clear();
  sync_usage_state(*st_);
  const std::string second = stored_id();
  EXPECT_NE(first, second);
  EXPECT_EQ(bodies().front(), body("joined", "new", second));
}

// The stored day and version both still match, so there is nothing to report and the file text
// stays as it was, id included.
TEST_F(UsageSyncTest, SecondSyncTheSameDaySendsNothingAndKeepsTheFile) {
  sync_usage_state(*st_);
  const std::string before = read_usage_file();
  server_->clear();

  clock_.advance_ms(10 * 3600 * 1000);  // 22:00, the same local day
  sync_usage_state(*st_);

  EXPECT_TRUE(bodies().empty());
  EXPECT_EQ(read_usage_file(), before);
}

TEST_F(UsageSyncTest, FirstSyncAfterLocalMidnightSendsAppActive) {
  clock_.set_unix(kNoon + 11 * 3600 + 1800);  // 23:30 in Berlin, 22:30 UTC
  sync_usage_state(*st_);
  const std::string id = stored_id();
  EXPECT_EQ(read_usage_file(), file_text(id, "2024-03-10", "1.1.0", false));
  server_->clear();

  // 00:10 in Berlin on the 11th, still the 10th in UTC: the local day counts.
  clock_.advance_ms(40 * 60 * 1000);
  sync_usage_state(*st_);

  // The stored 2024-03-10 no longer matches the local 2024-03-11, so app_active goes out and the
  // day is rewritten. joined is not repeated, because the id already exists.
  EXPECT_EQ(bodies(), std::vector<std::string>{body("app_active", "", id)});
  EXPECT_EQ(read_usage_file(), file_text(id, "2024-03-11", "1.1.0", false));
}

struct VersionCase {
  const char* name;
  const char* stored_day;
  // Event names in the order they must be posted.
  std::vector<std::string> events;
};

class UsageVersionTest : public UsageFixture, public ::testing::WithParamInterface<VersionCase> {};

// Version and day are checked separately, version first: a file from the day before gives
// update_installed and then app_active, one from the same day gives update_installed alone.
TEST_P(UsageVersionTest, AnOlderStoredVersionSendsUpdateInstalled) {
  const auto& c = GetParam();
  // first_reminder is planted as true, so that a rewrite which reset it to false would show.
  write_usage_file(file_text(kStoredId, c.stored_day, "1.0.0", true));

  sync_usage_state(*st_);

  std::vector<std::string> want;
  for (const auto& e : c.events) want.push_back(body(e, "", kStoredId));
  EXPECT_EQ(bodies(), want);
  // The id and the first-reminder flag survive; only version and day move.
  EXPECT_EQ(read_usage_file(), file_text(kStoredId, "2024-03-10", "1.1.0", true));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageVersionTest,
    ::testing::Values(VersionCase{"same_day", "2024-03-10", {"update_installed"}},
                      VersionCase{"new_day", "2024-03-09", {"update_installed", "app_active"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files that do not count ----

struct FileCase {
  const char* name;
  std::string content;
  bool counts;
};

class UsageFileTest : public UsageFixture, public ::testing::WithParamInterface<FileCase> {};

TEST_P(UsageFileTest, AnInvalidFileCountsAsNoFile) {
  const auto& c = GetParam();
  write_usage_file(c.content);

  sync_usage_state(*st_);

  // The accepted files hold today's date and the running version, so silence shows that the file
  // was taken as it is.
  if (c.counts) {
    EXPECT_TRUE(bodies().empty());
    EXPECT_EQ(stored_id(), kStoredId);
  } else {
    const std::string id = stored_id();
    // Nothing is carried over from a rejected file: the id is new even where the old text held a
    // readable one.
    EXPECT_NE(id, kStoredId);
    // front() on an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(bodies().empty());
    EXPECT_EQ(bodies().front(), body("joined", "new", id));
    EXPECT_EQ(read_usage_file(), file_text(id, "2024-03-10", "1.1.0", false));
  }
}

// The id pair without braces, so that a case can put it first or last in the object.
const std::string kId = std::string(R"("id":")") + kStoredId + R"(")";

// The rejected cases lack a key, hold a value of the wrong type or are not a JSON object. The
// number 0 and the text "false" are not taken for a boolean.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageFileTest,
    ::testing::Values(
        FileCase{"valid",
                 "{" + kId + R"(,"day":"2024-03-10","version":"1.1.0","first_reminder":false})",
                 true},
        // Keys beyond the four are ignored, and their order does not matter.
        FileCase{
            "extra_key_reordered",
            R"({"first_reminder":true,"x":1,"version":"1.1.0","day":"2024-03-10",)" + kId + "}",
            true},
        FileCase{"no_first_reminder", "{" + kId + R"(,"day":"2024-03-10","version":"1.1.0"})",
                 false},
        FileCase{"first_reminder_as_text",
                 "{" + kId + R"(,"day":"2024-03-10","version":"1.1.0","first_reminder":"false"})",
                 false},
        FileCase{"first_reminder_as_number",
                 "{" + kId + R"(,"day":"2024-03-10","version":"1.1.0","first_reminder":0})", false},
        FileCase{"id_as_number",
                 R"({"id":7,"day":"2024-03-10","version":"1.1.0","first_reminder":false})", false},
        FileCase{"day_null", "{" + kId + R"(,"day":null,"version":"1.1.0","first_reminder":false})",
                 false},
        FileCase{"no_version", "{" + kId + R"(,"day":"2024-03-10","first_reminder":false})", false},
        FileCase{"not_json", "{" + kId + ",", false}, FileCase{"array", "[1,2]", false},
        FileCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- consent ----

class UsageChoiceTest : public UsageFixture, public ::testing::WithParamInterface<const char*> {};

// The planted file has an old day and an old version, which with consent would bring two events.
// The silence therefore comes from the choice.
TEST_P(UsageChoiceTest, OnlyOnSendsAndAnythingElseDeletesTheFile) {
  set_choice(GetParam());
  write_usage_file(file_text(kStoredId, "2024-03-09", "1.0.0", false));

  track_usage(*st_, "card_done", "");
  note_first_reminder(*st_);
  EXPECT_TRUE(bodies().empty());

  sync_usage_state(*st_);
  EXPECT_TRUE(bodies().empty());
  EXPECT_FALSE(fs::exists(usage_file()));
}

// The match is exact: a capital letter in "On" or an empty string counts as no consent.
INSTANTIATE_TEST_SUITE_P(Choices, UsageChoiceTest,
                         ::testing::Values("off", "unset", "On", "yes", ""));

// The file is planted and no sync runs, so the event stands alone, with no joined or app_active
// before it.
TEST_F(UsageSyncTest, TrackUsageSendsUnderTheStoredId) {
  write_usage_file(file_text(kStoredId, "2024-03-10", "1.1.0", false));
  track_usage(*st_, "reminder_created", "daily");
  EXPECT_EQ(bodies(), std::vector<std::string>{body("reminder_created", "daily", kStoredId)});
}

// Consent is on, but no sync has made an id yet. Counting does not create one, so the event is
// dropped and no file appears.
TEST_F(UsageSyncTest, TrackUsageWithoutAStateSendsNothing) {
  track_usage(*st_, "card_done", "");
  EXPECT_TRUE(bodies().empty());
  EXPECT_FALSE(fs::exists(usage_file()));
}

// The direct send is held back by neither the choice nor a missing file, so a refusal can be
// reported with consent off and without creating an id.
TEST_F(UsageSyncTest, DeclinedGoesOutWithAnEmptyIdWhateverTheChoice) {
  set_choice("off");
  send_usage_event(*st_, "", "declined", "");
  EXPECT_EQ(bodies(),
            std::vector<std::string>{
                R"({"detail":"","event":"declined","id":"","os":"linux","version":"1.1.0"})"});
  EXPECT_FALSE(fs::exists(usage_file()));
}

// The third override stands in for a random source that fails. Without random bytes there is no id
// to store or send, so the sync must leave no file and post nothing.
TEST_F(UsageSyncTest, FailedRandomSourceSkipsTheSync) {
  set_usage_test_overrides({server_->url("/v1/event"), server_->ca_file().string(),
                            [](uint8_t*, size_t) { return false; }});
  sync_usage_state(*st_);
  EXPECT_TRUE(bodies().empty());
  EXPECT_FALSE(fs::exists(usage_file()));
}

// The usage lock is taken before the settings and database locks, never
// inside them: debug builds stop a caller that counts, syncs or sends while
// holding one.
TEST_F(UsageSyncTest, CountingWithAStateLockHeldStopsDebugBuilds) {
  // This style starts the test binary again for each death test, instead of going on in a fork
  // that carries over just the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* kStop = "AppState lock is held";
  // Each death test runs in a child that builds its own fixture and never
  // tears it down: its folder goes first, before the child stops.
  const auto forget_child_dir = [this] { fs::remove_all(dir_); };
  // The check is not tied to one lock: the database lock is held for two of the calls and the
  // focus lock for the other two. With NDEBUG the macro runs the statements in this process and
  // expects no death.
  EXPECT_DEBUG_DEATH(
      {
        forget_child_dir();
        auto db = st_->db.lock();
        track_usage(*st_, "card_done", "");
      },
      kStop);
  EXPECT_DEBUG_DEATH(
      {
        forget_child_dir();
        auto db = st_->db.lock();
        note_first_reminder(*st_);
      },
      kStop);
  EXPECT_DEBUG_DEATH(
      {
        forget_child_dir();
        auto f = st_->focus.lock();
        send_usage_event(*st_, "", "declined", "");
      },
      kStop);
  EXPECT_DEBUG_DEATH(
      {
        forget_child_dir();
        auto f = st_->focus.lock();
        sync_usage_state(*st_);
      },
      kStop);
}

// ---- first reminder ----

TEST_F(UsageSyncTest, FirstReminderIsSentOncePerId) {
  write_usage_file(file_text(kStoredId, "2024-03-10", "1.1.0", false));

  // The flag in the file does the remembering: the first call sends the event and sets it to true,
  // the second finds it set and stays silent.
  note_first_reminder(*st_);
  note_first_reminder(*st_);

  EXPECT_EQ(bodies(), std::vector<std::string>{body("first_reminder", "", kStoredId)});
  EXPECT_EQ(read_usage_file(), file_text(kStoredId, "2024-03-10", "1.1.0", true));
}

TEST_F(UsageSyncTest, FirstReminderWithoutAStateDoesNothing) {
  note_first_reminder(*st_);
  EXPECT_TRUE(bodies().empty());
  EXPECT_FALSE(fs::exists(usage_file()));
}

// ---- the transport ----

class UsageTransportTest : public UsageFixture {};

TEST_F(UsageTransportTest, EventsArePostedInTheBackground) {
  // Undoes the inline posting of the fixture, so the call may return before the body arrives. The
  // test has to wait for the shell to be idle before it reads the list.
  shell_.spawn_inline = false;
  write_usage_file(file_text(kStoredId, "2024-03-10", "1.1.0", false));
  track_usage(*st_, "focus_started", "");
  ASSERT_TRUE(shell_.wait_idle(15000));
  EXPECT_EQ(bodies(), std::vector<std::string>{body("focus_started", "", kStoredId)});
}

TEST_F(UsageTransportTest, ServerWithoutATrustedCertificateGetsNothing) {
  // Only libcurl's default roots: the test CA is not among them.
  set_usage_test_overrides({server_->url("/v1/event"), "", {}});
  post_usage_event(server_->url("/v1/event"), body("card_done", "", kStoredId));
  // The client connected but gave up in the TLS handshake, which comes before any request is sent.
  EXPECT_EQ(server_->connections(), 1);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(UsageTransportTest, CertificateForAnotherHostGetsNothing) {
  const fs::path other = dir_ / "other";
  fs::create_directory(other);
  HttpsServer localhost_only(other, {"DNS:localhost"});
  // This server's CA is trusted here, so what fails is the host name: the certificate names
  // localhost alone. The endpoint stays empty because post_usage_event gets its URL as an
  // argument.
  set_usage_test_overrides({"", localhost_only.ca_file().string(), {}});
  post_usage_event(localhost_only.url("/v1/event"), body("card_done", "", kStoredId));
  EXPECT_EQ(localhost_only.connections(), 1);
  EXPECT_TRUE(localhost_only.requests().empty());
}

// Events a test sends go to this machine, and one for another host fails
// the test that sends it.
TEST_F(UsageTransportTest, TestsNeverReachAnotherHost) {
  EXPECT_TRUE(testing::is_loopback_url(testing::kLocalUsageEndpoint));
  // The last two look local but are not: in one the loopback address is just the start of a longer
  // host name, in the other localhost stands before the @ as a user name. A check on the opening
  // characters would let both through.
  for (const char* url : {"https://events.ivlora.app/v1/event", "https://10.0.0.1/v1/event",
                          "https://127.0.0.1.example.org/v1/event",
                          "https://localhost@example.org/v1/event"}) {
    // The failure raised inside is gathered and counted here, so it does not fail this test.
    const auto failures = testing::failures_of([&] { post_usage_event(url, "{}"); });
    ASSERT_EQ(failures.size(), 1u) << url;
    EXPECT_NE(failures[0].find(url), std::string::npos) << failures[0];
  }
  // What a test leaves for the next: the local address, not the real one.
  const auto failures = testing::failures_of([&] {
    testing::use_local_endpoints();
    // Posting inline makes any failure arise inside failures_of, where it is caught.
    shell_.spawn_inline = true;
    send_usage_event(*st_, kStoredId, "card_done", "");
  });
  // The message is built just when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(UsageTransportTest, PlainHttpIsNeverContacted) {
  // Uses the port of the running server, so that a connection attempt would be counted.
  post_usage_event("http://127.0.0.1:" + std::to_string(server_->port()) + "/v1/event",
                   body("card_done", "", kStoredId));
  EXPECT_EQ(server_->connections(), 0);
}

// The first hop stays on https and is followed with the same body; the second leads to plain http
// on the same port and is refused.
TEST_F(UsageTransportTest, RedirectsAreFollowedOverHttpsOnly) {
  server_->redirect("/v1/event", server_->url("/moved"));
  server_->redirect("/moved", "http://127.0.0.1:" + std::to_string(server_->port()) + "/plain");
  const std::string b = body("card_done", "", kStoredId);
  post_usage_event(server_->url("/v1/event"), b);

  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].target, "/moved");
  EXPECT_EQ(reqs[1].body, b);
  // The hop to http:// was refused before connecting.
  EXPECT_EQ(server_->connections(), 2);
}

}  // namespace
}  // namespace ivlora
