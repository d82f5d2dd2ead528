/*
 * Records a fatal error as a crash note and then ends the process. There are two ways in: panic is
 * called directly, and on_terminate is called by the C++ runtime. Both set the thread's
 * t_panicking flag before calling write_note, which does nothing until install_panic_hook has run
 * and the data directory is set. The version is shared between threads under its own mutex.
 */
#include "crash/panic.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "crash/crash_notes.h"
#include "base/text.h"
#include "sys/process.h"

namespace ivlora {

namespace crash {
namespace {

std::atomic<bool> g_installed{false};
std::terminate_handler g_previous_terminate = nullptr;

std::mutex& version_mutex() {
  static std::mutex m;
  return m;
}
std::string& version_slot() {
  static std::string v;
  return v;
}

// A panic while reporting a panic (on the same thread) goes straight to the
// end instead of round again.
thread_local bool t_panicking = false;

std::string thread_name() {
  // On Linux the main thread's id equals the process id.
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) return "main";
  char buf[64] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) == 0 && buf[0] != '\0') return buf;
  return "<unnamed>";
}

void write_note(std::string_view message, std::string_view location) {
  if (!g_installed.load()) return;
  const auto dir = data_dir();
  if (!dir) return;
  std::string version;
  {
    // The lock covers only the copy, so it is not held during the file work below.
    std::lock_guard<std::mutex> g(version_mutex());
    version = version_slot();
  }
  append_crash_note(*dir, panic_note(local_timestamp(), panic_note_message(message),
                                     utf8_lossy(location), version));
}

[[noreturn]] void on_terminate() {
  if (!t_panicking) {
    t_panicking = true;
    // This text stays when terminate was called without an exception, or when what was thrown does
    // not derive from std::exception.
    std::string message = "no message";
    if (std::exception_ptr ep = std::current_exception()) {
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
    }
    // An exception does not carry the place it was thrown from.
    write_note(message, "unknown place");
  }
  // The runtime's own handler prints what was thrown and aborts.
  if (g_previous_terminate != nullptr) g_previous_terminate();
  // A terminate handler must not return, so this ends the process when there is no earlier handler
  // or it comes back.
  std::abort();
}

}  // namespace

std::string panic_note_message(std::string_view message) {
  // Repair comes before the cut, so the limit counts the code points that are really stored.
  return utf8_prefix(utf8_lossy(message), kPanicMessageMax);
}

void install_panic_hook(std::string version) {
  {
    std::lock_guard<std::mutex> g(version_mutex());
    version_slot() = std::move(version);
  }
  // exchange returns the old value, so only the first call sets the handler. A second
  // set_terminate would return on_terminate itself as the previous handler, and it would then call
  // itself without end.
  if (!g_installed.exchange(true)) g_previous_terminate = std::set_terminate(on_terminate);
}

bool panic_hook_installed() { return g_installed.load(); }

}  // namespace crash

void panic(std::string_view message, std::source_location loc) {
  const std::string location = std::string(loc.file_name()) + ":" + std::to_string(loc.line());
  // A panic raised while writing the note skips the note but still prints its report and aborts.
  if (!crash::t_panicking) {
    crash::t_panicking = true;
    crash::write_note(message, location);
  }
  const std::string report = "thread '" + crash::thread_name() + "' panicked at " + location +
                             ":\n" + std::string(message) + "\n";
  // The report goes out in a single write, so output from other threads does not land between its
  // lines.
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  // abort does not pass through the terminate handler, so no second note is written.
  std::abort();
}

}  // namespace ivlora
