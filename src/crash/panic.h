// The program's report of a fatal error. A panic prints the standard report
// to standard error ("thread 'NAME' panicked at FILE:LINE:" and the message)
// and ends the process. Once setup has installed the hook and the data
// directory is known, it first appends a note to the crash notes. Uncaught
// exceptions take the same road through the terminate handler the hook
// installs. No signal handler writes notes: a kill leaves the running
// marker behind, which the next start reports.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

namespace ivlora {

[[noreturn]] void panic(std::string_view message,
                        std::source_location loc = std::source_location::current());

namespace crash {

inline constexpr std::size_t kPanicMessageMax = 300;  // code points

// Installs the hook: from now on every panic and every uncaught exception
// writes a crash note (while DATA_DIR is set) before the standard report.
// `version` is the running version the notes name. Installing again only
// replaces the version.
void install_panic_hook(std::string version);
bool panic_hook_installed();

// The message as the note stores it: invalid UTF-8 replaced, cut to its
// first kPanicMessageMax code points.
std::string panic_note_message(std::string_view message);

}  // namespace crash
}  // namespace ivlora
