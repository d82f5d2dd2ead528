// Reading a page's command messages in the program without the extra whole
// copies a large one (a backup's text) would otherwise cost, and handing
// replies to the page in the form the script engine takes fastest.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ivlora::shell::gtk {

// The value of the JSON text, as the library's parser reads it, but with
// every string moved out of the parser rather than copied; a discarded
// value when the text is not one well-formed JSON value.
nlohmann::json parse_json_moving(std::string_view text);

// As parse_json_moving, for the text of the script string `str`.
// `bytes_read`, when given, receives the text's UTF-8 size.
nlohmann::json parse_script_string(JSCValue* str, std::size_t* bytes_read = nullptr);

// Long string arguments (a backup's text) arrive ahead of their command, in
// parts of one window's page: the text so far under each part id.
using PendingTexts = std::map<int64_t, std::string>;

// When `msg` is a part, [id, offset, text], appends its text to pending[id]
// (the part at offset 0 starts it afresh) and returns true; false for any
// other message.
bool take_text_part(JSCValue* msg, PendingTexts& pending);

// A page's command message: its JSON text, or an array of that text
// followed by [key, part id] pairs, each making the pending text of that id
// (taken out of `pending`) the argument `key`. A discarded value when the
// message is malformed or names an unknown part. `bytes_read`, when given,
// receives the UTF-8 size of all its text.
nlohmann::json read_command_message(JSCValue* msg, PendingTexts& pending,
                                    std::size_t* bytes_read = nullptr);

// A reply's JSON text as the script value handed to the page: one string,
// or an array of the pieces of at most `piece_bytes` bytes it is cut into
// (never inside a UTF-8 sequence), which the page joins before parsing.
JSCValue* reply_value(JSCContext* ctx, std::string_view text, std::size_t piece_bytes);

}  // namespace ivlora::shell::gtk
