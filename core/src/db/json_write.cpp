/*
 * Appends the JSON text of one scalar or optional to the caller's string, leaving what is already
 * there; commas and keys are up to the caller.
 */
#include "db/json_write.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"

namespace ivlora::json_write {

void put_string(std::string& out, std::string_view s) {
  if (!db::is_valid_utf8(s)) {
    // Rare: the store checks its texts. The library's own replacement.
    out += nlohmann::json(std::string(s))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The library's dump has already written the surrounding quotes.
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The unsigned cast matters here: as a signed char, bytes from 0x80 up would be negative and
    // get escaped instead of copied.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the plain bytes before the escape in one go. For a"b, i is 1: a is appended, then \",
    // run becomes 2, and the append after the loop adds b.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void put_int(std::string& out, int64_t v) {
  // The longest int64_t, -9223372036854775808, takes 20 characters, so to_chars can't run out of
  // room.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void put_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

void put_number(std::string& out, double v) {
  // The library's shortest round-trip form ("0.8", "120.0", "1e+20"); it
  // writes a number that is not finite as null.
  out += nlohmann::json(v).dump();
}

void put_opt_int(std::string& out, const std::optional<int64_t>& v) {
  if (v) {
    put_int(out, *v);
  } else {
    out += "null";
  }
}

void put_opt_string(std::string& out, const std::optional<std::string>& v) {
  if (v) {
    put_string(out, *v);
  } else {
    out += "null";
  }
}

}  // namespace ivlora::json_write
