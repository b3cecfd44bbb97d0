// The bound-call message: what the page's script sends, and what is refused.
#include <gtest/gtest.h>

#include "bound_call.h"

namespace vl {
namespace {

std::string show(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

TEST(BoundCall, ReadsLengthPrefixedFieldsAndRefusesAnythingElse) {
  using Args = std::vector<std::u16string>;
  const struct {
    std::u16string message;
    std::optional<BoundCall> want;
  } cases[] = {
      {u"1:76:luSave3:Ole3:man", BoundCall{u"7", u"luSave", Args{u"Ole", u"man"}}},
      {u"1:77:luClose", BoundCall{u"7", u"luClose", {}}},
      {u"1:76:luSave0:4:auto", BoundCall{u"7", u"luSave", Args{u"", u"auto"}}},
      // A colon inside a field is text; only the length decides.
      {u"1:76:luSave5:a:b:c", BoundCall{u"7", u"luSave", Args{u"a:b:c"}}},
      // Lengths count UTF-16 units: a character beyond the BMP is two.
      {u"1:76:luSave3:\U0001F600!", BoundCall{u"7", u"luSave", Args{u"\U0001F600!"}}},
      {u"2:126:luSave10:</script>\"", BoundCall{u"12", u"luSave", Args{u"</script>\""}}},
      {u"1:7", std::nullopt},                 // no name
      {u"1:76:luSave9:short", std::nullopt},  // a length beyond the end
      {u"x:76:luSave", std::nullopt},         // not a number
      {u":7", std::nullopt},                  // no length
      {u"1:76:luSave3", std::nullopt},        // a length without its colon
      {u"99999999999:7", std::nullopt},       // too many digits
      {u"1:76:luSave-1:x", std::nullopt},     // a sign is no digit
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseBoundCall(c.message), c.want) << show(c.message);
}

}  // namespace
}  // namespace vl
