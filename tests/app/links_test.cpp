// Mail and support links: the encoding and addresses, and what reaches
// "xdg-open" and "xdg-mime", which stand-ins on PATH record.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "commands/links.h"
#include "support/app_fixture.h"
#include "support/files.h"

namespace ivlora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(PercentEncode, KeepsUnreservedBytesAndEncodesTheRest) {
  // The last non-empty case passes its length of 3, because a string built from the literal alone
  // would end at the leading zero byte. Bytes from 0x80 up must come out as two hex digits, so
  // 0xFF gives %FF; a sign-extended char would break that.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b", "a%20b"},
      {"\xC3\xA9", "%C3%A9"},  // é, byte by byte
      {"-._~", "-._~"},
      {"AZaz09", "AZaz09"},
      {"line\nbreak", "line%0Abreak"},
      {"a&b=c?d/e%f+g@h", "a%26b%3Dc%3Fd%2Fe%25f%2Bg%40h"},
      {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(commands::percent_encode(in), want) << in;
}

// Already encoded, so the encoder's result is checked against fixed text and not against itself.
// %2C is the comma, and the four %0A end the greeting line and leave three blank lines before the
// dashes. The version is part of the text, so callers have to pass "1.1.0" to match it.
constexpr const char* kBody = "Hi%20Tamsel%2C%0A%0A%0A%0A---%0AIvlora%201.1.0%20on%20Linux";

TEST(MailLinks, AddressesCarryTheEncodedSubjectAndBody) {
  using commands::webmail_compose_url;
  EXPECT_EQ(webmail_compose_url("gmail", "1.1.0"),
            std::string("https://mail.google.com/mail/?view=cm&fs=1&to=hello%40ivlora.app&su=") +
                "Ivlora%20feedback&body=" + kBody);
  EXPECT_EQ(webmail_compose_url("outlook", "1.1.0"),
            std::string("https://outlook.live.com/mail/0/deeplink/compose?to=hello%40ivlora.app&") +
                "subject=Ivlora%20feedback&body=" + kBody);
  // Names match exactly: a capital letter or a trailing space is enough to get no address.
  // contact_developer then takes the mail program's route, as the "Gmail" call further down shows.
  for (const char* other : {"Gmail", "app", "", "outlook "}) {
    EXPECT_EQ(webmail_compose_url(other, "1.1.0"), std::nullopt) << other;
  }
  // The mail program gets the address as it is.
  EXPECT_EQ(commands::feedback_mailto("1.1.0"),
            std::string("mailto:hello@ivlora.app?subject=Ivlora%20feedback&body=") + kBody);
  EXPECT_EQ(commands::support_url(),
            "https://ivlora.app/support?utm_source=ivlora-app&utm_medium=settings");
}

// Stand-ins for "xdg-open" and "xdg-mime", alone on PATH. Each logs its
// arguments one per line; "xdg-mime" prints the file "mime.out" and exits
// with the status in "mime.rc".
class LinksTest : public ::testing::Test {
 protected:
  // PATH is replaced, not extended, so a real xdg-open or xdg-mime on the machine can't be found
  // and a removed script counts as a program that isn't installed.
  void SetUp() override {
    // The log is written under another name and then moved into place. opened() polls for
    // open.log, and a rename within one directory makes it appear with its full content, never
    // half written.
    write_script(
        "xdg-open",
        "printf '%s\\n' \"$@\" > \"$DIR/open.tmp\"; mv \"$DIR/open.tmp\" \"$DIR/open.log\"\n");
    // Both answer files may be absent: without mime.out nothing is printed, and without mime.rc
    // the status is 0.
    write_script("xdg-mime",
                 "printf '%s\\n' \"$@\" > \"$DIR/mime.log\"\ncat \"$DIR/mime.out\" 2>/dev/null\n"
                 "exit $(cat \"$DIR/mime.rc\" 2>/dev/null || echo 0)\n");
    const char* path = std::getenv("PATH");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    old_path_ = path ? path : "";
    ::setenv("PATH", tmp_.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  void write_script(const std::string& name, const std::string& body) {
    const fs::path p = tmp_.path() / name;
    testing::write_file(
        p, "#!/bin/sh\nPATH=/usr/bin:/bin\nDIR='" + tmp_.path().string() + "'\n" + body);
    fs::permissions(p, fs::perms::owner_all);
  }

  void mail_handler(const std::string& out, int rc = 0) {
    testing::write_file(tmp_.path() / "mime.out", out);
    testing::write_file(tmp_.path() / "mime.rc", std::to_string(rc));
  }

  // Folds both outcomes into one value to compare: the parsed answer, or an object with "error"
  // for a rejection. A command that answers "null" therefore compares equal to nullptr. The
  // responder must have been called exactly once.
  json call(const std::string& name, json args = json::object()) {
    const testing::Sent sent =
        testing::send(commands::command_table(), nullptr, name, std::move(args));
    EXPECT_TRUE(sent.handled);
    EXPECT_EQ(sent.r->calls, 1);
    if (sent.r->resolved) return json::parse(*sent.r->resolved);
    return json{{"error", sent.r->rejected.value_or("")}};
  }

  // "xdg-open" is not waited for: its log shows up when it has run.
  std::vector<std::string> opened() {
    const fs::path log = tmp_.path() / "open.log";
    // At most 500 waits of 10 ms, about five seconds. After that the list is empty, so a test that
    // expects an address fails instead of hanging.
    for (int i = 0; i < 500 && !fs::exists(log); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(log) ? testing::read_lines(log) : std::vector<std::string>{};
  }
  bool opened_nothing() const { return !fs::exists(tmp_.path() / "open.log"); }
  std::vector<std::string> mime_args() const {
    return testing::read_lines(tmp_.path() / "mime.log");
  }
  bool mime_ran() const { return fs::exists(tmp_.path() / "mime.log"); }

  // Built before SetUp writes into it, and destroyed after TearDown has put the old PATH back.
  testing::TempDir tmp_{"links"};
  std::string old_path_;
};

TEST_F(LinksTest, MailProgramRouteAsksXdgMimeThenOpensTheMailLink) {
  mail_handler("thunderbird.desktop\n");
  EXPECT_EQ(call("contact_developer", {{"via", "app"}}), nullptr);
  EXPECT_EQ(mime_args(), (std::vector<std::string>{"query", "default", "x-scheme-handler/mailto"}));
  EXPECT_EQ(opened(), std::vector<std::string>{commands::feedback_mailto("1.1.0")});
}

TEST_F(LinksTest, NoMailProgramOpensNothing) {
  struct Case {
    const char* name;
    std::string out;
    int rc;
  };
  // A mail program counts as found when the query exits with 0 and prints something besides white
  // space. The first case breaks the second condition with status 0, and the other names a handler
  // but exits with 1.
  for (const Case& c :
       {Case{"blank answer", " \n\t\n", 0}, Case{"failing query", "x.desktop\n", 1}}) {
    mail_handler(c.out, c.rc);
    EXPECT_EQ(call("contact_developer", {{"via", "app"}}), json({{"error", "no-mail-app"}}))
        << c.name;
    EXPECT_TRUE(opened_nothing()) << c.name;
  }
  // With the script gone the query can't even start, which gives the same error as an empty
  // answer.
  fs::remove(tmp_.path() / "xdg-mime");
  EXPECT_EQ(call("contact_developer", {{"via", "app"}}), json({{"error", "no-mail-app"}}));
  EXPECT_TRUE(opened_nothing());
}

TEST_F(LinksTest, WebMailOpensTheComposePageWithoutAskingXdgMime) {
  EXPECT_EQ(call("contact_developer", {{"via", "gmail"}}), nullptr);
  EXPECT_EQ(opened(), std::vector<std::string>{*commands::webmail_compose_url("gmail", "1.1.0")});
  EXPECT_FALSE(mime_ran());
  // "Gmail" is not "gmail": the mail program's route.
  mail_handler("");
  // The log was absent just before, so its presence after this call shows that the query was made.
  // The empty answer then ends the route with the error.
  EXPECT_EQ(call("contact_developer", {{"via", "Gmail"}}), json({{"error", "no-mail-app"}}));
  EXPECT_TRUE(mime_ran());
}

TEST_F(LinksTest, SupportPageOpensInTheBrowser) {
  EXPECT_EQ(call("open_support"), nullptr);
  EXPECT_EQ(opened(), std::vector<std::string>{commands::support_url()});
}

TEST_F(LinksTest, MissingXdgOpen) {
  fs::remove(tmp_.path() / "xdg-open");
  // A mail handler is configured, so the "app" call below gets past the query and fails at opening
  // the link. That failure is still reported as no-mail-app, while the web routes report the
  // browser message.
  mail_handler("thunderbird.desktop\n");
  const json browser = {{"error", "Ivlora couldn't open your browser."}};
  EXPECT_EQ(call("open_support"), browser);
  EXPECT_EQ(call("contact_developer", {{"via", "outlook"}}), browser);
  EXPECT_EQ(call("contact_developer", {{"via", "app"}}), json({{"error", "no-mail-app"}}));
  // Without "via" the call is refused while its arguments are read, before a route is chosen.
  EXPECT_EQ(call("contact_developer"),
            json({{"error",
                   "invalid args `via` for command `contact_developer`: command "
                   "contact_developer missing required key via"}}));
}

// Only web pages and mail links are handed over: anything else could open
// a local file, run a desktop handler or pass for an option.
TEST_F(LinksTest, OpenUrlRefusesOtherAddresses) {
  for (const char* url : {"file:///etc/passwd", "http://example.org", "--help", "", "HTTPS://x",
                          "smb://host/share"}) {
    auto r = commands::open_url(url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error(), "Ivlora couldn't open your browser.") << url;
  }
  // Checked before the accepted address below, whose log file would stay in the directory.
  EXPECT_TRUE(opened_nothing());
  // The space shows that the address travels as one argument: split by a shell, it would be logged
  // as two lines.
  EXPECT_TRUE(commands::open_url("https://example.org/a b").ok());
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.org/a b"});
}

}  // namespace
}  // namespace ivlora
