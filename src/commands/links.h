// Mail and support links: the texts and addresses of contact_developer and
// open_support, and the one way a web address reaches the desktop's browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ivlora::commands {

inline constexpr const char* kNoMailApp = "no-mail-app";
inline constexpr const char* kBrowserFailed = "Ivlora couldn't open your browser.";
inline constexpr std::string_view kFeedbackSubject = "Ivlora feedback";
inline constexpr std::string_view kSupportQuery = "?utm_source=ivlora-app&utm_medium=settings";

// Every byte of the text's UTF-8 form kept when it is an ASCII letter or
// digit or one of "-._~", otherwise written "%" and two upper-case hex
// digits.
std::string percent_encode(std::string_view text);

// The body of a feedback mail, naming the running version.
std::string feedback_body(std::string_view version);

// The compose page of the web-mail service `via` names ("gmail" or
// "outlook", exactly), addressed to the developer with the subject and body
// filled in; none for any other `via`.
std::optional<std::string> webmail_compose_url(std::string_view via, std::string_view version);

// The mail link for the desktop's mail program.
std::string feedback_mailto(std::string_view version);

// The support page with the query that tells it where the visit came from.
std::string support_url();

// Hands an https: or mailto: address to "xdg-open" without waiting for it.
// Any other address is refused, so nothing that could be taken for a file,
// a command-line option or another handler ever reaches it.
Status open_url(std::string_view url);

// contact_developer's work: null on success, else "no-mail-app" or the
// browser failure text.
Status contact_developer_via(std::string_view via, std::string_view version);

}  // namespace ivlora::commands
