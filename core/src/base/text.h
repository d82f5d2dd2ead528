// Unicode helpers for user texts: titles, descriptions and names are trimmed
// of Unicode white space and measured in code points, never in bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ivlora {

// The Unicode White_Space property: U+0009..000D, 0020, 0085, 00A0, 1680,
// 2000..200A, 2028, 2029, 202F, 205F, 3000. Not U+200B or U+FEFF, which
// look blank but are format characters.
bool is_unicode_white_space(char32_t c);

// The text without Unicode white space at either end. Bytes that are not
// valid UTF-8 count as ordinary characters and stop the trim.
std::string_view trim_unicode(std::string_view s);

// Number of code points (an invalid byte counts as one).
size_t utf8_length(std::string_view s);

// The first n code points of s; never cuts a sequence in half.
std::string utf8_prefix(std::string_view s, size_t n);

// How a message quotes what it was given: the text itself up to
// kExcerptLength code points, else its first kExcerptLength followed by "…",
// so that a bad value of megabytes makes no message of megabytes.
inline constexpr size_t kExcerptLength = 40;
std::string excerpt(std::string_view s);

}  // namespace ivlora
