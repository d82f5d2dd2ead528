#include "sys/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ivlora {

namespace {

// Closes what it holds on every path out of run_process.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct FileActions {
  posix_spawn_file_actions_t fa;
  bool ok = false;
  FileActions() { ok = posix_spawn_file_actions_init(&fa) == 0; }
  ~FileActions() {
    if (ok) posix_spawn_file_actions_destroy(&fa);
  }
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  bool ok = false;
  SpawnAttr() { ok = posix_spawnattr_init(&attr) == 0; }
  ~SpawnAttr() {
    if (ok) posix_spawnattr_destroy(&attr);
  }
};

// Set once before any thread starts, read-only afterwards.
std::vector<std::string> start_env;
std::vector<char*> start_envp;

Err errno_err(const char* what, int e) {
  return make_err(std::string(what) + ": " + std::strerror(e));
}

}  // namespace

namespace {

// Starts argv with standard input empty, standard error discarded and
// standard output on `out_fd` (or discarded when it is negative).
Result<pid_t> spawn_child(const std::vector<std::string>& argv, int out_fd) {
  if (argv.empty() || argv.front().empty()) return make_err("no program named");
  FileActions fa;
  SpawnAttr sa;
  if (!fa.ok || !sa.ok) return make_err("cannot prepare the program's start");
  int rc = posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) {
    rc = out_fd >= 0 ? posix_spawn_file_actions_adddup2(&fa.fa, out_fd, 1)
                     : posix_spawn_file_actions_addopen(&fa.fa, 1, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&fa.fa, 2, "/dev/null", O_WRONLY, 0);
  if (rc != 0) return errno_err("cannot prepare the program's start", rc);

  // The child starts with no blocked signals and SIGPIPE at its default,
  // whatever this process did with them.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&sa.attr, &empty);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  char** envp = start_envp.empty() ? environ : start_envp.data();
  rc = posix_spawnp(&pid, args[0], &fa.fa, &sa.attr, args.data(), envp);
  if (rc != 0) return errno_err(argv.front().c_str(), rc);
  return pid;
}

Result<int> wait_child(pid_t pid) {
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w < 0) return errno_err("waitpid", errno);
  return status;
}

}  // namespace

void keep_start_environment() {
  start_env.clear();
  for (char** e = environ; e && *e; ++e) start_env.emplace_back(*e);
  start_envp.clear();
  for (auto& v : start_env) start_envp.push_back(v.data());
  start_envp.push_back(nullptr);
}

Result<ProcessOutput> run_process(const std::vector<std::string>& argv, StdoutMode mode) {
  // Close-on-exec, so that a program another thread starts at the same time
  // does not inherit our write end and keep the read below from ending.
  Fd rd, wr;
  if (mode == StdoutMode::Capture) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return errno_err("pipe", errno);
    rd.fd = p[0];
    wr.fd = p[1];
  }
  IVL_ASSIGN_OR_RETURN(const pid_t pid, spawn_child(argv, wr.fd));
  wr.reset();

  ProcessOutput res;
  if (mode == StdoutMode::Capture) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(rd.fd, buf, sizeof buf);
      if (n > 0) {
        res.out.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    rd.reset();
  }

  IVL_ASSIGN_OR_RETURN(const int status, wait_child(pid));
  if (WIFEXITED(status)) res.exit_code = WEXITSTATUS(status);
  return res;
}

Status start_process(const std::vector<std::string>& argv) {
  IVL_ASSIGN_OR_RETURN(const pid_t pid, spawn_child(argv, -1));
  // Nobody waits for the program; this thread only collects its exit
  // status, so that it does not linger as a zombie.
  std::thread([pid] { (void)wait_child(pid); }).detach();
  return {};
}

std::string utf8_lossy(std::string_view s) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Continuation count and the allowed range of the second byte, which
    // rules out overlong forms, surrogates and code points past U+10FFFF.
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b == 0xE0) {
      need = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      need = 2;
    } else if (b == 0xED) {
      need = 2, hi = 0x9F;
    } else if (b == 0xF0) {
      need = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      need = 3;
    } else if (b == 0xF4) {
      need = 3, hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      const auto c = static_cast<unsigned char>(s[j]);
      if (c < lo || c > hi) break;
      lo = 0x80, hi = 0xBF;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(s.substr(i, j - i));
    } else {
      // The well-formed prefix counts as one ill-formed sequence; the byte
      // that broke it starts afresh.
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

}  // namespace ivlora
