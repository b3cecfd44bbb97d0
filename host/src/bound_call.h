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
