// Random input for every parser of the core: nothing crashes, and each
// result keeps the promises its consumers rely on.
#include <gtest/gtest.h>

#include <random>

#include "args.h"
#include "rules.h"
#include "settings.h"
#include "text.h"

namespace vl {
namespace {

// Each test runs this many rounds from its own fixed seed, so a failing input comes up again on
// the next run with the same standard library.
constexpr int kRounds = 20000;

// Short strings biased towards the bytes that matter: separators, digits,
// white space, markup, and pieces of multi-byte sequences.
std::string randomText(std::mt19937& rng) {
  // Some pieces are broken on purpose: C3 and A6 form a character only when adjacent, ED A0 80
  // encodes a surrogate, and the long number is 2^64, one more than 64 unsigned bits hold.
  static const std::string kPieces[] = {"/",
                                        "-",
                                        ":",
                                        " ",
                                        "\t",
                                        "0",
                                        "9",
                                        "s",
                                        "P",
                                        "<",
                                        ">",
                                        "&",
                                        "\"",
                                        "\\",
                                        "\n",
                                        "\xC3",
                                        "\xA6",
                                        "\xE2\x80\xA8",
                                        "\xF0\x9F\x98\x80",
                                        "\xED\xA0\x80",
                                        "\xFF",
                                        "\u3000",
                                        "man",
                                        "woman",
                                        "\x00",
                                        "18446744073709551616"};
  // Counts pieces, not bytes: 24 pieces of the 20-digit number give 480 bytes.
  std::uniform_int_distribution<int> len(0, 24);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s;
  for (int n = len(rng); n > 0; --n) {
    if (rng() % 4 == 0) {
      s += static_cast<char>(byte(rng));
    } else {
      s += kPieces[piece(rng)];
    }
  }
  return s;
}

// Works only if decoding does not keep malformed bytes in a form that encoding restores; a lone FF
// byte must come back as something else.
bool validUtf8(const std::string& s) { return encodeUtf8(decodeUtf8(s)) == s; }

TEST(Hostile, CleanAlwaysGivesValidShortTrimmedTextAndAKnownChoice) {
  std::mt19937 rng(1);
  for (int i = 0; i < kRounds; ++i) {
    const std::string name = randomText(rng);
    const std::string hyp = randomText(rng);
    const Settings s = clean(name, hyp);
    ASSERT_TRUE(validUtf8(s.name)) << name;
    const std::u32string cps = decodeUtf8(s.name);
    // The limit is in code points, so 13 four-byte characters, 52 bytes, still pass.
    ASSERT_LE(cps.size(), 13u) << name;
    ASSERT_TRUE(cps.empty() || (!isUnicodeSpace(cps.front()) && !isUnicodeSpace(cps.back())))
        << name;
    ASSERT_TRUE(s.hypnotist == "auto" || s.hypnotist == "man" || s.hypnotist == "woman");
    // Cutting to length can leave a space at the new end; unless that is trimmed too, a second
    // pass would shorten the name again.
    ASSERT_EQ(clean(s.name, s.hypnotist), s) << "cleaning twice changes nothing: " << name;
  }
}

TEST(Hostile, TheJsonFormNeverCarriesWhatCouldEndAScript) {
  std::mt19937 rng(2);
  for (int i = 0; i < kRounds; ++i) {
    const std::string name = randomText(rng);
    // The texts go in raw, without clean() first, so toJson must cope with malformed input by
    // itself.
    const std::string json = toJson({name, randomText(rng)});
    ASSERT_TRUE(validUtf8(json)) << name;
    ASSERT_TRUE(json.starts_with("{\"name\":\"")) << json;
    // Looks at the serialized text, not the parsed value: these characters may appear only as
    // escapes.
    for (char32_t cp : decodeUtf8(json)) {
      ASSERT_FALSE(cp == U'<' || cp == U'>' || cp == U'&' || cp == U'\u2028' || cp == U'\u2029' ||
                   cp < 0x20)
          << json;
    }
  }
}

TEST(Hostile, CommandLinesNeverCrashTheParsers) {
  std::mt19937 rng(3);
  for (int i = 0; i < kRounds; ++i) {
    std::vector<std::string> args(rng() % 6);
    for (auto& a : args) a = randomText(rng);
    const ParsedArgs p = parseArgs(args);
    // Guards args[0], and size() - 1 below, which would wrap round for an empty list.
    if (!args.empty()) {
      (void)previewParent(args[0], p.modeArgs);
      ASSERT_EQ(p.modeArgs.empty() || p.modeArgs.size() == args.size() - 1, true);
    }
    const auto r = explicitRect(args);
    // The count alone decides: four arguments give a rectangle even when they are not numbers.
    ASSERT_EQ(r.has_value(), args.size() == 4);
  }
}

}  // namespace
}  // namespace vl
