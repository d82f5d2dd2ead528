// Reading the JSON text of a page's command message in the program, without
// the extra whole copies a large message (a backup's text) would otherwise
// cost: the text is taken from the script value a piece at a time, and each
// string is moved out of the parser rather than copied.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ivlora::shell::gtk {

// The value of the JSON text read from `in`; a discarded value when the text
// is not one well-formed JSON value.
nlohmann::json parse_json_moving(std::istream& in);

// As parse_json_moving, for the text of the script string `str`, read as
// UTF-8 in pieces of at most `piece_units` UTF-16 units (a pair of
// surrogates is never split). `bytes_read`, when given, receives the UTF-8
// size of the whole text.
nlohmann::json parse_script_string(JSCValue* str, std::size_t piece_units = std::size_t{1} << 20,
                                   std::size_t* bytes_read = nullptr);

// The UTF-8 text of the script string `str`, read in pieces as above.
std::string script_string_text(JSCValue* str, std::size_t piece_units = std::size_t{1} << 20);

// Long string arguments (a backup's text) arrive ahead of their command, in
// parts of one window's page: the text so far under each part id.
using PendingTexts = std::map<int64_t, std::string>;

// When `msg` is a part, [id, offset, text], appends its text to pending[id]
// (the part at offset 0 starts it afresh) and returns true; false for any
// other message.
bool take_text_part(JSCValue* msg, PendingTexts& pending,
                    std::size_t piece_units = std::size_t{1} << 20);

// A page's command message: its JSON text, or an array of that text
// followed by [key, part id] pairs, each making the pending text of that id
// (taken out of `pending`) the argument `key`. A discarded value when the
// message is malformed or names an unknown part. `bytes_read`, when given,
// receives the UTF-8 size of all its text.
nlohmann::json read_command_message(JSCValue* msg, PendingTexts& pending,
                                    std::size_t piece_units = std::size_t{1} << 20,
                                    std::size_t* bytes_read = nullptr);

// A reply's JSON text as the script value handed to the page: one string,
// or an array of the pieces of at most `piece_bytes` bytes it is cut into
// (never inside a UTF-8 sequence), which the page joins before parsing.
JSCValue* reply_value(JSCContext* ctx, std::string_view text, std::size_t piece_bytes);

}  // namespace ivlora::shell::gtk
