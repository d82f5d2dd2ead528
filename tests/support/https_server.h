// A small HTTPS server on 127.0.0.1 for tests: a CA and a server certificate
// made at start (OpenSSL), one connection at a time, every request recorded
// before it is answered: with a served body, a redirect, or 204. Tests trust the CA file it writes; nothing else
// does. Header-only so that only the tests that include it need OpenSSL.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ivlora::testing {

// One request as read_request() parsed it. A header sent twice keeps its last value, and `body` is
// empty when none came.
struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// What a served path answers.
struct ServedReply {
  // The reason phrase sent with it is "Reply" whatever the number.
  int status = 200;
  std::string body;
  bool with_length = true;  // false: no Content-Length, the body ends at close
  size_t chunk = 16384;     // bytes per write
  int pause_ms = 0;         // between writes: a server that trickles
  // After this many bytes of the body the server sends nothing more and
  // waits for the client to hang up (at most a minute).
  size_t stall_after = SIZE_MAX;
};

struct HttpsServerOptions {
  // subjectAltName of the server certificate.
  std::string san = "IP:127.0.0.1,DNS:localhost";
};

// The constructor starts one worker thread that accepts and answers connections, while the test's
// thread sets replies and reads back what was recorded; `m_` guards what both touch. A path set
// with serve() wins over the same path set with redirect(), and a path with neither gets 204.
class HttpsServer {
 public:
  // Writes ca.pem into `dir` and starts listening on 127.0.0.1.
  explicit HttpsServer(const std::filesystem::path& dir, HttpsServerOptions opt = {}) {
    // A client that hangs up before the answer must not end the test run.
    std::signal(SIGPIPE, SIG_IGN);
    // Keys are new for each server, so a client must be given this instance's ca.pem; one from
    // another instance will not verify it.
    ca_key_.reset(EVP_EC_gen("P-256"));
    srv_key_.reset(EVP_EC_gen("P-256"));
    if (!ca_key_ || !srv_key_) fail("key generation");
    // The CA certificate comes first because the server certificate takes its issuer name and key
    // identifier from it and is signed with its key.
    ca_cert_.reset(make_cert(ca_key_.get(), "Ivlora Test CA", nullptr, nullptr, true, ""));
    srv_cert_.reset(
        make_cert(srv_key_.get(), "127.0.0.1", ca_cert_.get(), ca_key_.get(), false, opt.san));

    ca_file_ = dir / "ca.pem";
    FILE* f = std::fopen(ca_file_.c_str(), "wb");
    if (!f) fail("ca.pem");
    PEM_write_X509(f, ca_cert_.get());
    std::fclose(f);

    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx_ || SSL_CTX_use_certificate(ctx_.get(), srv_cert_.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_.get(), srv_key_.get()) != 1) {
      fail("server context");
    }

    lfd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so test programs running side by side don't
    // collide; getsockname() then reads back the one chosen.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (lfd_ < 0 || ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(lfd_, 64) != 0 || ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &len)) {
      fail("listen");
    }
    port_ = ntohs(a.sin_port);
    // The destructor writes a byte to this pipe to wake a worker that is blocked in poll().
    if (::pipe2(stop_, O_CLOEXEC) != 0) fail("pipe");
    // Started last, since the worker uses the TLS context, the listening socket and the pipe at
    // once.
    thread_ = std::thread([this] { serve(); });
  }

  ~HttpsServer() {
    (void)!::write(stop_[1], "x", 1);
    // The stop byte is never read, so the pipe stays readable and ends both a wait inside answer()
    // and the accept loop after it. The descriptors are closed only after the join because the
    // worker polls them until then.
    thread_.join();
    ::close(lfd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const { return port_; }
  // `path` must begin with "/", as it follows the port directly.
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::filesystem::path& ca_file() const { return ca_file_; }

  // Answers requests for `path` with 307 to `location`, with a short body
  // as many servers send.
  void redirect(const std::string& path, const std::string& location) {
    std::lock_guard<std::mutex> g(m_);
    // The key is compared with the whole request target, so "/a" does not match "/a?x=1".
    redirects_[path] = location;
  }

  // Answers requests for `path` with `reply`.
  void serve(const std::string& path, ServedReply reply) {
    std::lock_guard<std::mutex> g(m_);
    // The worker takes its own reference to the reply, so setting the path again during a slow
    // answer leaves the one being sent intact.
    served_[path] = std::make_shared<const ServedReply>(std::move(reply));
  }

  std::vector<HttpRequest> requests() const {
    // Returns a copy, as the worker may append to the list as soon as the lock is released.
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }
  std::vector<std::string> bodies() const {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out;
    for (const auto& r : requests_) out.push_back(r.body);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_);
    // Forgets the recorded requests only; replies, redirects and the connection count stay.
    requests_.clear();
  }
  // TCP connections accepted, TLS or not.
  int connections() const { return connections_.load(); }

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
  };
  struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
  };

  [[noreturn]] static void fail(const std::string& what) {
    throw std::runtime_error("test HTTPS server: " + what);
  }

  // Makes a certificate for `key`, valid from an hour ago until a day from now. With a null
  // `issuer` it is self-signed, as the CA is. The caller owns the result.
  static X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                         const std::string& san) {
    // Shared by all instances in the process, so that no two certificates made here carry the same
    // serial number.
    static std::atomic<long> serial{1};
    X509* x = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // Gives the extension code its certificates: "hash" is computed from the subject's public key,
    // which must be set by now, and "keyid" is copied from the issuer's subject key identifier.
    X509V3_set_ctx(&v3, issuer ? issuer : x, x, nullptr, nullptr, 0);
    std::vector<std::pair<int, std::string>> exts;
    if (ca) {
      exts = {{NID_basic_constraints, "critical,CA:TRUE"},
              {NID_key_usage, "critical,keyCertSign,cRLSign"},
              {NID_subject_key_identifier, "hash"}};
    } else {
      exts = {{NID_basic_constraints, "critical,CA:FALSE"},
              {NID_key_usage, "critical,digitalSignature"},
              {NID_ext_key_usage, "serverAuth"},
              {NID_subject_key_identifier, "hash"},
              {NID_authority_key_identifier, "keyid"},
              {NID_subject_alt_name, san}};
    }
    for (const auto& [nid, value] : exts) {
      X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
      if (!e) fail("extension " + value);
      // X509_add_ext() adds a copy, so the original is freed here.
      X509_add_ext(x, e, -1);
      X509_EXTENSION_free(e);
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) == 0) fail("signing");
    return x;
  }

  void serve() {
    for (;;) {
      pollfd p[2] = {{lfd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      // Looked at before the listening socket, so connections still waiting are dropped once the
      // server stops.
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      const int fd = ::accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Counted before the handshake, so a client that rejects the certificate shows up here
      // though it leaves no request.
      ++connections_;
      timeval tv{5, 0};  // a stuck client must not stall the server for good
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      handle(fd);
      ::close(fd);
    }
  }

  // Serves one request on the connection. A failed handshake or an incomplete request gets no
  // answer and is not recorded; the caller closes `fd`.
  void handle(int fd) {
    SSL* ssl = SSL_new(ctx_.get());
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      HttpRequest req;
      if (read_request(ssl, req)) {
        std::string location;
        std::shared_ptr<const ServedReply> served;
        {
          std::lock_guard<std::mutex> g(m_);
          // Recorded before the answer goes out, so a test that has its response finds the request
          // in requests() at once. The lock ends with this block because sending can take long,
          // and tests must be able to look meanwhile.
          requests_.push_back(req);
          auto it = redirects_.find(req.target);
          if (it != redirects_.end()) location = it->second;
          if (auto s = served_.find(req.target); s != served_.end()) served = s->second;
        }
        if (served) {
          answer(ssl, fd, *served);
          SSL_shutdown(ssl);
          // OpenSSL keeps its error queue per thread, so leftovers would otherwise be seen while
          // the next connection is handled.
          ERR_clear_error();
          SSL_free(ssl);
          return;
        }
        const std::string resp = location.empty()
                                     ? "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"
                                     : "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location +
                                           "\r\nContent-Length: 9\r\nConnection: close\r\n\r\nMoved on.";
        SSL_write(ssl, resp.data(), static_cast<int>(resp.size()));
        SSL_shutdown(ssl);
      }
    }
    ERR_clear_error();
    SSL_free(ssl);
  }

  // True when the client hung up or the server is stopping within `ms`.
  bool gone_within(int fd, int ms) const {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // A closed connection makes the socket readable, as does the TLS closing message; 0 means that
    // the time passed with neither socket nor pipe stirring.
    return ::poll(p, 2, ms) != 0;
  }

  void answer(SSL* ssl, int fd, const ServedReply& r) const {
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " Reply\r\nConnection: close\r\n";
    // States the full body size even when `stall_after` will hold part of it back, so the client
    // knows that more is due.
    if (r.with_length) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    head += "\r\n";
    if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) <= 0) return;
    // At least 1, since a chunk of 0 would never advance the loop.
    const size_t step = std::max<size_t>(r.chunk, 1);
    for (size_t at = 0, n = 0; at < r.body.size(); at += n) {
      if (at >= r.stall_after) {
        (void)gone_within(fd, 60000);
        return;
      }
      // A body of 40000 bytes with the default chunk goes out as 16384, 16384 and 7232. With
      // `stall_after` 20000 it is 16384, then 3616, and the next round stalls.
      n = std::min({step, r.body.size() - at, r.stall_after - at});
      if (SSL_write(ssl, r.body.data() + at, static_cast<int>(n)) <= 0) return;
      if (r.pause_ms > 0 && gone_within(fd, r.pause_ms)) return;
    }
  }

  static bool read_request(SSL* ssl, HttpRequest& req) {
    std::string buf;
    char chunk[4096];
    size_t header_end;
    // Reads until the blank line that ends the headers; one read may already bring part of the
    // body. Gives up on headers that pass 1 MiB.
    while ((header_end = buf.find("\r\n\r\n")) == std::string::npos) {
      const int n = SSL_read(ssl, chunk, sizeof chunk);
      if (n <= 0 || buf.size() > (1 << 20)) return false;
      buf.append(chunk, static_cast<size_t>(n));
    }
    const std::string head = buf.substr(0, header_end);
    size_t pos = head.find("\r\n");
    const std::string first = head.substr(0, pos);
    const size_t sp1 = first.find(' ');
    const size_t sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    req.method = first.substr(0, sp1);
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, which gives the target "/a?x=1".
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // `pos` stands on the line break before the next header. `head` stops short of the blank line,
    // so the last header has no break after it and runs to the end.
    while (pos != std::string::npos && pos < head.size()) {
      const size_t next = head.find("\r\n", pos + 2);
      const std::string line =
          head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        req.headers[name] = line.substr(v);
      }
      pos = next;
    }
    size_t want = 0;
    if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
      want = std::stoul(it->second);
    }
    // Skips the four bytes of the blank line and keeps the body bytes that arrived with the
    // headers; the loop below fetches only the rest.
    req.body = buf.substr(header_end + 4);
    while (req.body.size() < want) {
      const int n = SSL_read(ssl, chunk, sizeof chunk);
      if (n <= 0) return false;
      req.body.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  std::unique_ptr<EVP_PKEY, KeyFree> ca_key_, srv_key_;
  std::unique_ptr<X509, CertFree> ca_cert_, srv_cert_;
  std::unique_ptr<SSL_CTX, CtxFree> ctx_;
  std::filesystem::path ca_file_;
  int lfd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<HttpRequest> requests_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, std::shared_ptr<const ServedReply>> served_;
  // Atomic because connections() reads it without taking `m_`.
  std::atomic<int> connections_{0};
};

}  // namespace ivlora::testing
