// Reading the JSON text of a page's command message in the program, without
// the extra whole copies a large message (a backup's text) would otherwise
// cost: the text is taken from the script value a piece at a time, and each
// string is moved out of the parser rather than copied.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <istream>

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

}  // namespace ivlora::shell::gtk
