/*
 * Checks how the show's path is chosen, how small pieces of page text are read, and how
 * CanvasPainter brings an RGBA image onto a scaled surface. The painter tests share one course:
 * place sets offset and scale, put hands over an image and draws what differs from the picture
 * held, and take returns the device rectangles changed since the take before. After a new
 * placement or zoom the tests call repaint, which draws the whole surface from the held picture.
 * Screen plays the device, and the tests read its pixels back.
 */
#include "runner_rules.h"

#include "constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vl {
namespace {

TEST(Runner, ThePathFollowsTheVariableAndTheOnlineCopy) {
  // The default comes from a build constant, so the table holds whichever way kRunnerByDefault is
  // set.
  const ShowPath byDefault = kRunnerByDefault ? ShowPath::Runner : ShowPath::WebView;
  // An exact "webview" or "runner" decides by itself; "runner" wins even over an online address.
  // With no address, the empty, upper-case and unknown words give the default, just as an unset
  // variable does. An unset variable with an address gives WebView, even where the runner is the
  // default.
  struct Case {
    std::optional<std::string_view> variable;
    std::string_view online;
    ShowPath want;
  } cases[] = {
      {std::nullopt, "", byDefault},
      {"webview", "", ShowPath::WebView},
      {"runner", "", ShowPath::Runner},
      {"runner", "https://example.org/verod/", ShowPath::Runner},
      {std::nullopt, "https://example.org/verod/", ShowPath::WebView},
      {"", "", byDefault},
      {"WEBVIEW", "", byDefault},
      {"nonsense", "", byDefault},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseShowPath(c.variable, c.online), c.want)
        << (c.variable ? std::string(*c.variable) : "(unset)") << " " << c.online;
}

TEST(Runner, TheDocumentsScriptsInTheirOrder) {
  // A leading "./" or "/" is dropped from the path, and tag case and quoting style make no
  // difference. Inline scripts, an empty src, a longer tag name such as "scripts", commented-out
  // tags and a tag cut off before its end yield nothing.
  struct Case {
    std::string html;
    std::vector<std::string> want;
  } cases[] = {
      {R"(<script src="js/a.js"></script><p>x</p><script src="js/b.js"></script>)",
       {"js/a.js", "js/b.js"}},
      {R"(<SCRIPT SRC='./js/a.js'></SCRIPT><script type="x" src=/js/b.js></script>)",
       {"js/a.js", "js/b.js"}},
      {R"(<script>inline()</script><scripts src="no.js"><script src=""></script>)", {}},
      {R"(<!-- <script src="old.js"></script> --><script src="new.js"></script>)", {"new.js"}},
      {R"(<script src="cut.js)", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(documentScripts(c.html), c.want) << c.html;
}

TEST(Runner, TheEmbeddedPageNamesItsSixteenScripts) {
  std::ifstream in(std::string(VL_TEST_WEB_DIR) + "/index.html");
  std::stringstream html;
  html << in.rdbuf();
  const auto scripts = documentScripts(html.str());
  // Must stop the test on a wrong count, because front() and back() of an empty list are
  // undefined. An index.html that cannot be opened reads as empty text and ends here too.
  ASSERT_EQ(scripts.size(), 16u);
  EXPECT_EQ(scripts.front(), "js/pal.js");
  EXPECT_EQ(scripts.back(), "js/main.js");
}

TEST(Runner, QueriesAndStyleLengths) {
  EXPECT_EQ(queryOf("embedded:index.html"), "");
  // The question mark stays in the result, and the fragment from "#" on is cut off.
  EXPECT_EQ(queryOf("http://h/index.html?seed=7&x=1#top"), "?seed=7&x=1");
  EXPECT_EQ(queryOf("?a"), "?a");
  // The number must fill the text up to a closing "px"; a space at either end already fails it.
  // 1e999 is beyond the range of double and gives nullopt, not infinity.
  struct Case {
    std::string_view text;
    std::optional<double> want;
  } cases[] = {{"12px", 12},
               {"-3.5px", -3.5},
               {"0px", 0},
               {"px", std::nullopt},
               {"12", std::nullopt},
               {"12em", std::nullopt},
               {"1e999px", std::nullopt},
               {"12px ", std::nullopt},
               {" 12px", std::nullopt},
               {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(cssPixels(c.text), c.want) << c.text;
}

// ------------------------------------------------------------ the painter

constexpr int kW = 32;
// Differs from kW, so a mix-up of x and y or of width and height shows in the results.
constexpr int kH = 16;
constexpr std::uint32_t kBackground = 0x101010;

// An RGBA image, every pixel grey g.
std::vector<std::uint8_t> image(std::uint8_t g) {
  // Four bytes a pixel, rows without padding: 32 * 16 * 4 = 2048 bytes.
  std::vector<std::uint8_t> px(std::size_t(kW) * kH * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = g, px[i + 3] = 255;
  return px;
}

void setPixel(std::vector<std::uint8_t>& px, int x, int y, std::uint8_t r, std::uint8_t g,
              std::uint8_t b) {
  // Pixel (5, 3) starts at byte (3 * 32 + 5) * 4 = 404. Nothing checks the bounds, so x must stay
  // below kW and y below kH.
  std::uint8_t* p = px.data() + (std::size_t(y) * kW + x) * 4;
  p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
}

struct Screen {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  // 0xDEAD is neither a grey nor a background used here, so a pixel that was not drawn can be told
  // from one that was.
  Screen(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h, 0xDEAD) {}
  // Points into pixels, so the painter's writes show up in at(). The Screen must outlive the
  // surface made from it.
  Surface surface() { return {pixels.data(), width, height, width}; }
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Whether device pixel (x, y) is inside one of rects.
bool covered(std::span<const Rect> rects, int x, int y) {
  // Right and bottom edges lie outside the rectangle: {4, 0, 6, 2} holds x 4 and 5, not 6.
  return std::any_of(rects.begin(), rects.end(),
                     [&](const Rect& r) { return x >= r.L && x < r.R && y >= r.T && y < r.B; });
}

TEST(Runner, OnlyThePixelsThatChangedArePutAndTheFramesPutsGoTogether) {
  CanvasPainter painter({}, kBackground, kW, kH);
  // Four device pixels wider than the picture at scale 2, which leaves a background strip at x 0
  // to 3 once the picture is placed at left 4.
  Screen screen(kW * 2 + 4, kH * 2);
  painter.place({4, 0, 2});
  painter.repaint(screen.surface());
  EXPECT_EQ(screen.at(0, 0), kBackground);
  auto px = image(0x20);
  // The first put changes every pixel: the whole picture, one box.
  painter.put(px, kW, kH, {0, 0, kW, kH}, screen.surface());
  auto first = painter.take(screen.surface());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (Rect{4, 0, 4 + kW * 2, kH * 2}));
  EXPECT_EQ(screen.at(3, 0), kBackground);
  EXPECT_EQ(screen.at(4, 0), 0x202020u);

  // A frame of three puts (the page's rectangles, overlapping): each
  // changed pixel once, and nothing more at the next take.
  setPixel(px, 5, 3, 0xFF, 0, 0);
  // All three rectangles contain pixel (5, 3). The first put draws it and brings the held picture
  // up to date, so the other two find no difference there.
  painter.put(px, kW, kH, {0, 0, 8, 8}, screen.surface());
  painter.put(px, kW, kH, {4, 2, 8, 8}, screen.surface());
  painter.put(px, kW, kH, {0, 0, kW, kH}, screen.surface());
  auto one = painter.take(screen.surface());
  ASSERT_EQ(one.size(), 1u);
  // Picture x 5 at scale 2 and left 4 covers device x 14 and 15; y 3 covers 6 and 7.
  EXPECT_EQ(one[0], (Rect{4 + 10, 6, 4 + 12, 8}));  // that pixel alone, not its tile
  EXPECT_EQ(screen.at(4 + 10, 6), 0xFF0000u);
  EXPECT_EQ(screen.at(4 + 11, 7), 0xFF0000u);
  EXPECT_TRUE(painter.take(screen.surface()).empty());

  // Put again unchanged, or as a colour the picture already shows: nothing.
  painter.put(px, kW, kH, {0, 0, kW, kH}, screen.surface());
  EXPECT_TRUE(painter.take(screen.surface()).empty());
}

// At scale 10 a request costs 1000 / 100 = 10 picture pixels: pixels are
// joined across a gap of fewer, and kept apart across a wider one.
TEST(Runner, ChangesAreJoinedWhereThePixelsAddedCostLessThanARequest) {
  struct Pixel {
    int x, y;
  };
  // The cost of joining is the box's area less the areas joined. Rows of 5 and 9 pixels fit a box
  // of 18, which adds 4, so they join. A single pixel over a row of 29 needs a box of 58, which
  // adds 28 and is more than 10, so they stay apart.
  struct Case {
    const char* what;
    std::vector<Pixel> changed;
    std::vector<Rect> want;  // picture pixels
  } cases[] = {
      {"a gap of 7 in a row", {{1, 1}, {9, 1}}, {{1, 1, 10, 2}}},
      {"a gap of 18 in a row", {{1, 1}, {20, 1}}, {{1, 1, 2, 2}, {20, 1, 21, 2}}},
      {"three blank rows", {{1, 1}, {1, 5}}, {{1, 1, 2, 6}}},
      {"twelve blank rows", {{1, 1}, {1, 14}}, {{1, 1, 2, 2}, {1, 14, 2, 15}}},
      {"a diagonal of near pixels", {{1, 1}, {2, 2}, {3, 3}}, {{1, 1, 4, 4}}},
      {"a row a little wider under another",
       {{0, 0}, {4, 0}, {0, 1}, {4, 1}, {8, 1}},
       {{0, 0, 9, 2}}},
      {"a row much wider under a pixel",
       {{0, 0}, {0, 1}, {4, 1}, {8, 1}, {12, 1}, {16, 1}, {20, 1}, {24, 1}, {28, 1}},
       {{0, 0, 1, 1}, {0, 1, 29, 2}}},
      {"two columns far apart, each growing down",
       {{0, 0}, {0, 1}, {0, 2}, {30, 0}, {30, 1}, {30, 2}},
       {{0, 0, 1, 3}, {30, 0, 31, 3}}},
  };
  for (const Case& c : cases) {
    CanvasPainter painter({}, kBackground, kW, kH);
    painter.place({0, 0, 10});
    Screen screen(kW * 10, kH * 10);
    auto px = image(0x20);
    painter.put(px, kW, kH, {0, 0, kW, kH}, screen.surface());
    // Throws away the rectangle of the first put, which changed the whole picture; otherwise the
    // next take would report it together with the changes under test.
    painter.take(screen.surface());
    for (const Pixel& p : c.changed) setPixel(px, p.x, p.y, 0xFF, 0xFF, 0);
    painter.put(px, kW, kH, {0, 0, kW, kH}, screen.surface());
    const auto got = painter.take(screen.surface());
    std::vector<Rect> want;
    // The table is in picture pixels, the painter answers in device pixels. The comparison below
    // also fixes the order of the rectangles: by top edge, then by left edge.
    for (const Rect& r : c.want) want.push_back({r.L * 10, r.T * 10, r.R * 10, r.B * 10});
    EXPECT_EQ(std::vector<Rect>(got.begin(), got.end()), want) << c.what;
    // Reads the last device pixel of the 10 by 10 block, for (1, 1) that is (19, 19), so a block
    // drawn too small fails.
    for (const Pixel& p : c.changed) EXPECT_EQ(screen.at(p.x * 10 + 9, p.y * 10 + 9), 0xFFFF00u);
  }
}

// More separate changes than one put may carry: fewer rectangles, every
// changed pixel still inside one.
TEST(Runner, ManyScatteredChangesStayWithinTheRequestLimit) {
  constexpr int w = 578;
  constexpr int h = 136;
  constexpr int s = 8;  // a request: 15.6 picture pixels
  CanvasPainter painter({}, kBackground, w, h);
  painter.place({0, 0, s});
  Screen screen(w * s, h * s);
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0x30);
  painter.put(px, w, h, {0, 0, w, h}, screen.surface());
  painter.take(screen.surface());
  int spans = 0;
  // Steps of 17 leave 16 unchanged pixels between neighbours, just above the 15.6 that would pay
  // for joining them. That gives 34 * 8 = 272 separate changes, so it is the limit that forces
  // them together.
  for (int y = 0; y < h; y += 17)
    for (int x = 0; x < w; x += 17, ++spans) px[(std::size_t(y) * w + x) * 4] = 0xFF;
  // Without more changes than the limit the test would prove nothing, so a raised kMaxPutRects
  // stops it here.
  ASSERT_GT(spans, int(kMaxPutRects));
  painter.put(px, w, h, {0, 0, w, h}, screen.surface());
  const auto got = painter.take(screen.surface());
  EXPECT_LE(got.size(), kMaxPutRects);
  for (int y = 0; y < h; y += 17)
    for (int x = 0; x < w; x += 17) EXPECT_TRUE(covered(got, x * s, y * s)) << x << "," << y;
}

TEST(Runner, RectanglesAreClippedAndBadImagesChangeNothing) {
  CanvasPainter painter({}, kBackground, kW, kH);
  Screen screen(kW, kH);
  painter.place({-8, -4, 1});  // the picture hangs off the top left
  auto px = image(0x40);
  // The last case keeps picture x 8 to 31 and y 4 to 15, which land on device x 0 to 23 and y 0 to
  // 11. The refused cases run first, while the picture still lacks the grey, so a wrongly accepted
  // one would report a change.
  struct Case {
    FrameRect r;
    int imageWidth;
    std::size_t bytes;
    std::size_t want;
  } cases[] = {
      {{-100, -100, 5, 5}, kW, px.size(), 0},  // outside the picture
      {{0, 0, 0, 4}, kW, px.size(), 0},        // empty
      {{0, 0, kW, kH}, kW, px.size() - 4, 0},  // fewer bytes than its size
      {{0, 0, kW, kH}, 0, px.size(), 0},       // no width
      {{8, 4, 1000, 1000}, kW, px.size(), 1},  // clipped to the picture
  };
  for (const Case& c : cases) {
    // The span may be shorter than px, never longer, so the memory behind it is valid even where
    // the image claims more than it has.
    painter.put({px.data(), c.bytes}, c.imageWidth, kH, c.r, screen.surface());
    auto changed = painter.take(screen.surface());
    EXPECT_EQ(changed.size(), c.want) << c.r.x << "," << c.r.y << " " << c.bytes;
    for (const Rect& d : changed) {
      EXPECT_GE(d.L, 0);
      EXPECT_GE(d.T, 0);
      EXPECT_LE(d.R, screen.width);
      EXPECT_LE(d.B, screen.height);
    }
  }
  EXPECT_EQ(screen.at(0, 0), 0x404040u);  // picture pixel (8, 4)
}

// A repaint leaves no pixel of the surface as it was: around the picture
// the background, inside it the picture, wherever the placement puts it.
TEST(Runner, ARepaintCoversTheWholeSurfaceWhereverThePictureLies) {
  struct Case {
    const char* what;
    FramePlacement place;
    double zoom;
    int surfaceW;
    int surfaceH;
  } cases[] = {
      {"a border all round", {3, 2, 2}, 1.0, kW * 2 + 7, kH * 2 + 5},
      {"cut off at the top left", {-5, -3, 2}, 1.0, kW * 2, kH * 2},
      {"larger than the surface", {0, 0, 3}, 1.0, kW * 2, kH * 2},
      {"beyond the surface", {kW * 4, 0, 2}, 1.0, kW, kH},
      {"zoomed out to a third", {3, 3, 3}, 1.0 / 3, kW + 2, kH + 2},
  };
  for (const Case& c : cases) {
    CanvasPainter painter({}, kBackground, kW, kH);
    painter.place(c.place);
    painter.setZoom(c.zoom);
    Screen screen(c.surfaceW, c.surfaceH);
    painter.put(image(0x20), kW, kH, {0, 0, kW, kH}, screen.surface());
    // Wipes what put has drawn, so that a pixel the repaint skips keeps 0xDEAD and counts as
    // wrong.
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0xDEADu);
    painter.repaint(screen.surface());
    // Where device pixel d shows the picture: from ceil(edge * zoom).
    auto edge = [&](long long v, int limit) {
      // The small subtraction keeps a product a hair above a whole number from being rounded up.
      // At zoom 1/3 the edges 3 and 99 become 1 and 33, one pixel inside a surface 34 wide.
      // Clamping turns a picture beyond the surface into an empty range, so background is expected
      // everywhere.
      return int(std::clamp<long long>(static_cast<long long>(std::ceil(double(v) * c.zoom - 1e-9)),
                                       0, limit));
    };
    const int s = c.place.scale;
    const int l = edge(c.place.left, c.surfaceW), r = edge(c.place.left + kW * s, c.surfaceW);
    const int t = edge(c.place.top, c.surfaceH), b = edge(c.place.top + kH * s, c.surfaceH);
    int wrong = 0;
    for (int y = 0; y < c.surfaceH; ++y)
      for (int x = 0; x < c.surfaceW; ++x)
        wrong += screen.at(x, y) != (x >= l && x < r && y >= t && y < b ? 0x202020u : kBackground);
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

TEST(Runner, ANewPlacementRepaintsFromThePicture) {
  // The three masks say where red, green and blue go in a device pixel: 0x12, 0x34, 0x56 come out
  // as 0x563412.
  CanvasPainter painter({0xFF, 0xFF00, 0xFF0000}, 0x000000, kW, kH);  // blue and red swapped
  Screen screen(kW * 3, kH * 3);
  // place and setZoom return whether anything changed; a new painter already stands at {0, 0, 1}.
  EXPECT_FALSE(painter.place({0, 0, 1}));
  auto px = image(0);
  setPixel(px, 0, 0, 0x12, 0x34, 0x56);
  painter.put(px, kW, kH, {0, 0, 1, 1}, screen.surface());
  EXPECT_EQ(screen.at(0, 0), 0x563412u);
  EXPECT_TRUE(painter.place({3, 3, 3}));
  EXPECT_FALSE(painter.place({3, 3, 3}));
  // No image is handed over again: the colours come from the picture kept since the put, now in
  // blocks of 3 by 3 from (3, 3) to (5, 5).
  painter.repaint(screen.surface());
  EXPECT_EQ(screen.at(2, 2), 0u);
  EXPECT_EQ(screen.at(3, 3), 0x563412u);
  EXPECT_EQ(screen.at(5, 5), 0x563412u);
  EXPECT_NE(screen.at(6, 6), 0x563412u);

  // Zoomed out to a third: each picture pixel takes one device pixel.
  EXPECT_TRUE(painter.setZoom(1.0 / 3));
  EXPECT_FALSE(painter.setZoom(1.0 / 3));
  painter.repaint(screen.surface());
  // The block from 3 to 6 shrinks to the one device pixel from 1 to 2, and its neighbours are
  // black.
  EXPECT_EQ(screen.at(1, 1), 0x563412u);
  EXPECT_EQ(screen.at(2, 2), 0u);
  EXPECT_EQ(screen.at(0, 0), 0u);
}

}  // namespace
}  // namespace vl
