/*
 * Walks UTF-8 text one code point at a time. Trimming, counting and cutting share one decoder, so
 * they agree on what a character is, in broken text as well. The decoder uses up at least one byte
 * for whatever it meets, which is what makes the loops end; its position must lie inside the text,
 * and each caller checks that first.
 */
#include "base/text.h"

namespace ivlora {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the code point starting at s[i]; len is set to the bytes used. An
// invalid sequence yields one byte and a value that is no white space.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t need = 0;
  char32_t cp = 0;
  if (b < 0x80) {
    len = 1;
    return b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    // C0 and C1 are left out above because they could only begin overlong forms of ASCII.
    need = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    cp = b & 0x07;
  } else {
    len = 1;
    return 0xFFFD;
  }
  if (i + need > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  for (size_t k = 1; k < need; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (!is_continuation(c)) {
      len = 1;
      return 0xFFFD;
    }
    // Each further byte adds six bits: E2 80 A6 goes 0x2, 0x80, 0x2026.
    cp = (cp << 6) | (c & 0x3F);
  }
  len = need;
  return cp;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t len = 0;
    if (!is_unicode_white_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last sequence (at most 4 bytes).
    size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(s[start]))) {
      --start;
    }
    size_t len = 0;
    const char32_t cp = decode_at(s, start, len);
    // The sequence must reach exactly to `end`. In "a", space, 0x80 the step back lands on the
    // space, which stops one byte short, so the trim ends there.
    if (start + len != end || !is_unicode_white_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    decode_at(s, i, len);
    i += len;
    ++n;
  }
  return n;
}

std::string utf8_prefix(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    size_t len = 0;
    decode_at(s, i, len);
    i += len;
  }
  return std::string(s.substr(0, i));
}

std::string excerpt(std::string_view s) {
  std::string head = utf8_prefix(s, kExcerptLength);
  // The prefix is shorter in bytes only when something was cut, so the text needs no counting.
  if (head.size() < s.size()) head += "…";
  return head;
}

}  // namespace ivlora
