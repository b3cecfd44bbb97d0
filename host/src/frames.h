#pragma once
// The page's frames painted by the host itself. A web view that repaints
// one box around all of a frame's changes (WebKitGTK does) pays for the
// whole window when snow falls on the roof and a guest walks on the ground
// floor in the same frame; the host paints only the rectangles that changed.
// The page sends each frame as one message (below); FramePainter keeps a copy
// of the picture, scales the changed rectangles into a window-sized image of
// device pixels and says which device rectangles to put on the screen.
// Portable: the platform layer owns the image's memory and the window.
//
// A frame message, 32-bit little-endian words, then bytes:
//   0  kFrameMagic ("VLF1")
//   1  picture width, 2  picture height (pixels)
//   3  picture's left, 4  top, in the window's device pixels (may be negative)
//   5  scale (device pixels per picture pixel)
//   6  rectangle count n (0 to kMaxFrameRects)
//   7  0
//   then n rectangles x, y, w, h (picture pixels, inside the picture),
//   then each rectangle's rows, top to bottom, four bytes per pixel: red,
//   green, blue, alpha (alpha is ignored: the picture is opaque).
// A message may be longer than what it describes. It travels as text, two
// hexadecimal digits a byte (a web view's message handler passes strings
// intact, byte arrays not).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform.h"

namespace vl {

constexpr std::uint32_t kFrameMagic = 0x31464C56;  // "VLF1" in memory
constexpr int kFrameHeaderBytes = 32;
constexpr int kFrameRectBytes = 16;
constexpr int kMaxFrameRects = 64;
constexpr int kMaxFrameSidePx = 4096;
constexpr int kMaxFrameScale = 64;
constexpr int kMaxFrameOffsetPx = 1 << 20;

struct FramePlacement {
  int left = 0;
  int top = 0;
  int scale = 1;
  friend bool operator==(const FramePlacement&, const FramePlacement&) = default;
};

struct FrameRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// One frame message, checked. pixels points into the message.
struct FrameMessage {
  int width = 0;
  int height = 0;
  FramePlacement place;
  int count = 0;
  std::array<FrameRect, kMaxFrameRects> rects{};
  const std::uint8_t* pixels = nullptr;
};

// The bytes of a message sent as text, into out (its memory is reused from
// frame to frame). False for an odd length or a character that is not a
// hexadecimal digit.
bool decodeHex(std::string_view text, std::vector<std::uint8_t>& out);

// A message that is not one (wrong magic, sizes out of range, a rectangle
// outside the picture, fewer bytes than its rectangles need) is an error.
Result<FrameMessage> readFrame(std::span<const std::uint8_t> message);

// Where each colour's bits sit in a 32-bit device pixel (X11's TrueColor
// visuals; Windows' DIBs are red 0xFF0000, green 0xFF00, blue 0xFF).
struct PixelFormat {
  std::uint32_t red = 0xFF0000;
  std::uint32_t green = 0x00FF00;
  std::uint32_t blue = 0x0000FF;
};
std::uint32_t packPixel(const PixelFormat& format, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b);

// The window's pixels: width x height, rows stride pixels apart.
struct Surface {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

class FramePainter {
 public:
  FramePainter(PixelFormat format, std::uint32_t backgroundRgb);

  // Takes one frame into the picture and paints what changed into surface.
  // Returns the device rectangles to put on the screen (clipped to the
  // surface, none empty); a new placement or picture size repaints the whole
  // surface. A bad message changes nothing and is an error.
  Result<std::span<const Rect>> apply(std::span<const std::uint8_t> message, Surface surface);

  // Paints the whole surface from the picture (the background where the
  // picture is not): a new or resized surface.
  void repaint(Surface surface) const;

  // Whether a frame has arrived since construction.
  bool hasPicture() const { return width_ > 0; }

 private:
  // Paints picture rectangle r; returns its device rectangle, possibly empty.
  Rect paint(const FrameRect& r, Surface surface) const;

  PixelFormat format_;
  std::uint32_t background_;
  int width_ = 0;
  int height_ = 0;
  FramePlacement place_;
  std::vector<std::uint32_t> picture_;  // device pixel values, width_ x height_
  std::array<Rect, kMaxFrameRects> shown_{};
};

}  // namespace vl
