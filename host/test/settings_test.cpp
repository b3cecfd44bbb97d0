/*
 * Checks how a guest's name and choice of hypnotist are cleaned, turned into JSON, loaded and
 * saved. The same cleaning applies on the way in and on the way out of the store, so the load and
 * save cases reuse inputs whose rules the first table settles. FakePlatform takes the place of the
 * system: a test fills stored, reads what was saved from written, and makes saving fail through
 * writeResult.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace vl {
namespace {

TEST(Clean, TrimsUnicodeSpaceCutsAt13CodePointsAndKeepsOnlyTheTwoWords) {
  struct Case {
    std::string name, hypnotist;
    std::string wantName, wantHypnotist;
  };
  // Trimming comes first, then the cut, then another trim at the end: "ABCDEFGHIJKL M" has 14
  // characters, its first 13 end in a space, and 12 remain. The hypnotist must match exactly,
  // without trimming or folding of case. The explicit length 4 keeps the zero byte after "man",
  // which a comparison of C strings would overlook.
  const Case cases[] = {
      {"", "", "", "auto"},
      {"  Ole  ", "man", "Ole", "man"},
      {"\t\n\v\f\r Ole", "woman", "Ole", "woman"},
      {"\u00A0\u2003Ole\u3000\u2028\u0085", "auto", "Ole", "auto"},
      {"Ole  Bole", "auto", "Ole  Bole", "auto"},  // inner space stays
      {"\u200BOle", "auto", "\u200BOle", "auto"},  // zero-width space is not white space
      {"     ", "auto", "", "auto"},               // only spaces: empty
      {"ABCDEFGHIJKLMNOPQRST", "auto", "ABCDEFGHIJKLM", "auto"},  // 20 → 13
      {"ÆØÅæøåÆØÅæøåÆØÅ", "auto", "ÆØÅæøåÆØÅæøåÆ", "auto"},       // code points, not bytes
      // 13 characters outside the BMP stay whole; a 14th is cut off.
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀", "", "😀😀😀😀😀😀😀😀😀😀😀😀😀", "auto"},
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀🙂", "", "😀😀😀😀😀😀😀😀😀😀😀😀😀", "auto"},
      {"  ABCDEFGHIJKLM  ", "", "ABCDEFGHIJKLM", "auto"},  // trimmed before counting
      {"ABCDEFGHIJKL M", "", "ABCDEFGHIJKL", "auto"},      // a cut ending on a space is trimmed
      {"ABCDEFGHIJK M", "", "ABCDEFGHIJK M", "auto"},      // 13 with an inner space: whole
      {"x", "Man", "x", "auto"},
      {"x", " man", "x", "auto"},
      {"x", "man ", "x", "auto"},
      {"x", "Woman", "x", "auto"},
      {"x", "WOMAN", "x", "auto"},
      {"x", "kvinde", "x", "auto"},
      {"x", std::string("man\0", 4), "x", "auto"},
      // Broken UTF-8 becomes U+FFFD, never invalid text.
      {"Ole\xFF", "auto", "Ole\uFFFD", "auto"},
      {"\xC3", "auto", "\uFFFD", "auto"},
      {"\xED\xA0\x80", "auto", "\uFFFD", "auto"},  // an encoded surrogate
  };
  for (const auto& c : cases) {
    const Settings got = clean(c.name, c.hypnotist);
    EXPECT_EQ(got.name, c.wantName) << "'" << c.name << "' '" << c.hypnotist << "'";
    EXPECT_EQ(got.hypnotist, c.wantHypnotist) << "'" << c.name << "' '" << c.hypnotist << "'";
  }
}

TEST(Json, EscapesWhatCouldEndAScriptAndKeepsOtherTextAsItIs) {
  struct Case {
    Settings s;
    std::string want;
  };
  const Case cases[] = {
      {{"", "auto"}, R"({"name":"","hypnotist":"auto"})"},
      {{"Ole", "man"}, R"({"name":"Ole","hypnotist":"man"})"},
      {{"</script>", "auto"}, R"({"name":"\u003c/script\u003e","hypnotist":"auto"})"},
      {{"A&B", "auto"}, R"({"name":"A\u0026B","hypnotist":"auto"})"},
      {{"a\"b\\c", "auto"}, R"({"name":"a\"b\\c","hypnotist":"auto"})"},
      {{"a\u2028b\u2029c", "auto"}, R"({"name":"a\u2028b\u2029c","hypnotist":"auto"})"},
      {{"a\nb\tc\x01", "auto"}, R"({"name":"a\nb\tc\u0001","hypnotist":"auto"})"},
      {{"KÆRE GÆST 😀", "woman"}, "{\"name\":\"KÆRE GÆST 😀\",\"hypnotist\":\"woman\"}"},
      {{"bad\xFF", "auto"}, "{\"name\":\"bad\uFFFD\",\"hypnotist\":\"auto\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(toJson(c.s), c.want) << c.s.name;
}

TEST(Settings, LoadCleansWhatIsStoredAndFallsBackToTheDefaults) {
  struct Case {
    StoredSettings stored;
    Settings want;
  };
  // Each stored value may be missing on its own, and the other one is still used. The last case
  // shows that values are cleaned on loading even if something else wrote them.
  const Case cases[] = {
      {{}, {"", "auto"}},
      {{"  Ole  ", std::nullopt}, {"Ole", "auto"}},
      {{std::nullopt, "woman"}, {"", "woman"}},
      {{"ABCDEFGHIJKLMNOPQRST", "Man"}, {"ABCDEFGHIJKLM", "auto"}},
  };
  for (const auto& c : cases) {
    test::FakePlatform p;
    p.stored = c.stored;
    EXPECT_EQ(loadSettings(p), c.want) << c.stored.name.value_or("(none)");
  }
}

TEST(Settings, SaveStoresCleanValuesOrReturnsTheStoresError) {
  test::FakePlatform p;
  EXPECT_TRUE(saveSettings(p, "   ", "Woman"));
  EXPECT_TRUE(saveSettings(p, " Ole ", "man"));
  using Pair = std::pair<std::string, std::string>;
  // The store receives cleaned values, in the order of the calls. A name of nothing but spaces is
  // written as an empty string, not left out.
  EXPECT_EQ(p.written, (std::vector<Pair>{{"", "auto"}, {"Ole", "man"}}));

  p.writeResult = Status::failure("read-only");
  const Status s = saveSettings(p, "Bo", "woman");
  EXPECT_FALSE(s);
  EXPECT_EQ(s.error(), "read-only");
  // The values come from the last save that succeeded, so the failed one left no half-written pair
  // such as "Bo" with "man".
  EXPECT_EQ(loadSettings(p), (Settings{"Ole", "man"}));  // nothing changed
}

}  // namespace
}  // namespace vl
