#pragma once
// The preview picture as plain pixels: decoding the embedded PNG, cropping it
// to a window's proportions and scaling it with smoothing. Portable: every
// backend paints from these buffers with its own calls.
#include <cstdint>
#include <span>
#include <vector>

#include "platform.h"

namespace vl {

// 8-bit RGBA pixels, rows from top to bottom, four bytes per pixel in the
// order red, green, blue, alpha.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const Image&, const Image&) = default;
};

// Any PNG, converted to 8-bit RGBA. An error (not a PNG, truncated, damaged,
// larger than kMaxImageSidePx on a side) is a value, never a crash.
Result<Image> decodePng(std::span<const std::uint8_t> png);

// The picture carried inside the executable, decoded; an error when the
// build has none or it is not kPreviewWidthPx x kPreviewHeightPx.
Result<Image> decodePreview();

// The part of picture that previewSource() picks for a clientW x clientH
// window, scaled to exactly that size: averaged over each target pixel's area
// when shrinking, interpolated when growing. A side of 0 or less, or one
// beyond kMaxPreviewFrameSidePx (see previewFrameSize), gives an empty image.
Image previewFrame(const Image& picture, int clientW, int clientH);

// A device-independent bitmap's pixels (Windows' 32-bit DIB, X11's 24-bit
// TrueColor ZPixmap on a little-endian machine): four bytes per pixel in the
// order blue, green, red, 255.
std::vector<std::uint8_t> bgraPixels(const Image& image);

}  // namespace vl
