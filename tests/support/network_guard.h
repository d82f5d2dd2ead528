// Tests stay on this machine. Every test program that links the test
// support carries a guard: before each test the usage events are pointed at
// a local address where nothing answers unless a test serves it, and a
// request for any host but this one fails the test that makes it, before
// the host's name is even looked up.
#pragma once

#include <gtest/gtest-spi.h>

#include <functional>
#include <string>
#include <vector>

namespace ivlora::testing {

// Where usage events go in tests unless a test serves them itself.
inline constexpr const char* kLocalUsageEndpoint = "https://127.0.0.1:9/v1/event";

// True for addresses of this machine: localhost, 127.0.0.0/8, [::1], in
// any scheme (the program itself refuses all but https).
bool is_loopback_url(const std::string& url);

// Points the usage events back at kLocalUsageEndpoint, trusting the
// system's roots: what a test that served them itself leaves behind.
void use_local_endpoints();

// The failures `f` reports on any thread, kept from the running test.
inline std::vector<std::string> failures_of(const std::function<void()>& f) {
  ::testing::TestPartResultArray caught;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &caught);
    f();
  }
  std::vector<std::string> out;
  for (int i = 0; i < caught.size(); ++i) out.push_back(caught.GetTestPartResult(i).message());
  return out;
}

}  // namespace ivlora::testing
