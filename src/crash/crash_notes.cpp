/*
 * Builds the texts of crash notes and keeps them in one file that is read, extended, cut and
 * rewritten whole for each new note. A caller formats a note, usually with a time from
 * local_timestamp, and hands it to append_crash_note together with the directory. The directory
 * can come from a process-wide slot, which stays empty until set_data_dir has run. The slot and
 * the notes file have separate mutexes, so asking for the path does not wait for file work. The
 * "== " that opens each note is also the mark by which cap_crash_notes finds where to cut.
 */
#include "crash/crash_notes.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>

#include "db/sqlite.h"
#include "sys/files.h"

namespace ivlora::crash {

namespace {

std::mutex& data_dir_mutex() {
  static std::mutex m;
  return m;
}

// Touch the slot only while holding data_dir_mutex. Like the mutexes, it is a function-local
// static, built at first use, so it does not depend on the order in which globals are initialised.
std::optional<std::filesystem::path>& data_dir_slot() {
  static std::optional<std::filesystem::path> p;
  return p;
}

// Serialises read-modify-write of the notes file: two threads that panic at
// the same moment must not drop each other's note.
std::mutex& notes_mutex() {
  static std::mutex m;
  return m;
}

// An append that fails inside itself (say, out of memory ending in the
// terminate handler) must not wait on the lock it already holds.
thread_local bool in_append = false;

constexpr const char* kArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "x86";
#elif defined(__arm__)
    "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#elif defined(__powerpc64__)
    "powerpc64";
#elif defined(__s390x__)
    "s390x";
#else
    "unknown";
#endif

// UTF-8 continuation bytes have the form 10xxxxxx: in the pair C3 A9, A9 masks to 80 and matches,
// while C3 masks to C0 and does not.
bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// ---- DATA_DIR ----

void set_data_dir(const std::filesystem::path& dir) {
  std::lock_guard<std::mutex> g(data_dir_mutex());
  if (!data_dir_slot()) data_dir_slot() = dir;
}

std::optional<std::filesystem::path> data_dir() {
  std::lock_guard<std::mutex> g(data_dir_mutex());
  // Returns a copy, so the caller can use the path after the lock is released.
  return data_dir_slot();
}

void reset_data_dir_for_testing() {
  std::lock_guard<std::mutex> g(data_dir_mutex());
  data_dir_slot().reset();
}

// ---- texts ----

std::string local_timestamp() {
  using namespace std::chrono;
  return local_timestamp(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::string local_timestamp(int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // localtime_r fills the caller's own struct, so threads share no buffer. It fails when the year
  // does not fit, and the timestamp is then empty.
  if (localtime_r(&t, &tm) == nullptr) return std::string();
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

std::string os_text() { return std::string("Linux ") + kArch; }

std::string running_marker_text(std::string_view version, std::string_view time) {
  std::string s = "Ivlora ";
  s += version;
  s += ", started ";
  s += time;
  return s;
}

std::string unclean_exit_note(std::string_view time, std::string_view last_run,
                              std::string_view version) {
  std::string s = "== ";
  s += time;
  s += " Ivlora did not close normally last time\n   Last run: ";
  s += last_run;
  s += "\n   Now: Ivlora ";
  s += version;
  s += ", ";
  s += os_text();
  s += "\n   (A crash, a force quit or a power cut all look like this.)";
  return s;
}

std::string panic_note(std::string_view time, std::string_view message, std::string_view location,
                       std::string_view version) {
  // Keep the opening "== " in step with cap_crash_notes. The later lines added here are indented,
  // so they do not look like the start of a note. The closing newline is left to
  // append_crash_note.
  std::string s = "== ";
  s += time;
  s += " Ivlora hit an error\n   ";
  s += message;
  s += "\n   at ";
  s += location;
  s += "\n   Ivlora ";
  s += version;
  s += ", ";
  s += os_text();
  return s;
}

// ---- the file ----

std::string cap_crash_notes(std::string text) {
  if (text.size() <= kCrashNotesCap) return text;
  // A text 100 bytes over the cap is cut at byte 100, or a little later if that falls inside a
  // character. Moving forward only shortens the result, so the cap still holds.
  std::size_t pos = text.size() - kCrashNotesCap;
  while (pos < text.size() && is_cont(static_cast<unsigned char>(text[pos]))) ++pos;
  text.erase(0, pos);
  const std::size_t k = text.find("\n== ");
  // Drops the rest of the note that was cut into; the + 1 removes the newline but keeps "== ". If
  // no later note exists, the tail of the one long note stays.
  if (k != std::string::npos) text.erase(0, k + 1);
  return text;
}

void append_crash_note(const std::filesystem::path& dir, std::string_view note) {
  // The flag is per thread: a nested append gives up its note, while other threads wait their turn
  // at the mutex.
  if (in_append) return;
  in_append = true;
  try {
    std::lock_guard<std::mutex> g(notes_mutex());
    const std::filesystem::path file = dir / kCrashNotesFile;
    std::string text = read_whole_file(file).value_or(std::string());
    if (!db::is_valid_utf8(text)) text.clear();
    text += note;
    text += '\n';
    text = cap_crash_notes(std::move(text));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  } catch (...) {
    // A note that cannot be written is lost; it must never take the
    // program down with it.
  }
  // Reached on success and failure alike, since nothing returns inside the try and the catch takes
  // everything; otherwise this thread could never append again.
  in_append = false;
}

}  // namespace ivlora::crash
