// Whole-file reads of the program's own small files in the data directory
// (the running marker, the crash notes, the usage state).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ivlora {

// The file's bytes; none when it is missing or cannot be read to its end.
std::optional<std::string> read_whole_file(const std::filesystem::path& p);

}  // namespace ivlora
