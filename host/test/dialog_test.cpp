// Settings mode with a stand-in web view: the document, the two bound
// functions and what they do to the store.
#include <gtest/gtest.h>

#include "args.h"
#include "fake_platform.h"
#include "settings.h"

namespace vl {
namespace {

using Args = std::vector<std::string>;

// The fake's run returns at once, as if the window had been closed. The checks can still read
// everything afterwards because the log belongs to the platform and outlives the view.
TEST(Dialog, OpensAFixedWindowShowingTheStoredOptions) {
  test::FakePlatform p;
  p.stored = {"Ole <b>", "woman"};
  p.cache = "/cache";
  EXPECT_EQ(dispatch(p, {}), 0);
  // Never the saver's folder: the two web views' browser processes differ
  // in their options and may not share one.
  EXPECT_EQ(p.view.options.userDataFolder, std::filesystem::path("/cache/VerodLunara/Settings"));
  EXPECT_EQ(p.view.options.title, "Verod Lunara \u2013 indstillinger");
  EXPECT_EQ(p.view.options.width, 400);
  EXPECT_EQ(p.view.options.height, 330);
  EXPECT_FALSE(p.view.options.coversScreen);
  ASSERT_EQ(p.view.sizes.size(), 1u);
  // The size is given twice, in the options at creation and again through setSize, where the Fixed
  // hint is passed along.
  EXPECT_EQ(p.view.sizes[0], std::make_tuple(400, 330, SizeHint::Fixed));
  EXPECT_EQ(p.view.bound.count("luSave"), 1u);
  EXPECT_EQ(p.view.bound.count("luClose"), 1u);
  ASSERT_EQ(p.view.contents.size(), 1u);
  const std::string& doc = p.view.contents[0];
  EXPECT_NE(doc.find(R"(var s={"name":"Ole \u003cb\u003e","hypnotist":"woman"};)"),
            std::string::npos);
  EXPECT_EQ(doc.find("<b>"), std::string::npos);  // the name cannot add markup
  EXPECT_EQ(doc.find("__S__"), std::string::npos);
  for (const char* text :
       {"<html lang=\"da\">", "charset=\"utf-8\"", "VEROD LUNARA",
        "Dit navn på plakaten (højst 13 tegn)", "maxlength=\"13\"", "placeholder=\"KÆRE GÆST\"",
        "Hypnotisør", "<option value=\"auto\">Skift automatisk</option>",
        "<option value=\"man\">Mand</option>", "<option value=\"woman\">Kvinde</option>",
        ">Annuller<", ">Gem<"}) {
    EXPECT_NE(doc.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(p.view.runs, 1);
  EXPECT_TRUE(p.written.empty());
}

TEST(Dialog, NothingStoredShowsTheDefaults) {
  test::FakePlatform p;
  EXPECT_EQ(dispatch(p, {"/c"}), 0);
  ASSERT_EQ(p.view.contents.size(), 1u);
  EXPECT_NE(p.view.contents[0].find(R"(var s={"name":"","hypnotist":"auto"};)"), std::string::npos);
}

// The name is trimmed and the choice must match exactly, so "Woman" with a capital becomes "auto".
// Missing arguments count as an empty name and "auto". A failed write goes back to the page as the
// error, and the window stays open so that the user can try again.
TEST(Dialog, SaveStoresCleanValuesAndClosesCloseOnlyCloses) {
  struct Case {
    const char* what;
    const char* fn;
    Args args;
    Status store;
    std::vector<std::pair<std::string, std::string>> written;
    int terminated;
    bool ok;
  };
  const Case cases[] = {
      {"save", "luSave", {"  Ole  ", "man"}, {}, {{"Ole", "man"}}, 1, true},
      {"save, odd choice", "luSave", {"Ole", "Woman"}, {}, {{"Ole", "auto"}}, 1, true},
      {"save, missing arguments", "luSave", {}, {}, {{"", "auto"}}, 1, true},
      {"save fails: stays open", "luSave", {"Ole", "man"}, Status::failure("denied"), {}, 0, false},
      {"close", "luClose", {}, {}, {}, 1, true},
  };
  for (const auto& c : cases) {
    test::FakePlatform p;
    p.writeResult = c.store;
    Status result;
    // Calls the bound function from inside the view's loop, while everything dispatch set up for
    // it is still alive. The result goes to an outer variable because onRun returns nothing.
    p.onRun = [&] { result = p.view.bound.at(c.fn)(c.args); };
    EXPECT_EQ(dispatch(p, {}), 0) << c.what;
    EXPECT_EQ(result.ok(), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(result.error(), "denied") << c.what;
    }
    // The fake records a write only when writeResult is a success, so the failing row expects an
    // empty list.
    EXPECT_EQ(p.written, c.written) << c.what;
    EXPECT_EQ(p.view.terminated, c.terminated) << c.what;
  }
}

// The runtime is reported as present, so the single message comes from the view's creation and not
// from the runtime check.
TEST(Dialog, AViewThatCannotBeCreatedEndsWith1) {
  test::FakePlatform p;
  p.viewFails = true;
  EXPECT_EQ(dispatch(p, {}), 1);
  ASSERT_EQ(p.messages.size(), 1u);
  // The component by its platform's name; no Windows name elsewhere.
#ifdef _WIN32
  EXPECT_EQ(p.messages[0].text, "Verod Lunara kunne ikke starte WebView2.");
#else
  EXPECT_EQ(p.messages[0].text, "Verod Lunara kunne ikke starte WebKitGTK.");
#endif
}

}  // namespace
}  // namespace vl
