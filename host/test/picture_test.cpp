#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "constants.h"
#include "page_files.h"

namespace vl {
namespace {

TEST(Picture, EmbeddedPreviewDecodesOpaqueAtItsSize) {
  auto image = decodePreview();
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image.value().width, kPreviewWidthPx);
  EXPECT_EQ(image.value().height, kPreviewHeightPx);
  ASSERT_EQ(image.value().rgba.size(), std::size_t(kPreviewWidthPx) * kPreviewHeightPx * 4);
  bool opaque = true;
  for (std::size_t i = 3; i < image.value().rgba.size(); i += 4)
    opaque &= image.value().rgba[i] == 255;
  EXPECT_TRUE(opaque);
}

TEST(Picture, BadInputIsAnErrorNotACrash) {
  const auto png = previewPicture();
  ASSERT_GT(png.size(), 100u);
  const std::vector<std::uint8_t> garbage(500, 0x5A);
  std::vector<std::uint8_t> damaged(png.begin(), png.end());
  damaged[damaged.size() / 2] ^= 0xFF;  // inside the compressed data
  const struct {
    const char* what;
    std::span<const std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", garbage},
      {"signature only", png.first(8)},
      {"cut after the header", png.first(40)},
      {"cut in the middle", png.first(png.size() / 2)},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodePng(c.bytes)) << c.what;
  // A flipped byte in the data either fails or still gives a whole picture.
  if (auto d = decodePng(damaged)) {
    EXPECT_EQ(d.value().rgba.size(), std::size_t(kPreviewWidthPx) * kPreviewHeightPx * 4);
  }
}

// A picture whose every column has its own red value (10 × x), so the
// columns a frame averages can be read back from it.
Image columns(int w, int h) {
  Image image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(10 * x);
      p[1] = static_cast<std::uint8_t>(10 * y);
      p[2] = 7;
      p[3] = 255;
    }
  return image;
}

TEST(Picture, FrameIsTheCropAveragedCentredAcrossFromTheTop) {
  const Image pic = columns(8, 4);
  // 2 x 2 of an 8 x 4 picture: the centred 4 x 4 (columns 2-5), two columns
  // and two rows per target pixel.
  const Image f = previewFrame(pic, 2, 2);
  ASSERT_EQ(f.width, 2);
  ASSERT_EQ(f.height, 2);
  const auto at = [&](int x, int y, int k) {
    return int(f.rgba[(std::size_t(y) * 2 + x) * 4 + k]);
  };
  EXPECT_NEAR(at(0, 0, 0), 25, 1);  // columns 2 and 3
  EXPECT_NEAR(at(1, 0, 0), 45, 1);  // columns 4 and 5
  EXPECT_NEAR(at(0, 0, 1), 5, 1);   // rows 0 and 1
  EXPECT_NEAR(at(0, 1, 1), 25, 1);  // rows 2 and 3
  EXPECT_EQ(at(1, 1, 2), 7);
  // 8 x 2: the whole width, rows 0-1 (the bottom goes), one row per target pixel.
  const Image wide = previewFrame(pic, 8, 2);
  EXPECT_EQ(int(wide.rgba[0 * 4 + 1]), 0);
  EXPECT_EQ(int(wide.rgba[(8 + 7) * 4 + 0]), 70);
  EXPECT_EQ(int(wide.rgba[(8 + 7) * 4 + 1]), 10);
}

TEST(Picture, FrameOfNoSizeIsEmpty) {
  const Image pic = columns(8, 4);
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 3}, {0, 0}})
    EXPECT_TRUE(previewFrame(pic, w, h).rgba.empty()) << w << "x" << h;
  // A window a thousand times taller than wide still gets its pixels.
  EXPECT_EQ(previewFrame(pic, 1, 1000).rgba.size(), 4000u);
}

TEST(Picture, FrameBeyondTheCapIsEmptyNotAHugeBuffer) {
  const Image pic = columns(8, 4);
  EXPECT_EQ(previewFrame(pic, kMaxPreviewFrameSidePx, 1).rgba.size(),
            std::size_t(kMaxPreviewFrameSidePx) * 4);
  for (auto [w, h] : {std::pair{kMaxPreviewFrameSidePx + 1, 1}, {1, kMaxPreviewFrameSidePx + 1}})
    EXPECT_TRUE(previewFrame(pic, w, h).rgba.empty()) << w << "x" << h;
}

TEST(Picture, BgraSwapsRedAndBlueAndIsOpaque) {
  const Image image{2, 1, {1, 2, 3, 0, 10, 20, 30, 128}};
  EXPECT_EQ(bgraPixels(image), (std::vector<std::uint8_t>{3, 2, 1, 255, 30, 20, 10, 255}));
}

}  // namespace
}  // namespace vl
