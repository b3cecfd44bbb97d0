#include "frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vl {
namespace {

// The test palette: colour i is 0x0i0i0i + 0x102030, so a device pixel
// names its palette index.
constexpr std::uint32_t colour(int i) { return 0x102030u + 0x010101u * std::uint32_t(i); }

std::string word(std::int32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

// A frame message as the page builds it; pixels are palette indices. With
// colours > 0 the message carries that many palette entries.
std::string frame(int w, int h, FramePlacement p, const std::vector<FrameRect>& rects,
                  const std::vector<int>& pixels, int colours = 16) {
  std::string m;
  for (std::int32_t v : {std::int32_t(kFrameMagic), w, h, p.left, p.top, p.scale,
                         std::int32_t(rects.size()), colours})
    m += word(v);
  for (const FrameRect& r : rects)
    for (int v : {r.x, r.y, r.w, r.h}) m += word(v);
  for (int i = 0; i < colours; ++i) m += word(std::int32_t(colour(i))).substr(2);
  for (int v : pixels) m += char(kFramePixelBase + v);
  return m;
}

constexpr std::uint32_t kBg = 0x14121F;
constexpr std::uint32_t kJunk = 0xDEAD;

struct Screen {
  std::vector<std::uint32_t> pixels;
  Surface s;
  Screen(int w, int h, int stride) : pixels(std::size_t(stride) * h, kJunk) {
    s = {pixels.data(), w, h, stride};
  }
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * s.stride + x]; }
};

TEST(Frames, BadMessagesAreErrorsAndLongerOnesAreFine) {
  const FramePlacement p{0, 0, 1};
  const std::string good = frame(3, 2, p, {{0, 0, 3, 2}}, {1, 2, 3, 4, 5, 6});
  auto read = readFrame(good);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value().colours, 16);
  EXPECT_EQ(read.value().palette[3], colour(3));
  EXPECT_EQ(read.value().pixels, "ABCDEF");
  EXPECT_TRUE(readFrame(good + "xyz")) << "longer than it says";
  EXPECT_TRUE(readFrame(frame(3, 2, p, {}, {}, 0))) << "nothing changed, palette kept";

  std::string badMagic = good;
  badMagic[7] = '3';
  std::string notDigit = good;
  notDigit[9] = 'g';
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"short header", good.substr(0, 63)},
      {"magic", badMagic},
      {"not a digit", notDigit},
      {"pixels cut", good.substr(0, good.size() - 1)},
      {"palette cut", frame(3, 2, p, {}, {}).substr(0, 64 + 16 * 6 - 1)},
      {"rectangles cut", good.substr(0, 64 + 8)},
      {"width 0", frame(0, 2, p, {}, {})},
      {"height too big", frame(3, kMaxFrameSidePx + 1, p, {}, {})},
      {"scale 0", frame(3, 2, {0, 0, 0}, {}, {})},
      {"scale too big", frame(3, 2, {0, 0, kMaxFrameScale + 1}, {}, {})},
      {"far off", frame(3, 2, {-kMaxFrameOffsetPx - 1, 0, 1}, {}, {})},
      {"negative count", word(std::int32_t(kFrameMagic)) + word(3) + word(2) + word(0) + word(0) +
                             word(1) + word(-1) + word(0)},
      {"too many", frame(3, 2, p, std::vector<FrameRect>(kMaxFrameRects + 1, {0, 0, 1, 1}),
                         std::vector<int>(kMaxFrameRects + 1, 0))},
      {"palette too large", frame(3, 2, p, {}, {}, kMaxFramePalette + 1)},
      {"right of the picture", frame(3, 2, p, {{1, 0, 3, 1}}, {1, 2, 3})},
      {"below", frame(3, 2, p, {{0, 2, 1, 1}}, {1})},
      {"negative x", frame(3, 2, p, {{-1, 0, 1, 1}}, {1})},
      {"empty rectangle", frame(3, 2, p, {{0, 0, 0, 1}}, {})},
      {"overflowing width", frame(3, 2, p, {{2, 0, 0x7FFFFFFF, 1}}, {1})},
  };
  for (const auto& c : cases) EXPECT_FALSE(readFrame(c.text)) << c.what;
}

TEST(Frames, ScalesPlacesAndClipsToTheSurface) {
  // A 3 x 2 picture at scale 2, one device pixel left of the surface and one
  // down, on a 6 x 6 surface whose rows are 8 apart.
  Screen screen(6, 6, 8);
  FramePainter painter({}, kBg);
  const auto first = frame(3, 2, {-1, 1, 2}, {{0, 0, 3, 2}}, {1, 2, 3, 4, 5, 6});
  auto shown = painter.apply(first, screen.s);
  ASSERT_TRUE(shown) << shown.error();
  ASSERT_EQ(shown.value().size(), 1u);
  EXPECT_EQ(shown.value()[0], (Rect{0, 0, 6, 6})) << "the first frame shows everything";
  const std::uint32_t B = kBg, a = colour(1), b = colour(2), c = colour(3), d = colour(4),
                      e = colour(5), f = colour(6);
  const std::vector<std::vector<std::uint32_t>> want = {
      {B, B, B, B, B, B}, {a, b, b, c, c, B}, {a, b, b, c, c, B},
      {d, e, e, f, f, B}, {d, e, e, f, f, B}, {B, B, B, B, B, B},
  };
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(screen.at(x, y), want[y][x]) << x << "," << y;
    EXPECT_EQ(screen.at(6, y), kJunk) << "nothing written past the width";
  }

  // One changed pixel, half outside on the left, in a message that keeps
  // the palette: only its visible device pixels are written and shown.
  auto next = painter.apply(frame(3, 2, {-1, 1, 2}, {{0, 1, 1, 1}}, {7}, 0), screen.s);
  ASSERT_TRUE(next) << next.error();
  ASSERT_EQ(next.value().size(), 1u);
  EXPECT_EQ(next.value()[0], (Rect{0, 3, 1, 5}));
  EXPECT_EQ(screen.at(0, 3), colour(7));
  EXPECT_EQ(screen.at(0, 4), colour(7));
  EXPECT_EQ(screen.at(1, 3), e);

  // A rectangle wholly outside the surface shows nothing.
  Screen small(2, 2, 2);
  FramePainter corner({}, kBg);
  ASSERT_TRUE(corner.apply(first, small.s));
  auto none = corner.apply(frame(3, 2, {-1, 1, 2}, {{2, 1, 1, 1}}, {9}), small.s);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(Frames, APlacementOrSizeChangeRepaintsAndABadFrameChangesNothing) {
  Screen screen(4, 4, 4);
  FramePainter painter({}, kBg);
  EXPECT_FALSE(painter.apply(frame(2, 2, {0, 0, 2}, {{0, 0, 1, 1}}, {1}, 0), screen.s))
      << "no palette yet";
  ASSERT_TRUE(painter.apply(frame(2, 2, {0, 0, 2}, {{0, 0, 2, 2}}, {1, 2, 3, 4}), screen.s));
  // Moved one pixel right with one pixel changed: the whole surface again,
  // the unchanged pixels from the kept picture.
  auto moved = painter.apply(frame(2, 2, {1, 0, 2}, {{1, 1, 1, 1}}, {9}, 0), screen.s);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved.value().size(), 1u);
  EXPECT_EQ(moved.value()[0], (Rect{0, 0, 4, 4}));
  EXPECT_EQ(screen.at(0, 0), kBg);
  EXPECT_EQ(screen.at(1, 0), colour(1));
  EXPECT_EQ(screen.at(3, 3), colour(9));
  // Refused whole: a cut message, and a pixel beyond the palette in a
  // message whose other pixel is fine.
  const auto before = screen.pixels;
  const auto cut = frame(2, 2, {1, 0, 2}, {{1, 1, 1, 1}}, {9});
  EXPECT_FALSE(painter.apply(cut.substr(0, cut.size() - 1), screen.s));
  EXPECT_FALSE(painter.apply(frame(2, 2, {1, 0, 2}, {{0, 1, 2, 1}}, {2, 16}, 0), screen.s));
  EXPECT_FALSE(painter.apply(frame(2, 2, {1, 0, 2}, {{0, 1, 1, 1}}, {-1}, 0), screen.s));
  EXPECT_EQ(screen.pixels, before);
  // A new picture size starts from the background.
  auto grown = painter.apply(frame(3, 2, {0, 0, 1}, {{2, 0, 1, 1}}, {5}, 0), screen.s);
  ASSERT_TRUE(grown);
  EXPECT_EQ(screen.at(0, 0), kBg);
  EXPECT_EQ(screen.at(2, 0), colour(5));
}

TEST(Frames, PacksIntoTheDisplaysPixelFormat) {
  const struct {
    PixelFormat format;
    std::uint32_t want;
  } cases[] = {
      {{0xFF0000, 0xFF00, 0xFF}, 0x204080},
      {{0xFF, 0xFF00, 0xFF0000}, 0x804020},                       // blue in the high byte
      {{0xF800, 0x07E0, 0x001F}, (4u << 11) | (16u << 5) | 16u},  // 5-6-5
  };
  for (const auto& c : cases) EXPECT_EQ(packPixel(c.format, 0x204080), c.want);
  EXPECT_EQ(packPixel({0xF800, 0x07E0, 0x001F}, 0xFFFFFF), 0xFFFFu);
}

}  // namespace
}  // namespace vl
