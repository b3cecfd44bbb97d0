#pragma once
// UTF-8 helpers for the few places that count or trim characters.
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The code points of text; every invalid or truncated sequence (overlong
// forms, surrogates, values above U+10FFFF, stray continuation bytes) gives
// one U+FFFD.
std::u32string decodeUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t cp);
std::string encodeUtf8(std::u32string_view text);

// Unicode white space: the ASCII spaces, U+0085, U+00A0 and the space
// separators and line/paragraph separators.
bool isUnicodeSpace(char32_t cp);
std::u32string_view trimSpace(std::u32string_view text);

}  // namespace vl
