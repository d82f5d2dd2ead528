// Whole-file reads of the program's own small files in the data directory
// (the running marker, the crash notes, the usage state), and the private
// writer of files the user keeps (backups).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ivlora {

// The file's bytes; none when it is missing or cannot be read to its end.
std::optional<std::string> read_whole_file(const std::filesystem::path& p);

using ByteSink = std::function<Status(std::string_view)>;

// Writes `target` from what `produce` hands to its sink. The bytes go to a
// new file beside it that only the owner can read or write (mode 0600 from
// its creation on), are synced, and then the file is renamed over `target`:
// no one else ever sees the content, and an interrupted or failed write
// leaves no half-written file under the final name (the temporary one is
// removed). Failures are the operating system's text, or produce's own.
Status write_private_file(const std::filesystem::path& target,
                          const std::function<Status(const ByteSink&)>& produce);

}  // namespace ivlora
