// The updater component: release versions, minisign signatures, the
// manifest, the HTTPS fetches and the replacing of the program file.
#include "update/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/https_server.h"
#include "support/minisign_keys.h"
#include "support/network_guard.h"
#include "update/minisign.h"
#include "update/version.h"

namespace ivlora::update {
namespace {

namespace fs = std::filesystem;
using testing::HttpsServer;
using testing::MinisignKeys;
using testing::ServedReply;
using testing::TempDir;

// Identifiers after "-" and "+" are split at the dots and kept as text, so "2" stays a string
// here; whether it counts as a number matters only in comparisons.
TEST(Version, ParsesTheFiveParts) {
  const auto v = parse_semver("1.20.3-beta.2+build.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"beta", "2"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "7"}));

  // Among the refused: a number or numeric pre-release identifier with a leading zero, an empty
  // identifier, a character outside letters, digits and hyphen, and a major number too large for
  // 64 bits. "0a" below is accepted because the letter makes it text, where a leading zero is
  // allowed.
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
        "1.2.3-a_b", "v1.2.3", " 1.2.3", "1.2.x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
  EXPECT_TRUE(parse_semver("1.2.3-0a.0"));
  EXPECT_TRUE(parse_semver("1.2.3+001"));  // build metadata may lead with zeros
}

TEST(Version, OnlyANewerReleaseIsAnUpdate) {
  struct Case {
    const char* running;
    const char* offered;
    bool update;
  };
  for (const Case& c : std::vector<Case>{
           {"1.1.0", "1.1.0", false},
           {"1.1.0", "1.2.0", true},
           {"1.1.0", "1.1.1", true},
           {"1.1.0", "2.0.0", true},
           {"1.1.0", "1.0.9", false},  // older: it would take back what 1.1.0 fixed
           {"1.1.0", "0.9.0", false},
           {"1.1.0", "1.1.0+build.2", false},  // build metadata is no newer release
           {"1.10.0", "1.9.0", false},         // numbers, not text
           {"1.9.0", "1.10.0", true},
           // A pre-release goes only to a pre-release build.
           {"1.1.0", "1.2.0-rc.1", false},
           {"1.1.0", "1.1.0-rc.1", false},
           {"1.2.0-beta.1", "1.2.0-rc.1", true},
           {"1.2.0-rc.1", "1.2.0", true},
           {"1.2.0-rc.1", "1.3.0-alpha", true},
           {"1.2.0-rc.1", "1.1.9", false},
           {"1.2.0-rc.2", "1.2.0-rc.1", false},
           {"1.1.0", "not a version", false},
           {"not a version", "1.2.0", false},
       }) {
    EXPECT_EQ(is_newer_release(c.running, c.offered), c.update) << c.running << " -> " << c.offered;
  }
}

// The order of pre-releases: each comes after all before it.
TEST(Version, PreReleasesFollowTheirIdentifiers) {
  // Neighbours show one rule each: a longer list follows its own prefix (alpha, alpha.1), numbers
  // come before text (alpha.1, alpha.beta), numbers compare by value (beta.2, beta.11), and the
  // release follows all its pre-releases. The two long rc numbers don't fit in 64 bits, so they
  // have to be ordered without converting them to such an integer.
  const std::vector<std::string> ordered = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",      "1.0.0-rc.1.0",
      "1.0.0-rc.99999999999999999999999", "1.0.0-rc.100000000000000000000000", "1.0.0"};
  for (size_t i = 0; i < ordered.size(); ++i) {
    // Every pair is compared in both directions and each version with itself, so an order that
    // holds only between neighbours, or only one way round, fails.
    for (size_t j = 0; j < ordered.size(); ++j) {
      const auto a = parse_semver(ordered[i]);
      const auto b = parse_semver(ordered[j]);
      ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[j];
      EXPECT_EQ(compare_versions(*a, *b), i < j ? -1 : (i > j ? 1 : 0))
          << ordered[i] << " vs " << ordered[j];
    }
  }
  // Build metadata takes no part in the order: these two rank equal although their texts differ.
  EXPECT_EQ(compare_versions(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0);
}

// ---- signatures ----

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Lends the tests the shared release key pair: keys_ signs, and key() gives the public half as the
// updater would parse it from its configuration.
class Signatures : public ::testing::Test {
 protected:
  MinisignKey key() const {
    auto k = parse_minisign_key(keys_->config_pubkey());
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this method has
    // to return a key. After a failure the test goes on with an empty one.
    EXPECT_TRUE(k.ok()) << k.error();
    return k.ok() ? k.value() : MinisignKey{};
  }
  const MinisignKeys* keys_ = &testing::release_keys();
};

MinisignHash hash_of(const std::string& data) {
  MinisignHasher h;
  // In two pieces: the hash of a file read in parts is the hash of the whole.
  h.update(data.data(), data.size() / 2);
  // The second piece takes the rest, so odd lengths lose nothing: 7 bytes split into 3 and 4.
  // Empty data makes two updates of zero bytes.
  h.update(data.data() + data.size() / 2, data.size() - data.size() / 2);
  return h.finish();
}

TEST_F(Signatures, HashedSignaturesVerifyAndGiveTheirTrustedComment) {
  // The empty file is included because it must be signed and verified like any other.
  for (const std::string data : {"the new program\n", ""}) {
    const std::string sig = keys_->sign(data, false, "ivlora 1.2.0 linux-x86_64");
    // Both ways of verifying must agree: one takes the whole data, the other a hash that was
    // computed while reading.
    for (const auto& r : {verify_minisign(key(), sig, bytes(data)),
                          verify_minisign_hash(key(), sig, hash_of(data))}) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r.value(), "ivlora 1.2.0 linux-x86_64");
    }
  }
}

TEST_F(Signatures, LegacySignaturesAreRefusedAlsoAHashedOneRelabelled) {
  const std::string data = "the new program\n";
  // The relabelled signature would pass for the 64 bytes of the hash as a
  // file of its own: junk put in place of the program.
  const std::string forged = testing::relabelled_as_legacy(keys_->sign(data));
  const std::string hash = testing::blake2b512(data);
  // Each signature is paired with the file it would fit. The relabelled one goes with the hash
  // itself as the file, as a legacy signature covers the file's bytes directly while a hashed one
  // covers their BLAKE2b-512 hash.
  for (const auto& [sig, file] : std::vector<std::pair<std::string, std::string>>{
           {keys_->sign(data, /*legacy=*/true), data}, {forged, hash}}) {
    for (const auto& r :
         {verify_minisign(key(), sig, bytes(file)), verify_minisign_hash(key(), sig, hash_of(file))}) {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find("signature"), std::string::npos) << r.error();
    }
  }
}

// Each case brings its own data along with the signature, as either may be the part that was
// changed; c.what names the change in a failure's message.
TEST_F(Signatures, EveryTamperingIsRefusedWithATextThatSaysSignature) {
  for (const auto& c : testing::tampered_signatures("the new program\n")) {
    for (const auto& r : {verify_minisign(key(), c.signature, bytes(c.data)),
                          verify_minisign_hash(key(), c.signature, hash_of(c.data))}) {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_NE(r.error().find("signature"), std::string::npos) << c.what << ": " << r.error();
    }
  }
}

// The last one is proper base64 but decodes to 5 bytes, far short of a key, so decoding alone is
// not enough to be accepted.
TEST_F(Signatures, KeysThatAreNotMinisignKeysAreRefused) {
  for (const char* bad : {"", "not base64 at all!", "aGVsbG8=" /* "hello" */}) {
    EXPECT_FALSE(parse_minisign_key(bad).ok()) << bad;
  }
}

// ---- manifest ----

UpdaterSettings settings_for(std::vector<std::string> endpoints = {}) {
  UpdaterSettings s;
  s.endpoints = std::move(endpoints);
  // The version the tests below count as running: 1.2.0 is newer than it, while 1.1.0 and 1.0.0
  // are not.
  s.current_version = "1.1.0";
  s.platform = "linux-x86_64";
  return s;
}

std::string manifest(const std::string& version, const std::string& url,
                     const std::string& signature = "sig", const char* platform = "linux-x86_64") {
  nlohmann::json j;
  j["version"] = version;
  j["notes"] = "Calmer cards.";
  j["pub_date"] = "2026-12-01T10:00:00Z";
  // Indexing creates the missing "platforms" object and the entry in it. The braced pairs become a
  // JSON object with two members, not an array.
  j["platforms"][platform] = {{"url", url}, {"signature", signature}};
  return j.dump();
}

// Reading a manifest has three outcomes, and the test keeps them apart: a release, success without
// a release when there is nothing to offer, and an error when the manifest is malformed.
TEST(Manifest, OffersANewerReleaseForThisPlatformOnly) {
  const auto s = settings_for();
  auto newer = read_manifest(manifest("1.2.0", "https://example.org/ivlora"), s);
  ASSERT_TRUE(newer.ok()) << newer.error();
  ASSERT_TRUE(newer.value());
  EXPECT_EQ(newer.value()->version, "1.2.0");
  EXPECT_EQ(newer.value()->notes, "Calmer cards.");
  EXPECT_EQ(newer.value()->url, "https://example.org/ivlora");
  // "sig" is no real signature, and it passes through as it is: reading the manifest doesn't
  // verify it.
  EXPECT_EQ(newer.value()->signature, "sig");

  // Nothing to offer: the same version, an older one, a newer one for another platform only, and a
  // manifest without platforms.
  for (const auto& nothing :
       {manifest("1.1.0", "https://example.org/ivlora"),
        manifest("1.0.0", "https://example.org/ivlora"),
        manifest("1.2.0", "https://example.org/ivlora", "sig", "linux-aarch64"),
        std::string(R"({"version":"1.2.0"})")}) {
    auto r = read_manifest(nothing, s);
    ASSERT_TRUE(r.ok()) << nothing << ": " << r.error();
    EXPECT_FALSE(r.value()) << nothing;
  }

  // Errors, in contrast to the cases above: not JSON, not an object, a missing or unreadable
  // version, an entry for this platform without a signature, and addresses that are not https. A
  // platform that is absent is normal; one that is present has to be complete.
  for (const auto& broken :
       {std::string("not json"), std::string("[]"), std::string(R"({"notes":"x"})"),
        std::string(R"({"version":"soon","platforms":{}})"),
        std::string(R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://a"}}})"),
        manifest("1.2.0", "http://example.org/ivlora"),
        manifest("1.2.0", "ftp://example.org/ivlora")}) {
    EXPECT_FALSE(read_manifest(broken, s).ok()) << broken;
  }
}

// ---- HTTPS ----

class Https : public ::testing::Test {
 protected:
  Https() : server_(tmp_.path()) {}

  std::unique_ptr<Updater> updater(std::vector<std::string> endpoints,
                                   std::chrono::seconds low_speed_time = std::chrono::seconds(30)) {
    auto s = settings_for(std::move(endpoints));
    s.pubkey = testing::release_keys().config_pubkey();
    // Makes the test server's own authority a trusted root; without it the server is refused, as a
    // later test shows.
    s.ca_file = server_.ca_file().string();
    // Lies in the temporary folder, so an install replaces a file of the test and never a real
    // program.
    s.program = program();
    s.low_speed_time = low_speed_time;
    // The program's folder must exist even when no program was written to it; names_in_bin would
    // throw on a missing one.
    fs::create_directories(s.program.parent_path());
    auto u = make_https_updater(std::move(s));
    EXPECT_TRUE(u.ok()) << u.error();
    return u.ok() ? std::move(u).value() : nullptr;
  }

  fs::path program() const { return tmp_.path() / "bin" / "ivlora"; }

  // The names come in no fixed order, which is enough for the comparison with a single name below.
  std::vector<std::string> names_in_bin() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(program().parent_path())) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }

  // A download that the test gives up on after 10 s, with its own text: a
  // transfer that only ends there was not stopped by the updater.
  Result<std::unique_ptr<Download>> fetch(Updater& u, const Release& r) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first callback is told of the progress and returns true to carry on. The second is the
    // deadline: nullopt lets the transfer run, a text ends it.
    return u.download(
        r, [](uint64_t, std::optional<uint64_t>) { return true; },
        [until]() -> std::optional<std::string> {
          if (std::chrono::steady_clock::now() > until) return "stopped by the test";
          return std::nullopt;
        });
  }
  Result<std::unique_ptr<Download>> fetch(Updater& u, const std::string& url) {
    // The empty signature is no obstacle to a download: the tests that use this overload get their
    // file. It is the install that refuses a release over its signature.
    return fetch(u, Release{"1.2.0", std::nullopt, url, ""});
  }

  // Must stay above server_, which is constructed from its path; members are initialised in the
  // order they are declared.
  TempDir tmp_{"https"};
  HttpsServer server_;
};

TEST_F(Https, TriesEachEndpointInTurnUntilOneAnswers) {
  server_.serve("/broken.json", {500, "oops"});
  server_.serve("/latest.json", {200, manifest("1.2.0", server_.url("/ivlora"))});
  // The first address has nothing served under it and the second replies 500. Three requests in
  // the end show that neither stopped the check and that none was skipped.
  auto u = updater(
      {server_.url("/missing.json"), server_.url("/broken.json"), server_.url("/latest.json")});
  auto r = u->check(std::chrono::seconds(20));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r.value());
  EXPECT_EQ(r.value()->version, "1.2.0");
  EXPECT_EQ(server_.requests().size(), 3u);
}

// A test's updater asks this machine only: another host fails the test.
TEST_F(Https, TestsNeverReachAnotherHost) {
  auto u = updater({"https://updates.ivlora.app/latest.json", server_.url("/latest.json")});
  server_.serve("/latest.json", {200, manifest("1.2.0", server_.url("/ivlora"))});
  // Starts as an error, so the assertion on r below can pass only if the check inside the lambda
  // really ran and assigned a result.
  Result<std::optional<Release>> r = Err{};
  // Collects the failures raised inside the lambda, so the expected one can be examined without
  // failing this test.
  const auto failures = testing::failures_of([&] { r = u->check(std::chrono::seconds(20)); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("https://updates.ivlora.app/latest.json"), std::string::npos);
  ASSERT_TRUE(r.ok()) << r.error();  // the next endpoint, on this machine, answered
  // The one request is the local endpoint's: the other host's address never turned into a request
  // here.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(Https, ManifestsAreCappedAndFailuresCarryTheLastEndpointsText) {
  // One byte over the cap: 1 << 20 is 1,048,576 bytes, and the body has 1,048,577.
  server_.serve("/huge.json", {200, std::string((1 << 20) + 1, ' ')});
  auto r = updater({server_.url("/huge.json")})->check(std::chrono::seconds(20));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("larger than 1 MiB"), std::string::npos) << r.error();

  server_.serve("/gone.json", {404, "not here"});
  r = updater({server_.url("/gone.json")})->check(std::chrono::seconds(20));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Download request failed with status: 404");
}

TEST_F(Https, OnlyHttpsIsFollowedRedirectsIncluded) {
  auto u = updater({server_.url("/latest.json")});
  server_.serve("/ivlora", {200, "program"});
  // A plain http address given directly is refused, before redirects come into it.
  EXPECT_FALSE(fetch(*u, "http://127.0.0.1:" + std::to_string(server_.port()) + "/ivlora").ok());

  server_.redirect("/moved", "http://127.0.0.1:" + std::to_string(server_.port()) + "/ivlora");
  // Forgets the requests recorded so far, so the count below covers this download alone. What is
  // served stays: /ivlora is still answered further down.
  server_.clear();
  auto r = fetch(*u, server_.url("/moved"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(server_.requests().size(), 1u);  // the plain address was never asked

  // The counterpart: a redirect as such is fine as long as it leads to https again.
  server_.redirect("/moved-safely", server_.url("/ivlora"));
  r = fetch(*u, server_.url("/moved-safely"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::read_file(r.value()->path()), "program");
}

TEST_F(Https, AServerOutsideTheTrustedRootsIsRefused) {
  UpdaterSettings s = settings_for({server_.url("/latest.json")});
  s.pubkey = testing::release_keys().config_pubkey();  // no CA file: the system's store
  server_.serve("/latest.json", {200, manifest("1.2.0", server_.url("/ivlora"))});
  // Built directly, because the fixture's updater() would set the CA file. Creating the updater
  // succeeds; it is the check that fails, when the server's certificate leads to no root in the
  // system's store.
  auto u = make_https_updater(std::move(s));
  ASSERT_TRUE(u.ok());
  EXPECT_FALSE(u.value()->check(std::chrono::seconds(20)).ok());
}

TEST_F(Https, ADroppedDownloadLeavesNoFileBehind) {
  server_.serve("/ivlora", {200, "program"});
  // The updater is a temporary that is gone after this statement, while the download it returned
  // lives on and keeps its file.
  auto r = fetch(*updater({}), server_.url("/ivlora"));
  ASSERT_TRUE(r.ok()) << r.error();
  // Copied before the reset, as the path can't be asked for once the download is destroyed.
  const fs::path kept = r.value()->path();
  EXPECT_TRUE(fs::exists(kept));
  r.value().reset();
  EXPECT_FALSE(fs::exists(kept));
}

TEST_F(Https, TheInstallPutsInPlaceWhatWasDownloadedNotWhatItsNameHoldsLater) {
  const std::string release = "the new program\n";
  server_.serve("/ivlora", {200, release});
  auto u = updater({});
  // The signature is a genuine one for this content, version and platform, so the install has no
  // reason to refuse and the test turns on which bytes it copies.
  const Release r{"1.2.0", std::nullopt, server_.url("/ivlora"),
                  testing::release_keys().sign_release(release, "1.2.0", "linux-x86_64")};
  auto file = fetch(*u, r);
  ASSERT_TRUE(file.ok()) << file.error();
  // Another writer puts its own bytes under the download's name.
  const fs::path other = file.value()->path().string() + ".other";
  testing::write_file(other, "#!/bin/sh\necho not ours\n");
  // A rename points the name at another file and leaves the first one, still held open, as it was.
  // Writing into the file under its own name would change the very bytes the download holds, which
  // is a different case.
  fs::rename(other, file.value()->path());

  const Status s = u->install(r, *file.value());
  ASSERT_TRUE(s.ok()) << s.error();
  // Holds only if the install read the file it had open; going by the name would have put the
  // shell script in place.
  EXPECT_EQ(testing::read_file(program()), release);
}

// However the release came to be pending, the install itself refuses one
// that is not newer, genuinely signed as it may be.
TEST_F(Https, AGenuineOlderReleaseIsNotInstalled) {
  auto u = updater({});
  testing::write_file(program(), "the running program");
  // Measured against the running 1.1.0: one older, one the same, and one that differs only in
  // build metadata and so ranks the same.
  for (const char* version : {"1.0.0", "1.1.0", "1.1.0+build.2"}) {
    const std::string release = std::string("release ") + version;
    server_.serve("/ivlora", {200, release});
    const Release r{version, std::nullopt, server_.url("/ivlora"),
                    testing::release_keys().sign_release(release, version, "linux-x86_64")};
    auto file = fetch(*u, r);
    ASSERT_TRUE(file.ok()) << file.error();
    const Status s = u->install(r, *file.value());
    ASSERT_FALSE(s.ok()) << version;
    EXPECT_NE(s.error().find("signature"), std::string::npos) << s.error();
    EXPECT_EQ(testing::read_file(program()), "the running program") << version;
    // The download is still alive at this point, yet the folder lists the program alone: neither
    // the download nor a copy left by the refused install has a name there.
    EXPECT_EQ(names_in_bin(), std::vector<std::string>{"ivlora"}) << version;
  }
}

TEST_F(Https, AReplyOutsideSuccessIsNotReadToItsEnd) {
  // A first piece of a long body, then nothing until the client hangs up.
  server_.serve("/ivlora", {503, std::string(4 << 20, 'e'), true, 16384, 0, 16384});
  // The status has to be enough to give up. Waiting for the rest of the body would run into the 10
  // s of fetch and end with that text instead of the 503.
  auto r = fetch(*updater({}), server_.url("/ivlora"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Download request failed with status: 503");
}

TEST_F(Https, ATransferThatTricklesFailsAsTimedOut) {
  // 16 bytes every 100 ms, far below 1 KiB a second; the limit's time
  // shrunk from 30 s to 1 s.
  const ServedReply trickle{200, std::string(64 * 1024, 'x'), true, 16, 100};
  server_.serve("/ivlora", trickle);
  ServedReply manifest_trickle = trickle;
  // Trailing blanks leave the JSON valid and the size is far below 1 MiB, so neither the content
  // nor the cap can be what fails the check.
  manifest_trickle.body = manifest("1.2.0", server_.url("/ivlora")) + std::string(64 * 1024, ' ');
  server_.serve("/latest.json", manifest_trickle);
  // At 16 bytes every 100 ms the server sends 160 bytes a second, and 64 KiB would take nearly
  // seven minutes. With the limit at 1 s, the download must fail well before fetch steps in after
  // 10 s with its own text.
  auto u = updater({server_.url("/latest.json")}, std::chrono::seconds(1));

  auto r = fetch(*u, server_.url("/ivlora"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "timed out");
  auto checked = u->check(std::chrono::seconds(10));
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "timed out");
}

// ---- replacing the program ----

unsigned mode_of(const fs::path& p) {
  struct stat sb {};
  EXPECT_EQ(::stat(p.c_str(), &sb), 0);
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type: 0100755
  // becomes 0755.
  return sb.st_mode & 07777;
}

// A file opened for reading, as a download is held.
struct OpenFile {
  // Owns the descriptor until the end of the scope. Hand on in.fd and not a copy of the struct, as
  // each copy would close the same number again.
  explicit OpenFile(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd, 0) << p;
  }
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // A directory is listed in no particular order; sorted, the names can be compared with a fixed
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReplaceProgram, PutsTheNewFileInPlaceExecutable) {
  TempDir tmp("replace");
  const fs::path target = tmp.path() / "ivlora";
  const fs::path src = tmp.path() / "download";
  testing::write_file(target, "old");
  // The old program has mode 0700 while the check below wants 0755, so the mode must be set for
  // the new file rather than taken over from the old one.
  fs::permissions(target, fs::perms::owner_all);
  testing::write_file(src, "new");
  OpenFile in(src);
  ASSERT_EQ(::lseek(in.fd, 2, SEEK_SET), 2);  // read from the start whatever came before
  ASSERT_TRUE(replace_program(in.fd, target).ok());
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0755u);
  // The source is copied, not moved, and no temporary file remains beside the program.
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"download", "ivlora"}));
}

TEST(ReplaceProgram, TheCheckSeesTheHashOfWhatIsWrittenAndCanKeepItOut) {
  TempDir tmp("checked");
  const fs::path target = tmp.path() / "ivlora";
  testing::write_file(target, "old");
  const std::string big(300 * 1024 + 7, 'n');  // several reads
  testing::write_file(tmp.path() / "download", big);
  OpenFile in(tmp.path() / "download");
  std::optional<MinisignHash> seen;
  // The check runs after the copying but before the new file takes the program's place. An error
  // from it stops the replacement and comes back as the result, here with the text "no".
  const Status refused = replace_program(in.fd, target, [&](const MinisignHash& h) {
    seen = h;
    return Status(make_err("no"));
  });
  EXPECT_EQ(refused.error(), "no");
  EXPECT_EQ(testing::read_file(target), "old");
  // A refusal also removes the temporary copy.
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"download", "ivlora"}));
  ASSERT_TRUE(seen);
  EXPECT_EQ(std::string(seen->begin(), seen->end()), testing::blake2b512(big));

  // The same descriptor again, which the first call has already read through: the whole content
  // arrives only because each call starts at the beginning.
  ASSERT_TRUE(replace_program(in.fd, target, [](const MinisignHash&) { return ok_status(); }).ok());
  EXPECT_EQ(testing::read_file(target), big);
}

TEST(ReplaceProgram, TemporaryFilesOfAnInterruptedInstallGoFirst) {
  TempDir tmp("stale");
  const fs::path target = tmp.path() / "ivlora";
  testing::write_file(target, "old");
  testing::write_file(tmp.path() / "download", "new");
  // Two left by installs killed during the copy, and names that are not ours.
  for (const char* name : {".ivlora-update-a1B2c3", ".ivlora-update-zzzzzz", ".ivlora-update-",
                           ".ivlora-update-toolong", "ivlora-update-abcdef", "notes.txt"}) {
    // The first two are the prefix with exactly six characters after it, and only they are to go.
    // The others have none, seven, no leading dot, or another name altogether.
    testing::write_file(tmp.path() / name, std::string(4096, 'x'));
  }
  // "folder" and "link01" have six characters too, so these two match by name. They stay because
  // they are a directory and a symbolic link, not regular files.
  fs::create_directory(tmp.path() / ".ivlora-update-folder");
  fs::create_symlink(tmp.path() / "notes.txt", tmp.path() / ".ivlora-update-link01");
  OpenFile in(tmp.path() / "download");
  ASSERT_TRUE(replace_program(in.fd, target).ok());
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(names_in(tmp.path()),
            (std::vector<std::string>{".ivlora-update-", ".ivlora-update-folder",
                                      ".ivlora-update-link01", ".ivlora-update-toolong", "download",
                                      "ivlora", "ivlora-update-abcdef", "notes.txt"}));
}

TEST(ReplaceProgram, AFolderThatCannotBeWrittenLeavesTheProgramUntouched) {
  TempDir tmp("readonly");
  const fs::path folder = tmp.path() / "bin";
  fs::create_directories(folder);
  const fs::path target = folder / "ivlora";
  testing::write_file(target, "old");
  testing::write_file(tmp.path() / "download", "new");
  const auto r_x = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  // The child may run as another user, who must be able to pass through this folder to reach the
  // download and the program.
  fs::permissions(tmp.path(), r_x | fs::perms::owner_write);
  // Without write permission for the owner as well, so the test also works when it is not run as
  // root.
  fs::permissions(folder, r_x);
  fs::permissions(tmp.path() / "download", fs::perms::owner_read | fs::perms::others_read);
  // Root writes anywhere: try as an ordinary user, in a child process.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit alone, so it never returns into the test framework or runs the
  // destructor of tmp, which would act on the parent's folder. Its exit code carries the result to
  // the parent.
  if (pid == 0) {
    // The group is changed first, because after giving up root's user id the process could no
    // longer change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const int fd = ::open((tmp.path() / "download").c_str(), O_RDONLY | O_CLOEXEC);
    const Status s = replace_program(fd, target);
    ::_exit(s.ok() ? 1 : s.error().find("cannot write to the folder") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Given back before the remaining assertions, so that the temporary folder can be emptied even
  // if one of them ends the test.
  fs::permissions(folder, fs::perms::owner_all);
  // False if a signal ended the child, in which case there is no exit code to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: another failure, 3: no user to switch to";
  EXPECT_EQ(testing::read_file(target), "old");
}

}  // namespace
}  // namespace ivlora::update
