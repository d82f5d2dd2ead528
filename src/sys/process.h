// Runs an outside program from an argument vector, never through a shell:
// the program is looked up on PATH, its standard input is empty, its
// standard error is thrown away and its standard output is collected (or
// thrown away too, for programs that hand off to a long-lived child that
// would otherwise keep the pipe open).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ivlora {

struct ProcessOutput {
  // The exit status; none when the program was ended by a signal.
  std::optional<int> exit_code;
  // Raw bytes of standard output (empty when it was discarded).
  std::string out;
};

enum class StdoutMode { Capture, Discard };

// argv[0] is the program name, looked up on PATH. Fails only when the
// program could not be started at all (not found, not executable, no pipe);
// a program that ran and failed comes back with its exit status.
Result<ProcessOutput> run_process(const std::vector<std::string>& argv,
                                  StdoutMode mode = StdoutMode::Capture);

// Starts the program from an argument vector (looked up on PATH, never a
// shell) and returns at once, without waiting for it; its output is thrown
// away. Fails only when it could not be started at all.
Status start_process(const std::vector<std::string>& argv);

// Remembers the environment as it is now, before the program adjusts its own
// for the web processes it starts (allocator, script engine); the programs
// started above get this one, so that a browser opened for a link runs as
// the user's own would. Call once at the start, before any thread.
void keep_start_environment();

// `bytes` as UTF-8, each maximal ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace ivlora
