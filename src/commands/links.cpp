/*
 * Builds the feedback mail and support addresses and passes them to the desktop's opener. A
 * contact request first tries the web-mail page that `via` names, and turns to a mailto link only
 * when `via` names no known service. Both routes end in start_opener, which checks the address
 * prefix before it starts a process. Errors from the opener are replaced by the fixed texts the
 * pages receive.
 */
#include "commands/links.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app_config.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "sys/process.h"

namespace ivlora::commands {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  // substr stops at the end of s, so a text shorter than the prefix compares unequal instead of
  // being read past its end.
  return s.substr(0, prefix.size()) == prefix;
}

// "xdg-open" hands what it gets to whatever the desktop associates with it;
// only the two kinds of address this program ever builds may go there.
Status start_opener(std::string_view url) {
  if (!starts_with(url, "https://") && !starts_with(url, "mailto:")) {
    return make_err("not a web or mail address");
  }
  return start_process({"xdg-open", std::string(url)});
}

bool blank(std::string_view s) {
  // The unsigned char parameter matters: isspace is undefined for negative values other than EOF.
  // Empty text counts as blank.
  return std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

// Whether "xdg-mime" knows a program for mail links.
bool has_mail_program() {
  auto r = run_process({"xdg-mime", "query", "default", "x-scheme-handler/mailto"});
  // Exit code 0 is not enough; output of nothing but a newline also counts as no mail program.
  return r.ok() && r->exit_code == 0 && !blank(r->out);
}

void contact_developer(Call& c, std::string via) {
  reply_null(c, contact_developer_via(via, config::kVersion));
}

void open_support(Call& c) { reply_null(c, open_url(support_url())); }

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Worst case: each byte becomes three characters.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Without the cast, a byte above 0x7F could be negative and index kHex out of range. A space
    // (0x20) becomes "%20", and "é" (C3 A9) becomes "%C3%A9".
    const auto b = static_cast<unsigned char>(ch);
    const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '.' || b == '_' || b == '~';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::string feedback_body(std::string_view version) {
  std::string body = "Hi Tamsel,\n\n\n\n---\nIvlora ";
  body += version;
  body += " on Linux";
  return body;
}

std::optional<std::string> webmail_compose_url(std::string_view via, std::string_view version) {
  // The address is a query value here, so its "@" is written "%40"; feedback_mailto puts it in
  // unencoded, as the mail link's recipient.
  const std::string to = percent_encode(config::kContactAddress);
  const std::string subject = percent_encode(kFeedbackSubject);
  const std::string body = percent_encode(feedback_body(version));
  std::string url = "https://";
  if (via == "gmail") {
    url += config::kGmailHost;
    url += "/mail/?view=cm&fs=1&to=" + to + "&su=" + subject + "&body=" + body;
  } else if (via == "outlook") {
    url += config::kOutlookHost;
    url += "/mail/0/deeplink/compose?to=" + to + "&subject=" + subject + "&body=" + body;
  } else {
    return std::nullopt;
  }
  return url;
}

std::string feedback_mailto(std::string_view version) {
  std::string link = "mailto:";
  link += config::kContactAddress;
  link += "?subject=" + percent_encode(kFeedbackSubject);
  link += "&body=" + percent_encode(feedback_body(version));
  return link;
}

std::string support_url() {
  std::string url(config::kSupportPage);
  // kSupportQuery brings its own "?", so kSupportPage must not already contain a query.
  url += kSupportQuery;
  return url;
}

Status open_url(std::string_view url) {
  if (!start_opener(url).ok()) return make_err(kBrowserFailed);
  return {};
}

Status contact_developer_via(std::string_view via, std::string_view version) {
  // Once a web-mail service matches, its result is final: a browser failure does not fall back to
  // the mail program.
  if (auto web = webmail_compose_url(via, version)) return open_url(*web);
  // Asked beforehand because the opener is not waited for: its start alone would not show that no
  // program took the link.
  if (!has_mail_program()) return make_err(kNoMailApp);
  if (!start_opener(feedback_mailto(version)).ok()) return make_err(kNoMailApp);
  return {};
}

void register_link_commands(CommandTable& t) {
  add_plain_command(t, "contact_developer", contact_developer, arg::string("via"));
  add_plain_command(t, "open_support", open_support);
}

}  // namespace ivlora::commands
