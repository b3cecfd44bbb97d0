/*
 * Converts between UTF-8 bytes and code points, so that callers can count and trim by character
 * instead of by byte. Decoding has no failure result: malformed input turns into U+FFFD, and every
 * pass of its loop consumes at least one byte. Encoding does no checks of its own, so it gives
 * valid UTF-8 for what decodeUtf8 returns but not for an arbitrary number.
 */
#include "text.h"

namespace vl {

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 are left to the last branch, because as lead bytes they could only begin
      // overlong forms.
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= static_cast<size_t>(extra) && i + k < text.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The min test catches the remaining overlong forms: E0 80 80 gives cp 0, below 0x800. F4 90
    // 80 80 gives 0x110000 and fails the upper limit.
    if (k != static_cast<size_t>(extra) + 1 || cp < min || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      // The lead byte and the continuation bytes read so far become one
      // replacement character; decoding resumes at the byte that broke it.
      out += U'\uFFFD';
      // For E2 82 41, k is 2 here, so the 41 is decoded next as 'A'.
      i += k;
      continue;
    }
    out += cp;
    i += k;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) appendUtf8(out, cp);
  return out;
}

bool isUnicodeSpace(char32_t cp) {
  switch (cp) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      return cp >= U'\u2000' && cp <= U'\u200A';
  }
}

// The result points into the caller's storage, which must outlive it.
std::u32string_view trimSpace(std::u32string_view text) {
  while (!text.empty() && isUnicodeSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isUnicodeSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace vl
