// What every request of ours to the network shares: HTTPS only, for the
// first address and every redirect, verified against the system's roots (or
// against a test's own CA file, which narrows the trust, never widens it),
// and no signals from name resolution on worker threads.
#pragma once

#include <curl/curl.h>

#include <string>

namespace ivlora {

// Initialises libcurl once per process; safe from any thread.
void ensure_curl();

// A fresh handle for `url` with the options above; null when libcurl cannot
// make one. `ca_file` empty means the system's certificate store.
CURL* https_handle(const std::string& url, const std::string& ca_file);

// True when `url` begins with "https://" (scheme in any case).
bool is_https_url(const std::string& url);

}  // namespace ivlora
