/*
 * Cuts a web message front to back into length-prefixed fields, rejecting it whole at the first
 * malformed one.
 */
#include "bound_call.h"

#include "constants.h"

namespace vl {

std::optional<BoundCall> parseBoundCall(std::u16string_view message) {
  std::vector<std::u16string> fields;
  while (!message.empty()) {
    const size_t colon = message.find(u':');
    if (colon == 0 || colon == std::u16string_view::npos || colon > kMaxBoundCallLengthDigits)
      return std::nullopt;
    size_t length = 0;
    for (char16_t c : message.substr(0, colon)) {
      if (c < u'0' || c > u'9') return std::nullopt;
      length = length * 10 + static_cast<size_t>(c - u'0');
    }
    message.remove_prefix(colon + 1);
    if (length > message.size()) return std::nullopt;
    // Text is taken by count, so it may itself hold colons or digits: "1:74:a:b1" gives "7", then
    // "a:b1"[4 units].
    fields.emplace_back(message.substr(0, length));
    message.remove_prefix(length);
  }
  if (fields.size() < 2) return std::nullopt;
  BoundCall call{fields[0], fields[1], {}};
  // Exactly two fields make a call with no arguments.
  call.args.assign(fields.begin() + 2, fields.end());
  return call;
}

}  // namespace vl
