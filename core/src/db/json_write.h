// Pieces of compact JSON text appended straight to a reply, for replies too
// large to build as a document first. The output is byte for byte what the
// JSON library's compact dump writes (non-ASCII kept, invalid UTF-8
// replaced by U+FFFD).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ivlora::json_write {

void put_string(std::string& out, std::string_view s);
void put_int(std::string& out, int64_t v);
void put_opt_int(std::string& out, const std::optional<int64_t>& v);
void put_opt_string(std::string& out, const std::optional<std::string>& v);

}  // namespace ivlora::json_write
