#include "frames.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vl {
namespace {

std::int32_t word(const std::uint8_t* p, int i) {
  const std::uint8_t* b = p + 4 * i;
  return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                   std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}

// The value v (0-255) in the bits of mask, rounded to the mask's width.
std::uint32_t channel(std::uint32_t mask, std::uint8_t v) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const std::uint32_t max = mask >> shift;
  return ((v * max + 127) / 255) << shift;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool decodeHex(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2) return false;
  out.resize(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hexDigit(text[2 * i]);
    const int lo = hexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

Result<FrameMessage> readFrame(std::span<const std::uint8_t> message) {
  using R = Result<FrameMessage>;
  if (message.size() < kFrameHeaderBytes) return R::failure("shorter than a frame header");
  const std::uint8_t* p = message.data();
  if (static_cast<std::uint32_t>(word(p, 0)) != kFrameMagic) return R::failure("not a frame");
  FrameMessage m;
  m.width = word(p, 1);
  m.height = word(p, 2);
  m.place = {word(p, 3), word(p, 4), word(p, 5)};
  m.count = word(p, 6);
  if (m.width < 1 || m.width > kMaxFrameSidePx || m.height < 1 || m.height > kMaxFrameSidePx)
    return R::failure("picture size out of range");
  if (m.place.scale < 1 || m.place.scale > kMaxFrameScale) return R::failure("scale out of range");
  if (std::abs(m.place.left) > kMaxFrameOffsetPx || std::abs(m.place.top) > kMaxFrameOffsetPx)
    return R::failure("placement out of range");
  if (m.count < 0 || m.count > kMaxFrameRects) return R::failure("too many rectangles");
  const std::size_t head = kFrameHeaderBytes + std::size_t(m.count) * kFrameRectBytes;
  if (message.size() < head) return R::failure("shorter than its rectangles");
  std::size_t bytes = head;
  for (int k = 0; k < m.count; ++k) {
    const int i = 8 + 4 * k;
    FrameRect r{word(p, i), word(p, i + 1), word(p, i + 2), word(p, i + 3)};
    if (r.x < 0 || r.y < 0 || r.w < 1 || r.h < 1 || r.w > m.width - r.x || r.h > m.height - r.y)
      return R::failure("rectangle " + std::to_string(k) + " outside the picture");
    m.rects[k] = r;
    bytes += std::size_t(r.w) * std::size_t(r.h) * 4;
  }
  if (message.size() < bytes) return R::failure("shorter than its pixels");
  m.pixels = p + head;
  return m;
}

std::uint32_t packPixel(const PixelFormat& format, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b) {
  return channel(format.red, r) | channel(format.green, g) | channel(format.blue, b);
}

FramePainter::FramePainter(PixelFormat format, std::uint32_t backgroundRgb)
    : format_(format),
      background_(packPixel(format, (backgroundRgb >> 16) & 0xFF, (backgroundRgb >> 8) & 0xFF,
                            backgroundRgb & 0xFF)) {}

Result<std::span<const Rect>> FramePainter::apply(std::span<const std::uint8_t> message,
                                                  Surface surface) {
  auto read = readFrame(message);
  if (!read) return Result<std::span<const Rect>>::failure(read.error());
  const FrameMessage& m = read.value();
  const bool whole = m.width != width_ || m.height != height_ || !(m.place == place_);
  if (m.width != width_ || m.height != height_) {
    width_ = m.width;
    height_ = m.height;
    picture_.assign(std::size_t(width_) * std::size_t(height_), background_);
  }
  place_ = m.place;
  const std::uint8_t* src = m.pixels;
  for (int k = 0; k < m.count; ++k) {
    const FrameRect& r = m.rects[k];
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::uint32_t* row = picture_.data() + std::size_t(y) * width_ + r.x;
      for (int x = 0; x < r.w; ++x, src += 4) row[x] = packPixel(format_, src[0], src[1], src[2]);
    }
  }
  int shown = 0;
  if (whole) {
    repaint(surface);
    if (surface.width > 0 && surface.height > 0)
      shown_[shown++] = Rect{0, 0, surface.width, surface.height};
  } else {
    for (int k = 0; k < m.count; ++k) {
      const Rect d = paint(m.rects[k], surface);
      if (d.R > d.L && d.B > d.T) shown_[shown++] = d;
    }
  }
  return std::span<const Rect>(shown_.data(), std::size_t(shown));
}

Rect FramePainter::paint(const FrameRect& r, Surface surface) const {
  const int s = place_.scale;
  // The device rectangle, clipped to the surface; long long keeps a far-off
  // placement from overflowing.
  const long long l = place_.left + (long long)r.x * s;
  const long long t = place_.top + (long long)r.y * s;
  const int x0 = int(std::clamp<long long>(l, 0, surface.width));
  const int x1 = int(std::clamp<long long>(l + (long long)r.w * s, 0, surface.width));
  const int y0 = int(std::clamp<long long>(t, 0, surface.height));
  const int y1 = int(std::clamp<long long>(t + (long long)r.h * s, 0, surface.height));
  if (x0 >= x1 || y0 >= y1) return {};
  for (int dy = y0; dy < y1; ++dy) {
    std::uint32_t* out = surface.pixels + std::size_t(dy) * surface.stride;
    // Rows of one picture row are copies of its first device row.
    const int py = int((dy - place_.top) / s);
    if (dy > y0 && (dy - place_.top) % s != 0) {
      std::copy(out - surface.stride + x0, out - surface.stride + x1, out + x0);
      continue;
    }
    const std::uint32_t* in = picture_.data() + std::size_t(py) * width_;
    for (int dx = x0; dx < x1; ++dx) out[dx] = in[(dx - place_.left) / s];
  }
  return {x0, y0, x1, y1};
}

void FramePainter::repaint(Surface surface) const {
  for (int y = 0; y < surface.height; ++y) {
    std::uint32_t* row = surface.pixels + std::size_t(y) * surface.stride;
    std::fill(row, row + surface.width, background_);
  }
  if (width_ > 0) paint({0, 0, width_, height_}, surface);
}

}  // namespace vl
