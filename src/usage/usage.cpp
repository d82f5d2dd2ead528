/*
 * Keeps a small usage record in a JSON file and posts events that carry its install id.
 * sync_usage_state, repeated by the usage thread, creates, updates or deletes the record;
 * track_usage and note_first_reminder only work with a record that is already there. All three
 * hold usage_lock() while they read or change the file, and check the user's choice before they
 * send. Sending builds the body at once and hands the request to the shell, whose task posts it
 * and drops the result.
 */
#include "usage/usage.h"

#include <curl/curl.h>
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/store.h"
#include "schedule/localtime.h"
#include "schedule/saturate.h"
#include "sys/files.h"
#include "sys/https.h"

// The events endpoint is a build setting (the CMake cache variable of the
// same name), so there is one place that names it.
#ifndef IVLORA_USAGE_ENDPOINT
#error "IVLORA_USAGE_ENDPOINT must be defined by the build"
#endif

namespace ivlora {

namespace {

using ojson = nlohmann::ordered_json;

constexpr int64_t kExistingAfterSeconds = 86400;
constexpr long kPostTimeoutMs = 10000;
constexpr auto kSyncEvery = std::chrono::seconds(3600);

// Process-wide, and read by whichever thread sends or posts, so `v` is only touched under `m`.
struct Overrides {
  std::mutex m;
  UsageTestOverrides v;
};
Overrides& overrides() {
  static Overrides o;
  return o;
}

std::string current_endpoint() {
  auto& o = overrides();
  std::lock_guard<std::mutex> g(o.m);
  return o.v.endpoint.empty() ? std::string(IVLORA_USAGE_ENDPOINT) : o.v.endpoint;
}

std::string current_ca_file() {
  auto& o = overrides();
  std::lock_guard<std::mutex> g(o.m);
  return o.v.ca_file;
}

bool fill_random(uint8_t* buf, size_t len) {
  std::function<bool(uint8_t*, size_t)> fake;
  {
    auto& o = overrides();
    std::lock_guard<std::mutex> g(o.m);
    fake = o.v.random;
  }
  if (fake) return fake(buf, len);
  size_t got = 0;
  while (got < len) {
    const ssize_t n = ::getrandom(buf + got, len - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

std::string to_hex(const uint8_t* p, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s.push_back(kDigits[p[i] >> 4]);
    s.push_back(kDigits[p[i] & 0x0F]);
  }
  return s;
}

std::string dump(const ojson& j) {
  // With `replace`, invalid UTF-8 in a string becomes a replacement character; the default handler
  // would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::filesystem::path usage_path(AppState& st) { return st.data_dir / kUsageFileName; }

// The local calendar date of the state's clock; empty in the unlikely case
// that the instant has no local date.
std::string local_date(AppState& st) {
  const auto t = local_from_unix(st.clock.unix_seconds());
  return t ? format_date(*t) : std::string();
}

// "existing" once the first category or reminder is a day old.
std::string joined_detail(AppState& st) {
  // Starts as a success without a value, and the inner block keeps the database locked for the
  // query alone. A first use at 1000 gives "existing" from 87400 on (86400 s later) and "new" at
  // 87399. A failed query or an empty database also gives "new".
  Result<std::optional<int64_t>> first = std::optional<int64_t>{};
  {
    auto db = st.db.lock();
    first = first_use_time(*db);
  }
  const int64_t now = st.clock.unix_seconds();
  if (first.ok() && first.value() && sat_sub(now, *first.value()) >= kExistingAfterSeconds) {
    return "existing";
  }
  return "new";
}

// libcurl takes a count smaller than it delivered as a write error, and without a callback it
// would print the response to standard output.
size_t discard_body(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

}  // namespace

// Not recursive: code that holds it must not call track_usage, sync_usage_state or
// note_first_reminder, which lock it themselves.
std::mutex& usage_lock() {
  static std::mutex m;
  return m;
}

bool usage_allowed(AppState& st) { return settings_snapshot(st).usageChoice == "on"; }

std::optional<UsageState> load_usage_state(AppState& st) {
  const auto content = read_whole_file(usage_path(st));
  if (!content) return std::nullopt;
  // A parse error gives a discarded value instead of an exception, and that is no object either,
  // so the next check covers both.
  const auto j = nlohmann::json::parse(*content, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  // Returns a pointer into `j`, null when the key is missing or no string; the texts are copied
  // into the result before `j` goes.
  const auto text = [&](const char* key) -> const std::string* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const auto* id = text("id");
  const auto* day = text("day");
  const auto* version = text("version");
  const auto fr = j.find("first_reminder");
  if (!id || !day || !version || fr == j.end() || !fr->is_boolean()) return std::nullopt;
  return UsageState{*id, *day, *version, fr->get<bool>()};
}

void save_usage_state(AppState& st, const UsageState& s) {
  ojson j;
  j["id"] = s.id;
  j["day"] = s.day;
  j["version"] = s.version;
  j["first_reminder"] = s.first_reminder;
  std::ofstream out(usage_path(st), std::ios::binary | std::ios::trunc);
  out << dump(j);
}

std::string usage_event_body(const std::string& id, const std::string& event,
                             const std::string& detail) {
  ojson j;
  j["detail"] = detail;
  j["event"] = event;
  j["id"] = id;
  j["os"] = "linux";
  j["version"] = kAppVersion;
  return dump(j);
}

void send_usage_event(AppState& st, const std::string& id, const std::string& event,
                      const std::string& detail) {
  assert_no_state_lock("send usage event");
  // Endpoint and body are captured by value, so the task needs neither `st` nor the caller's
  // strings. The CA file is looked up later, when the post runs.
  st.shell.spawn([endpoint = current_endpoint(), body = usage_event_body(id, event, detail)] {
    post_usage_event(endpoint, body);
  });
}

void post_usage_event(const std::string& endpoint, const std::string& body) {
  // Events go over HTTPS only, redirects included, verified against the
  // system's roots (in tests, against their own CA).
  CURL* h = https_handle(endpoint, current_ca_file());
  if (!h) return;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kPostTimeoutMs);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so `body` must stay alive until the transfer has ended.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard_body);

  (void)curl_easy_perform(h);

  // The handle still refers to the header list, so it is released before the list.
  curl_easy_cleanup(h);
  curl_slist_free_all(headers);
}

void track_usage(AppState& st, const std::string& event, const std::string& detail) {
  // The usage lock comes before the settings and database locks, never
  // inside them; a caller holding one of them would also count while holding
  // it.
  assert_no_state_lock("track_usage");
  if (!usage_allowed(st)) return;
  std::lock_guard<std::mutex> g(usage_lock());
  // Until a sync has created the record there is no id, and the event is dropped.
  if (auto s = load_usage_state(st)) send_usage_event(st, s->id, event, detail);
}

void sync_usage_state(AppState& st) {
  assert_no_state_lock("sync_usage_state");
  std::lock_guard<std::mutex> g(usage_lock());
  if (!usage_allowed(st)) {
    std::error_code ec;
    // The error code overload does not throw, and a file that is already gone counts as no error.
    std::filesystem::remove(usage_path(st), ec);
    return;
  }
  const std::string current = kAppVersion;

  auto state = load_usage_state(st);
  if (!state) {
    uint8_t bytes[16];
    // Nothing has been written yet, so the next round simply tries again.
    if (!fill_random(bytes, sizeof bytes)) return;
    UsageState fresh;
    fresh.id = to_hex(bytes, sizeof bytes);
    send_usage_event(st, fresh.id, "joined", joined_detail(st));
    // Setting the version here keeps a new install from also reporting "update_installed". `day`
    // stays empty, so "app_active" normally follows "joined" in the same round.
    fresh.version = current;
    state = std::move(fresh);
  }
  if (state->version != current) {
    send_usage_event(st, state->id, "update_installed", "");
    state->version = current;
  }
  const std::string today = local_date(st);
  // Compares for difference, not order: a clock set back to an earlier date counts as a new day
  // too.
  if (state->day != today) {
    state->day = today;
    send_usage_event(st, state->id, "app_active", "");
  }
  save_usage_state(st, *state);
}

void note_first_reminder(AppState& st) {
  assert_no_state_lock("note_first_reminder");
  if (!usage_allowed(st)) return;
  std::lock_guard<std::mutex> g(usage_lock());
  auto s = load_usage_state(st);
  if (!s || s->first_reminder) return;
  // The flag is saved before the event goes out, so a post that fails later is not repeated.
  s->first_reminder = true;
  save_usage_state(st, *s);
  send_usage_event(st, s->id, "first_reminder", "");
}

void start_usage_thread(AppState& st) {
  // The thread keeps a reference and is never joined, so `st` has to live as long as the process.
  std::thread([&st] { usage_thread_loop(st); }).detach();
}

void usage_thread_loop(AppState& st) {
  for (;;) {
    sync_usage_state(st);
    assert_no_state_lock("usage thread sleep");
    std::this_thread::sleep_for(kSyncEvery);
  }
}

void set_usage_test_overrides(UsageTestOverrides o) {
  auto& ov = overrides();
  std::lock_guard<std::mutex> g(ov.m);
  ov.v = std::move(o);
}

}  // namespace ivlora
