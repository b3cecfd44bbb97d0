#pragma once
// The page's frames painted by the host itself. A web view that repaints
// one box around all of a frame's changes (WebKitGTK does) pays for the
// whole window when snow falls on the roof and a guest walks on the ground
// floor in the same frame; the host paints only the rectangles that changed.
//
// The page first sends a hello (below); the host answers it with the format
// version it accepts, and only then does the page send frames. FrameChannel
// keeps that conversation: what the host must do with each message, and when
// the page's canvas must take over again. FramePainter keeps a copy of the
// picture, scales the changed rectangles into a window-sized image of device
// pixels and says which device rectangles to put on the screen. Portable: the
// platform layer owns the image's memory and window. The page's half, which
// writes these messages, is the frames bridge section of web/js/engine.js.
//
// Every number below is eight hexadecimal digits (a 32-bit two's complement
// value, most significant digit first); messages are text (a web view's
// message handler passes strings intact, byte arrays not).
//
// A hello: kFrameHelloMagic, format version, picture width, picture height,
// the rows the page fits its scale to, background colour (0xRRGGBB).
//
// A frame, in this order:
//   eight numbers: kFrameMagic, picture width, picture height, the
//     picture's left and top in the window's device pixels (may be
//     negative), scale (device pixels per picture pixel), rectangle count n
//     (0 to kMaxFrameRects), palette size p (0: the last palette stays);
//   n rectangles x, y, w, h, the same way (picture pixels, inside the picture);
//   p colours, six hexadecimal digits each (RRGGBB);
//   each rectangle's pixels, rows top to bottom: kFramePixelBase plus the
//     palette index for a pixel that changes, kFrameSkipBase plus k (1 to
//     kMaxFrameSkip) for k pixels that keep what the picture has (the
//     background in a new picture). A rectangle's characters cover exactly
//     its pixels: a skip never runs on into the next rectangle.
// A message may be longer than what it describes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace vl {

constexpr std::uint32_t kFrameMagic = 0x564C4633;       // "VLF3"
constexpr std::uint32_t kFrameHelloMagic = 0x564C4648;  // "VLFH"
// The format this host reads; a page of another one keeps its canvas.
constexpr int kFrameFormatVersion = 3;
constexpr int kFrameHelloWords = 6;
constexpr int kFrameWordDigits = 8;
constexpr int kFrameHeaderWords = 8;
constexpr int kFrameColourDigits = 6;
constexpr char kFramePixelBase = '@';
constexpr char kFrameSkipBase = ' ';
constexpr int kMaxFrameSkip = kFramePixelBase - kFrameSkipBase - 1;  // '?' skips 31
constexpr int kMaxFramePalette = 63;  // '@' + 62 is '~', the last printable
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

// One frame message, checked as far as it goes on its own (whether each
// pixel names a colour of the palette depends on the palette in use).
struct FrameMessage {
  int width = 0;
  int height = 0;
  FramePlacement place;
  int count = 0;
  std::array<FrameRect, kMaxFrameRects> rects{};
  int colours = 0;
  std::array<std::uint32_t, kMaxFramePalette> palette{};  // 0xRRGGBB
  std::string_view pixels;  // exactly the rectangles' pixel and skip characters
};

// What the page says of itself before its first frame.
struct FrameHello {
  int version = 0;
  int width = 0;
  int height = 0;
  int fittedRows = 0;
  std::uint32_t background = 0;  // 0xRRGGBB
  friend bool operator==(const FrameHello&, const FrameHello&) = default;
};

// A hello of any version; an error for anything else (the words of another
// version's hello after its version are not read).
Result<FrameHello> readHello(std::string_view message);

// The most characters a frame of a width x height picture can take: every
// rectangle the whole picture, with a whole palette.
std::size_t maxFrameChars(int width, int height);

// A message that is not one (wrong magic, a character that is not a digit,
// sizes out of range, a rectangle outside the picture, fewer characters than
// it describes) is an error.
Result<FrameMessage> readFrame(std::string_view message);

// Where each colour's bits sit in a 32-bit device pixel (X11's TrueColor
// visuals; Windows' DIBs are red 0xFF0000, green 0xFF00, blue 0xFF).
struct PixelFormat {
  std::uint32_t red = 0xFF0000;
  std::uint32_t green = 0x00FF00;
  std::uint32_t blue = 0x0000FF;
};
std::uint32_t packPixel(const PixelFormat& format, std::uint32_t rgb);

// The window's pixels: width x height, rows stride pixels apart.
struct Surface {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Adds r to the rectangles a window will put; past kMaxPutRects they become
// one box around them all, so that a frame never costs the window server
// more requests than that.
void addPutRect(std::vector<Rect>& rects, const Rect& r);

// A put request's cost in picture pixels, each shown as side x side device
// pixels (kPutRequestCostPx device pixels).
double putRequestCost(double side);

// The pixels of a picture that changed, a bit each, and the rectangles that
// show them: spans of a row a gap apart that costs less than a request are
// one, and each span grows the rectangle above it that it adds the fewest
// pixels to, when those cost less than the request they save; never one box
// around them all, and at most kMaxPutRects (past that, whatever it costs).
class ChangedPixels {
 public:
  void reset(int width, int height);
  // Pixels x to x + w - 1 of row y changed (clipped to the picture).
  void mark(int x, int y, int w);
  // Row y's bits (bit x % 64 of word x / 64: pixel x), for a caller that
  // marks pixel by pixel; it calls noted(y) after setting any.
  std::uint64_t* rowBits(int y) {
    return bits_.data() + std::size_t(y) * std::size_t(wordsPerRow_);
  }
  void noted(int y) {
    firstRow_ = std::min(firstRow_, y);
    lastRow_ = std::max(lastRow_, y);
  }
  // The rectangles (picture pixels) since the last take, top to bottom,
  // requestCost (putRequestCost) apart; every pixel is unchanged again
  // after.
  std::span<const Rect> take(double requestCost);

 private:
  void joinSpan(int y, int x0, int x1, double requestCost);
  int height_ = 0;
  int wordsPerRow_ = 0;
  std::vector<std::uint64_t> bits_;
  int firstRow_ = 0;  // rows firstRow_ to lastRow_ hold any
  int lastRow_ = -1;
  // take's work: the rectangles (L, T, R, B) and those still open to
  // growing down.
  std::vector<Rect> joined_;
  std::vector<std::size_t> open_;
};

class FramePainter {
 public:
  FramePainter(PixelFormat format, std::uint32_t backgroundRgb);

  // Takes one frame into the picture and paints what changed into surface.
  // Returns the device rectangles to put on the screen (clipped to the
  // surface, none empty); a new placement or picture size repaints the whole
  // surface. A bad message (also: a pixel outside the palette, or no palette
  // yet) changes nothing and is an error.
  Result<std::span<const Rect>> apply(std::string_view message, Surface surface);

  // Paints the whole surface from the picture (the background where the
  // picture is not): a new or resized surface.
  void repaint(Surface surface) const;

  // Whether a frame has arrived since construction.
  bool hasPicture() const { return width_ > 0; }

 private:
  // Paints picture rectangle r; returns its device rectangle, possibly empty.
  Rect paint(const FrameRect& r, Surface surface) const;
  // Picture rectangle r on the surface, clipped; possibly empty.
  Rect deviceOf(const FrameRect& r, Surface surface) const;
  // Takes rectangle r's characters (from src on) into the picture; paints
  // each run of changed pixels unless whole, noting its tiles; src ends
  // past the rectangle.
  void take(const FrameRect& r, const char*& src, Surface surface, bool whole);

  PixelFormat format_;
  std::uint32_t background_;
  int colours_ = 0;
  std::array<std::uint32_t, kMaxFramePalette> palette_{};  // device pixels
  int width_ = 0;
  int height_ = 0;
  FramePlacement place_;
  std::vector<std::uint32_t> picture_;  // device pixel values, width_ x height_
  ChangedPixels changed_;
  std::vector<Rect> shown_;
};

// The host's half of the conversation. Before the host takes over from the
// page's canvas, the page must say hello in the host's format; after that,
// its first frame must come within a short time (the caller keeps the clock
// and calls overdue()), and every frame must be one the host could paint:
// frames skip what the host already has, so none may be lost. Each
// failure closes the channel for good with one reason for the log; the
// page's canvas then shows the show.
class FrameChannel {
 public:
  enum class Step {
    Answer,    // a hello the host accepts: answer kFrameFormatVersion
    Painted,   // the frame is painted
    Fine,      // nothing to do (admit: go on and take the message)
    GiveBack,  // the canvas takes over; why() says why, once
    Closed,    // the channel was given back before: refused quietly
  };
  // How painting a frame went, from the caller's painter.
  enum class Paint { Done, BadMessage, Failed };

  // A message of chars characters, before it is copied: GiveBack when no
  // message could be that long, else Fine.
  Step admit(std::size_t chars);
  // A whole message. paint(message) paints a frame and says how it went;
  // error is its reason when it did not.
  template <class PaintFn>
  Step take(std::string_view message, PaintFn&& paint) {
    if (closed_) return Step::Closed;
    if (!readHello(message) && state_ == State::Talking) {
      std::string error;
      return painted(paint(message, error), error);
    }
    return hello(message);
  }
  // The time for the first painted frame after a hello is up: GiveBack
  // when none was painted, else Fine.
  Step overdue();
  // The host can no longer paint (its window, the display): the canvas.
  Step fail(std::string why);

  bool closed() const { return closed_; }
  bool framePainted() const { return painted_; }
  const FrameHello& page() const { return page_; }
  const std::string& why() const { return why_; }

 private:
  enum class State { AwaitHello, Talking };
  Step hello(std::string_view message);
  Step painted(Paint outcome, const std::string& error);

  State state_ = State::AwaitHello;
  bool painted_ = false;
  bool closed_ = false;
  FrameHello page_;
  std::string why_;
};

}  // namespace vl
