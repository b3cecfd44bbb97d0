#include "frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vl {
namespace {

// A frame message as the page builds it; pixel values are one byte each
// (red = v, green = v + 1, blue = v + 2), so a device pixel names its source.
struct Msg {
  std::vector<std::uint8_t> bytes;
  void put(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
  }
};

Msg frame(int w, int h, FramePlacement p, const std::vector<FrameRect>& rects,
          const std::vector<std::uint8_t>& values) {
  Msg m;
  for (std::int32_t v : {std::int32_t(kFrameMagic), w, h, p.left, p.top, p.scale,
                         std::int32_t(rects.size()), 0})
    m.put(v);
  for (const FrameRect& r : rects)
    for (int v : {r.x, r.y, r.w, r.h}) m.put(v);
  for (std::uint8_t v : values)
    for (std::uint8_t c : {v, std::uint8_t(v + 1), std::uint8_t(v + 2), std::uint8_t(255)})
      m.bytes.push_back(c);
  return m;
}

// Device pixels in the default format (0xRRGGBB) of source value v.
constexpr std::uint32_t px(std::uint8_t v) { return std::uint32_t(v) << 16 | (v + 1) << 8 | (v + 2); }
constexpr std::uint32_t kBg = 0x14121F;
constexpr std::uint32_t kJunk = 0xDEAD;

struct Screen {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  Screen(int w, int h, int stride) : width(w), height(h), pixels(std::size_t(stride) * h, kJunk) {
    s = {pixels.data(), w, h, stride};
  }
  Surface s;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * s.stride + x]; }
};

TEST(Frames, BadMessagesAreErrorsAndLongerOnesAreFine) {
  const FramePlacement p{0, 0, 1};
  const auto good = frame(3, 2, p, {{0, 0, 3, 2}}, {1, 2, 3, 4, 5, 6}).bytes;
  ASSERT_TRUE(readFrame(good));
  auto longer = good;
  longer.resize(good.size() + 100, 7);
  EXPECT_TRUE(readFrame(longer)) << "a reused, longer buffer";
  EXPECT_TRUE(readFrame(frame(3, 2, p, {}, {}).bytes)) << "nothing changed";

  auto badMagic = good;
  badMagic[0] ^= 1;
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  const std::vector<std::uint8_t> headOnly(good.begin(), good.begin() + kFrameHeaderBytes);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 31)},
      {"magic", badMagic},
      {"pixels cut", truncated},
      {"rectangles cut", headOnly},
      {"width 0", frame(0, 2, p, {}, {}).bytes},
      {"height too big", frame(3, kMaxFrameSidePx + 1, p, {}, {}).bytes},
      {"scale 0", frame(3, 2, {0, 0, 0}, {}, {}).bytes},
      {"scale too big", frame(3, 2, {0, 0, kMaxFrameScale + 1}, {}, {}).bytes},
      {"far off", frame(3, 2, {-kMaxFrameOffsetPx - 1, 0, 1}, {}, {}).bytes},
      {"negative count", frame(3, 2, p, std::vector<FrameRect>(), {}).bytes},
      {"too many", frame(3, 2, p, std::vector<FrameRect>(kMaxFrameRects + 1, {0, 0, 1, 1}),
                         std::vector<std::uint8_t>(kMaxFrameRects + 1, 0))
                       .bytes},
      {"right of the picture", frame(3, 2, p, {{1, 0, 3, 1}}, {1, 2, 3}).bytes},
      {"below", frame(3, 2, p, {{0, 2, 1, 1}}, {1}).bytes},
      {"negative x", frame(3, 2, p, {{-1, 0, 1, 1}}, {1}).bytes},
      {"empty rectangle", frame(3, 2, p, {{0, 0, 0, 1}}, {}).bytes},
      {"overflowing width", frame(3, 2, p, {{2, 0, 0x7FFFFFFF, 1}}, {1}).bytes},
  };
  for (const auto& c : cases) {
    auto bytes = c.bytes;
    if (std::string(c.what) == "negative count") bytes[24] = 0xFF, bytes[27] = 0xFF;
    EXPECT_FALSE(readFrame(bytes)) << c.what;
  }
}

TEST(Frames, ScalesPlacesAndClipsToTheSurface) {
  // A 3 x 2 picture at scale 2, one device pixel left of the surface and one
  // down, on a 6 x 6 surface whose rows are 8 apart.
  Screen screen(6, 6, 8);
  FramePainter painter({}, kBg);
  const auto first = frame(3, 2, {-1, 1, 2}, {{0, 0, 3, 2}}, {10, 20, 30, 40, 50, 60});
  auto shown = painter.apply(first.bytes, screen.s);
  ASSERT_TRUE(shown) << shown.error();
  ASSERT_EQ(shown.value().size(), 1u);
  EXPECT_EQ(shown.value()[0], (Rect{0, 0, 6, 6})) << "the first frame shows everything";
  const std::uint32_t B = kBg, a = px(10), b = px(20), c = px(30), d = px(40), e = px(50),
                      f = px(60);
  const std::vector<std::vector<std::uint32_t>> want = {
      {B, B, B, B, B, B}, {a, b, b, c, c, B}, {a, b, b, c, c, B},
      {d, e, e, f, f, B}, {d, e, e, f, f, B}, {B, B, B, B, B, B},
  };
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(screen.at(x, y), want[y][x]) << x << "," << y;
    EXPECT_EQ(screen.at(6, y), kJunk) << "nothing written past the width";
  }

  // One changed pixel, half outside on the left: only its visible device
  // pixels are written and shown.
  auto next = painter.apply(frame(3, 2, {-1, 1, 2}, {{0, 1, 1, 1}}, {70}).bytes, screen.s);
  ASSERT_TRUE(next);
  ASSERT_EQ(next.value().size(), 1u);
  EXPECT_EQ(next.value()[0], (Rect{0, 3, 1, 5}));
  EXPECT_EQ(screen.at(0, 3), px(70));
  EXPECT_EQ(screen.at(0, 4), px(70));
  EXPECT_EQ(screen.at(1, 3), e);

  // A rectangle wholly outside the surface shows nothing.
  Screen small(2, 2, 2);
  FramePainter corner({}, kBg);
  ASSERT_TRUE(corner.apply(first.bytes, small.s));
  auto none = corner.apply(frame(3, 2, {-1, 1, 2}, {{2, 1, 1, 1}}, {90}).bytes, small.s);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(Frames, APlacementOrSizeChangeRepaintsAndABadFrameChangesNothing) {
  Screen screen(4, 4, 4);
  FramePainter painter({}, kBg);
  ASSERT_TRUE(painter.apply(frame(2, 2, {0, 0, 2}, {{0, 0, 2, 2}}, {1, 2, 3, 4}).bytes, screen.s));
  // Moved one pixel right with one pixel changed: the whole surface again,
  // the unchanged pixels from the kept picture.
  auto moved = painter.apply(frame(2, 2, {1, 0, 2}, {{1, 1, 1, 1}}, {9}).bytes, screen.s);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved.value().size(), 1u);
  EXPECT_EQ(moved.value()[0], (Rect{0, 0, 4, 4}));
  EXPECT_EQ(screen.at(0, 0), kBg);
  EXPECT_EQ(screen.at(1, 0), px(1));
  EXPECT_EQ(screen.at(3, 3), px(9));
  const auto before = screen.pixels;
  auto bad = frame(2, 2, {1, 0, 2}, {{1, 1, 1, 1}}, {9}).bytes;
  bad.pop_back();
  EXPECT_FALSE(painter.apply(bad, screen.s));
  EXPECT_EQ(screen.pixels, before);
  // A new picture size starts from the background.
  auto grown = painter.apply(frame(3, 2, {0, 0, 1}, {{2, 0, 1, 1}}, {5}).bytes, screen.s);
  ASSERT_TRUE(grown);
  EXPECT_EQ(screen.at(0, 0), kBg);
  EXPECT_EQ(screen.at(2, 0), px(5));
}

TEST(Frames, TextBecomesBytesOrIsRefused) {
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(decodeHex("564c4631ff00A0", out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x56, 0x4C, 0x46, 0x31, 0xFF, 0x00, 0xA0}));
  EXPECT_TRUE(decodeHex("", out));
  EXPECT_TRUE(out.empty());
  for (const char* bad : {"5", "564", "56 4c", "0g", "zz", "\xc3\xa6"})
    EXPECT_FALSE(decodeHex(bad, out)) << bad;
}

TEST(Frames, PacksIntoTheDisplaysPixelFormat) {
  const struct {
    PixelFormat format;
    std::uint32_t want;
  } cases[] = {
      {{0xFF0000, 0xFF00, 0xFF}, 0x204080},
      {{0xFF, 0xFF00, 0xFF0000}, 0x804020},  // blue in the high byte
      {{0xF800, 0x07E0, 0x001F}, (4u << 11) | (16u << 5) | 16u},  // 5-6-5
  };
  for (const auto& c : cases) EXPECT_EQ(packPixel(c.format, 0x20, 0x40, 0x80), c.want);
  EXPECT_EQ(packPixel({0xF800, 0x07E0, 0x001F}, 255, 255, 255), 0xFFFFu);
}

}  // namespace
}  // namespace vl
