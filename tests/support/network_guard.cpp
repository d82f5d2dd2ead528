/*
 * Keeps the tests on this machine. While the program's static objects are set up, it registers an
 * address check that turns down any URL whose host is not loopback and marks the running test as
 * failed, and a listener that sets the local usage endpoint before each test. The check relies on
 * host_of() to cut the host out of the URL.
 */
#include "support/network_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "sys/https.h"
#include "usage/usage.h"

namespace ivlora::testing {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host of an address: after the scheme and any user part, up to
// the port, path, query or fragment.
std::string host_of(const std::string& url) {
  std::string_view rest(url);
  const size_t scheme = rest.find("://");
  // Without a scheme the host is empty, which counts as not local.
  if (scheme == std::string_view::npos) return {};
  rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with("[")) return lower(rest.substr(0, rest.find(']') + 1));
  return lower(rest.substr(0, rest.find(':')));
}

// Accepts four decimal parts from 0 to 255, the first 127; "127.0.0.1.example.com" fails at
// "example".
bool is_loopback_ipv4(const std::string& host) {
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  size_t i = 0;
  // Going up to size() itself makes a trailing dot yield an empty part, which is refused.
  while (i <= host.size()) {
    const size_t dot = std::min(host.find('.', i), host.size());
    const std::string_view part = std::string_view(host).substr(i, dot - i);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    ++parts;
    i = dot + 1;
  }
  return parts == 4;
}

// Runs before every test, so overrides left by one do not reach the next.
class LocalEndpointsForEveryTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { use_local_endpoints(); }
};

const bool kGuardInstalled = [] {
  set_https_address_check([](const std::string& url) {
    if (is_loopback_url(url)) return true;
    ADD_FAILURE() << "a test asked for " << url << ": tests reach no host but this machine";
    return false;
  });
  ::testing::UnitTest::GetInstance()->listeners().Append(new LocalEndpointsForEveryTest);
  return true;
}();

}  // namespace

bool is_loopback_url(const std::string& url) {
  const std::string host = host_of(url);
  return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

void use_local_endpoints() { set_usage_test_overrides({kLocalUsageEndpoint, "", {}}); }

}  // namespace ivlora::testing
