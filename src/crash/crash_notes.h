// Crash notes: a small, human-readable record of runs that ended badly, kept
// in "crash-notes.txt" in the data directory so a user can show it when
// asking for help. Two kinds of note go in: one written at start when the
// previous run left its "running.marker" behind, and one written when the
// program panics. The file never grows past kCrashNotesCap bytes; the oldest
// notes are dropped whole from its front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ivlora::crash {

inline constexpr const char* kCrashNotesFile = "crash-notes.txt";
inline constexpr const char* kRunningMarkerFile = "running.marker";
inline constexpr std::size_t kCrashNotesCap = 32768;

// ---- DATA_DIR ----
//
// A process-wide copy of the data directory's path for the code that has no
// AppState at hand: the panic hook and the exit handling. Only the first
// store counts; before it, both skip their file work.
void set_data_dir(const std::filesystem::path& dir);
std::optional<std::filesystem::path> data_dir();
// Tests run several start-ups in one process; production never calls this.
void reset_data_dir_for_testing();

// ---- texts ----

// Local time (the system time zone), "%Y-%m-%d %H:%M:%S".
std::string local_timestamp();
std::string local_timestamp(int64_t unix_seconds);

// "Linux " + the processor architecture this build is for.
std::string os_text();

// The marker's content: "Ivlora <version>, started <time>".
std::string running_marker_text(std::string_view version, std::string_view time);

// `last_run` is the old marker's text, already trimmed.
std::string unclean_exit_note(std::string_view time, std::string_view last_run,
                              std::string_view version);

// `message` is used as given; the panic hook cuts and cleans it first.
std::string panic_note(std::string_view time, std::string_view message, std::string_view location,
                       std::string_view version);

// ---- the file ----

// Appends `note` and "\n" to the notes file in `dir`, then cuts the front so
// the file stays within the cap and begins with a note's "== " when it can.
// A missing, unreadable or non-UTF-8 file starts empty. Every failure is
// ignored. Appends from several threads are serialised.
void append_crash_note(const std::filesystem::path& dir, std::string_view note);

// The capping step alone, on text that already holds the new note.
std::string cap_crash_notes(std::string text);

}  // namespace ivlora::crash
