/*
 * Hands out libcurl handles preset for HTTPS, once an optional process-wide check has passed the
 * address. The check comes before libcurl is initialised or a handle made. The caller runs the
 * transfer and frees the handle with curl_easy_cleanup.
 */
#include "sys/https.h"

#include <mutex>

namespace ivlora {

namespace {

struct CheckSlot {
  std::mutex m;
  AddressCheck check;
};
CheckSlot& check_slot() {
  static CheckSlot slot;
  return slot;
}

bool address_allowed(const std::string& url) {
  AddressCheck check;
  {
    auto& slot = check_slot();
    std::lock_guard<std::mutex> g(slot.m);
    // Copied so that the check runs outside the mutex; it may take its time or even replace
    // itself.
    check = slot.check;
  }
  return !check || check(url);
}

}  // namespace

void set_https_address_check(AddressCheck check) {
  auto& slot = check_slot();
  std::lock_guard<std::mutex> g(slot.m);
  slot.check = std::move(check);
}

void ensure_curl() {
  static std::once_flag ready;
  std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* https_handle(const std::string& url, const std::string& ca_file) {
  // A refused address and a failed curl_easy_init both give null, so callers cannot tell them
  // apart.
  if (!address_allowed(url)) return nullptr;
  ensure_curl();
  CURL* h = curl_easy_init();
  if (!h) return nullptr;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  return h;
}

bool is_https_url(const std::string& url) {
  static constexpr char kScheme[] = "https://";
  // The array's size includes the final zero: 9 - 1 = 8 characters, so "https:/" with 7 fails here
  // and the loop stays inside `url`.
  if (url.size() < sizeof kScheme - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

}  // namespace ivlora
