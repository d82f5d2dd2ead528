// What every request of ours to the network shares: HTTPS only, for the
// first address and every redirect, verified against the system's roots (or
// against a test's own CA file, which narrows the trust, never widens it),
// and no signals from name resolution on worker threads.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>

namespace ivlora {

// Initialises libcurl once per process; safe from any thread.
void ensure_curl();

// A fresh handle for `url` with the options above; null when libcurl cannot
// make one. `ca_file` empty means the system's certificate store.
CURL* https_handle(const std::string& url, const std::string& ca_file);

// True when `url` begins with "https://" (scheme in any case).
bool is_https_url(const std::string& url);

// For tests: every address a handle is asked for is shown to `check` first,
// and one it refuses gets no handle, so its name is not even looked up.
// Empty: every address passes.
using AddressCheck = std::function<bool(const std::string& url)>;
void set_https_address_check(AddressCheck check);

}  // namespace ivlora
