#include "picture.h"

#include <cstring>
#include <memory>
#include <string>

#include "constants.h"
#include "page_files.h"
#include "rules.h"

// Debian's stb (libstb-dev): the PNG decoder and the resampler, compiled into
// this one file from their headers. Only what the preview needs.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

// Shrinking averages every source pixel under a target pixel (what Windows'
// halftone stretch does); growing interpolates between neighbours.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBIR_DEFAULT_FILTER_DOWNSAMPLE STBIR_FILTER_BOX
#define STBIR_DEFAULT_FILTER_UPSAMPLE STBIR_FILTER_TRIANGLE
#include <stb_image_resize.h>

namespace vl {

static_assert(kMaxImageSidePx == STBI_MAX_DIMENSIONS);

namespace {

struct StbiFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

}  // namespace

Result<Image> decodePng(std::span<const std::uint8_t> png) {
  if (png.empty()) return Result<Image>::failure("no picture");
  // stb reads the length as an int; nothing that large is a picture of ours.
  if (png.size() > static_cast<std::size_t>(kMaxPngBytes))
    return Result<Image>::failure("the picture is too large");
  int w = 0;
  int h = 0;
  int channels = 0;
  const std::unique_ptr<stbi_uc, StbiFree> pixels(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4));
  if (!pixels) {
    const char* why = stbi_failure_reason();
    return Result<Image>::failure(std::string("cannot decode the picture: ") +
                                  (why ? why : "unknown"));
  }
  if (w <= 0 || h <= 0) return Result<Image>::failure("the picture is empty");
  Image image{w, h, {}};
  image.rgba.assign(pixels.get(), pixels.get() + std::size_t(w) * std::size_t(h) * 4);
  return image;
}

Result<Image> decodePreview() {
  auto image = decodePng(previewPicture());
  if (!image) return image;
  if (image.value().width != kPreviewWidthPx || image.value().height != kPreviewHeightPx)
    return Result<Image>::failure("the preview picture has the wrong size");
  return image;
}

Image previewFrame(const Image& picture, int clientW, int clientH) {
  if (clientW <= 0 || clientH <= 0 || picture.width <= 0 || picture.height <= 0) return {};
  // The scaler's offsets are ints; the cap keeps every product of a row's
  // bytes and the rows far below their limit, and the buffer small.
  if (clientW > kMaxPreviewFrameSidePx || clientH > kMaxPreviewFrameSidePx) return {};
  const Crop c = previewSource(clientW, clientH, picture.width, picture.height);
  Image out{clientW, clientH, std::vector<std::uint8_t>(std::size_t(clientW) * clientH * 4)};
  const int stride = picture.width * 4;
  const std::uint8_t* from = picture.rgba.data() + std::size_t(c.y) * stride + std::size_t(c.x) * 4;
  // A crop of no width (a client far taller than wide) still takes one column.
  const int cw = c.w > 0 ? c.w : 1;
  const int ch = c.h > 0 ? c.h : 1;
  if (!stbir_resize_uint8(from, cw, ch, stride, out.rgba.data(), clientW, clientH, clientW * 4, 4))
    return {};
  return out;
}

std::vector<std::uint8_t> bgraPixels(const Image& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = 255;
  }
  return out;
}

}  // namespace vl
