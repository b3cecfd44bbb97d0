#pragma once
// A call of a function the host binds into a page, as the page's script sends
// it in one web message: "<length>:<text>" fields, lengths in UTF-16 units
// (as JavaScript counts a string's length): the call's id, the function's
// name, then each argument.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The page side of every bound function passes each argument through this
// script function before it leaves the page: its String() form made whole,
// a lone surrogate as U+FFFD and a NUL dropped. Neither web view hands the
// host such a string intact: WebKitGTK cuts it at the first lone surrogate
// or NUL (a name typed as "\uD800ab" arrived empty), and WebView2 gives the
// host a NUL-terminated string, so a NUL cut the call short of its lengths.
// Both platforms use this one text, so a name is stored alike on each.
inline constexpr const char* kWholeArgumentScript =
    "function(v){return String(v).replace(/\\0/g,'')"
    ".replace(/[\\uD800-\\uDBFF](?![\\uDC00-\\uDFFF])|(?<![\\uD800-\\uDBFF])"
    "[\\uDC00-\\uDFFF]/g,'\\uFFFD');}";

struct BoundCall {
  std::u16string id;
  std::u16string name;
  std::vector<std::u16string> args;
  friend bool operator==(const BoundCall&, const BoundCall&) = default;
};

// nullopt when the message is not of that shape: a length that is missing,
// not decimal, longer than kMaxBoundCallLengthDigits digits or beyond the
// message's end, or fewer than the two fields id and name.
std::optional<BoundCall> parseBoundCall(std::u16string_view message);

}  // namespace vl
