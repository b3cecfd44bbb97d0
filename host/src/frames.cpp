#include "frames.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>

#include "constants.h"

namespace vl {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// digits hexadecimal digits at text[at]; false when one is not a digit.
bool hexValue(std::string_view text, std::size_t at, int digits, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    // There is no bounds check here: callers first make sure that enough characters remain after
    // at.
    const int d = hexDigit(text[at + i]);
    if (d < 0) return false;
    value = value << 4 | std::uint32_t(d);
  }
  return true;
}

// The value v (0-255) in the bits of mask, rounded to the mask's width.
std::uint32_t channel(std::uint32_t mask, std::uint32_t v) {
  // A mask without bits would keep the search below from ever finding its lowest bit.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const std::uint32_t max = mask >> shift;
  // Adding 127 rounds to the nearest step. For mask 0xF800 shift is 11 and max is 31, so v = 128
  // gives (3968 + 127) / 255 = 16, which lands in the mask as 0x8000.
  return ((v * max + 127) / 255) << shift;
}

// Reads count numbers of kFrameWordDigits digits from text at at; false when
// the text ends first or a character is not a digit.
bool readWords(std::string_view text, std::size_t& at, std::int32_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    std::uint32_t u = 0;
    // at never passes the end of the text, so the subtraction cannot wrap round.
    if (text.size() - at < std::size_t(kFrameWordDigits) ||
        !hexValue(text, at, kFrameWordDigits, u))
      return false;
    at += kFrameWordDigits;
    // The bits are taken over as a signed number, which is how negative placements arrive.
    out[i] = static_cast<std::int32_t>(u);
  }
  return true;
}

// Both limits inclusive; written out so that no value (INT_MIN among them)
// needs negating.
bool within(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// A hello is a few dozen characters; a page may add to it.
constexpr std::size_t kMaxHelloChars = 1024;

}  // namespace

Result<FrameHello> readHello(std::string_view text) {
  using R = Result<FrameHello>;
  std::size_t at = 0;
  std::int32_t head[2];
  if (!readWords(text, at, head, 2) || static_cast<std::uint32_t>(head[0]) != kFrameHelloMagic)
    return R::failure("not a hello");
  FrameHello h;
  // A hello of another version counts as read, so that FrameChannel::hello can name both versions
  // in its failure.
  h.version = head[1];
  // Another version's hello may go on differently; its version is enough.
  if (h.version != kFrameFormatVersion) return h;
  std::int32_t rest[kFrameHelloWords - 2];
  if (!readWords(text, at, rest, kFrameHelloWords - 2)) return R::failure("a hello cut short");
  h.width = rest[0];
  h.height = rest[1];
  h.fittedRows = rest[2];
  h.background = static_cast<std::uint32_t>(rest[3]);
  // The order matters: fittedRows is measured against a height that has just been checked.
  if (!within(h.width, 1, kMaxFrameSidePx) || !within(h.height, 1, kMaxFrameSidePx) ||
      !within(h.fittedRows, 1, h.height) || h.background > 0xFFFFFF)
    return R::failure("a hello out of range");
  return h;
}

// The longest message readFrame could need: a full header, four words for each rectangle, a full
// palette, and rectangles that each cover the whole picture with one character per pixel. Skips
// cover at least one pixel each, so they never make a message longer. Negative sizes count as 0.
std::size_t maxFrameChars(int width, int height) {
  const std::size_t words = kFrameHeaderWords + 4 * kMaxFrameRects;
  const std::size_t area = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
  return words * kFrameWordDigits + std::size_t(kMaxFramePalette) * kFrameColourDigits +
         std::size_t(kMaxFrameRects) * area;
}

FrameChannel::Step FrameChannel::admit(std::size_t chars) {
  if (closed_) return Step::Closed;
  // While talking, the hello limit still applies as a minimum, because a reloaded page says hello
  // again and its picture may be so small that a frame is shorter than a hello. Before that, only
  // a hello is expected.
  const std::size_t most = state_ == State::Talking
                               ? std::max(kMaxHelloChars, maxFrameChars(page_.width, page_.height))
                               : kMaxHelloChars;
  if (chars <= most) return Step::Fine;
  return fail("a message of " + std::to_string(chars) + " characters, longer than any frame");
}

FrameChannel::Step FrameChannel::hello(std::string_view message) {
  auto h = readHello(message);
  if (!h) return fail("the page's first message is not a hello (" + h.error() + ")");
  if (h.value().version != kFrameFormatVersion)
    return fail("the page speaks frame format " + std::to_string(h.value().version) +
                ", this host " + std::to_string(kFrameFormatVersion));
  // A new document of the page (a reload) says hello again.
  page_ = h.value();
  state_ = State::Talking;
  // The new document has to paint its own first frame, so overdue watches again.
  painted_ = false;
  return Step::Answer;
}

FrameChannel::Step FrameChannel::painted(Paint outcome, const std::string& error) {
  switch (outcome) {
    case Paint::Done:
      // From here on overdue stays quiet, and a later bad message is reported as "a frame" rather
      // than as the first one.
      painted_ = true;
      return Step::Painted;
    case Paint::BadMessage:
      // Frames skip what the host already has, so after a lost frame the
      // picture would stay wrong where the ones that follow skip.
      return fail(std::string(painted_ ? "a frame" : "the page's first frame") +
                  " is not one this host reads (" + error + ")");
    case Paint::Failed:
      break;
  }
  return fail(error);
}

FrameChannel::Step FrameChannel::overdue() {
  // There is nothing to wait for before a hello, after a painted frame or once closed.
  if (closed_ || state_ != State::Talking || painted_) return Step::Fine;
  return fail("no frame painted within " + std::to_string(kFirstFrameTimeout.count()) +
              " ms of the page's hello");
}

// Only the first failure returns GiveBack and keeps its reason; later ones return Closed, so the
// caller is told to give back once.
FrameChannel::Step FrameChannel::fail(std::string why) {
  if (closed_) return Step::Closed;
  closed_ = true;
  why_ = std::move(why);
  return Step::GiveBack;
}

// Checks sizes and counts before the data that depends on them, and returns the first fault found.
// It changes no state outside its result.
Result<FrameMessage> readFrame(std::string_view text) {
  using R = Result<FrameMessage>;
  std::size_t at = 0;
  auto number = [&](std::int32_t& v) { return readWords(text, at, &v, 1); };
  std::int32_t head[kFrameHeaderWords];
  if (!readWords(text, at, head, kFrameHeaderWords)) return R::failure("not a frame header");
  if (static_cast<std::uint32_t>(head[0]) != kFrameMagic) return R::failure("not a frame");
  FrameMessage m;
  m.width = head[1];
  m.height = head[2];
  m.place = {head[3], head[4], head[5]};
  m.count = head[6];
  m.colours = head[7];
  if (!within(m.width, 1, kMaxFrameSidePx) || !within(m.height, 1, kMaxFrameSidePx))
    return R::failure("picture size out of range");
  if (!within(m.place.scale, 1, kMaxFrameScale)) return R::failure("scale out of range");
  if (!within(m.place.left, -kMaxFrameOffsetPx, kMaxFrameOffsetPx) ||
      !within(m.place.top, -kMaxFrameOffsetPx, kMaxFrameOffsetPx))
    return R::failure("placement out of range");
  // Both counts are limited before the loops below use them to index m.rects and m.palette.
  if (!within(m.count, 0, kMaxFrameRects)) return R::failure("rectangle count out of range");
  if (!within(m.colours, 0, kMaxFramePalette)) return R::failure("palette size out of range");
  for (int k = 0; k < m.count; ++k) {
    FrameRect& r = m.rects[k];
    if (!number(r.x) || !number(r.y) || !number(r.w) || !number(r.h))
      return R::failure("shorter than its rectangles");
    // Subtracting instead of adding keeps huge values from overflowing: in a picture 100 wide, x =
    // 90 allows w up to 10. The tests for negative x and y must come first for the same reason.
    if (r.x < 0 || r.y < 0 || r.w < 1 || r.h < 1 || r.w > m.width - r.x || r.h > m.height - r.y)
      return R::failure("rectangle " + std::to_string(k) + " outside the picture");
  }
  for (int c = 0; c < m.colours; ++c) {
    if (text.size() - at < std::size_t(kFrameColourDigits) ||
        !hexValue(text, at, kFrameColourDigits, m.palette[c]))
      return R::failure("shorter than its palette");
    at += kFrameColourDigits;
  }
  // Each rectangle's characters: pixels and skips that end with it.
  const std::size_t start = at;
  for (int k = 0; k < m.count; ++k) {
    // Pixels are counted across the whole rectangle, so a skip may run over row ends. A 4 x 2
    // rectangle starts with 8 left; three pixel characters and a skip of 5 complete it.
    std::size_t left = std::size_t(m.rects[k].w) * std::size_t(m.rects[k].h);
    while (left > 0) {
      if (at >= text.size()) return R::failure("shorter than its pixels");
      const auto c = static_cast<unsigned char>(text[at++]);
      if (c >= static_cast<unsigned char>(kFramePixelBase) &&
          c < static_cast<unsigned char>(kFramePixelBase) + kMaxFramePalette) {
        --left;
      } else if (c > static_cast<unsigned char>(kFrameSkipBase)) {
        const std::size_t skip = c - static_cast<unsigned char>(kFrameSkipBase);
        // A skip must end inside its own rectangle, since take starts each rectangle at the next
        // character.
        if (skip > left) return R::failure("a skip past rectangle " + std::to_string(k));
        left -= skip;
      } else {
        // A skip of zero also ends up here, so every accepted character brings the rectangle
        // closer to its end.
        return R::failure("a character that is neither a pixel nor a skip");
      }
    }
  }
  // This is a view into the message, not a copy, so the message must outlive the result. Anything
  // after the last rectangle is ignored.
  m.pixels = text.substr(start, at - start);
  return m;
}

// rgb holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
std::uint32_t packPixel(const PixelFormat& format, std::uint32_t rgb) {
  return channel(format.red, (rgb >> 16) & 0xFF) | channel(format.green, (rgb >> 8) & 0xFF) |
         channel(format.blue, rgb & 0xFF);
}

FramePainter::FramePainter(PixelFormat format, std::uint32_t backgroundRgb)
    : format_(format), background_(packPixel(format, backgroundRgb)) {}

Result<std::span<const Rect>> FramePainter::apply(std::string_view message, Surface surface) {
  using R = Result<std::span<const Rect>>;
  auto read = readFrame(message);
  if (!read) return R::failure(read.error());
  const FrameMessage& m = read.value();
  // Every pixel must name a colour before anything changes.
  const int colours = m.colours > 0 ? m.colours : colours_;
  if (colours == 0) return R::failure("no palette yet");
  for (char c : m.pixels)
    if (static_cast<unsigned char>(c) >= kFramePixelBase + colours)
      return R::failure("a pixel outside the palette");
  if (m.colours > 0) {
    colours_ = m.colours;
    for (int c = 0; c < colours_; ++c) palette_[c] = packPixel(format_, m.palette[c]);
  }
  const bool whole = m.width != width_ || m.height != height_ || !(m.place == place_);
  if (m.width != width_ || m.height != height_) {
    width_ = m.width;
    height_ = m.height;
    picture_.assign(std::size_t(width_) * std::size_t(height_), background_);
    changed_.reset(width_, height_);
  }
  place_ = m.place;
  const char* src = m.pixels.data();
  for (int k = 0; k < m.count; ++k) take(m.rects[k], src, surface, whole);
  // Only what changed is shown, not one box around a rectangle's changes:
  // the page merges its rectangles down to a few, and the dream's spiral
  // changes a thin ring of each.
  const std::span<const Rect> changed = changed_.take(putRequestCost(place_.scale));
  shown_.clear();
  if (whole) {
    repaint(surface);
    if (surface.width > 0 && surface.height > 0)
      shown_.push_back(Rect{0, 0, surface.width, surface.height});
  } else {
    for (const Rect& r : changed)
      if (const Rect d = deviceOf({r.L, r.T, r.R - r.L, r.B - r.T}, surface);
          d.R > d.L && d.B > d.T)
        shown_.push_back(d);
  }
  return std::span<const Rect>(shown_.data(), shown_.size());
}

void FramePainter::take(const FrameRect& r, const char*& src, Surface surface, bool whole) {
  // The run of changed pixels being gathered on the current row.
  int runX = 0;
  int runY = 0;
  int runW = 0;
  auto flush = [&] {
    if (runW == 0) return;
    paint({runX, runY, runW, 1}, surface);
    changed_.mark(runX, runY, runW);
    runW = 0;
  };
  const std::size_t area = std::size_t(r.w) * std::size_t(r.h);
  for (std::size_t i = 0; i < area;) {
    const char c = *src++;
    if (c < kFramePixelBase) {  // a skip (readFrame checked it)
      flush();
      i += std::size_t(c - kFrameSkipBase);
      continue;
    }
    const int x = r.x + int(i % std::size_t(r.w));
    const int y = r.y + int(i / std::size_t(r.w));
    picture_[std::size_t(y) * width_ + x] = palette_[c - kFramePixelBase];
    ++i;
    if (whole) continue;  // repainted whole afterwards
    if (runW > 0 && (y != runY || x != runX + runW)) flush();
    if (runW == 0) {
      runX = x;
      runY = y;
    }
    ++runW;
  }
  flush();
}

// ------------------------------------------------------------ what changed

double putRequestCost(double side) {
  return double(kPutRequestCostPx) / std::max(side * side, 1e-9);
}

void ChangedPixels::reset(int width, int height) {
  height_ = std::max(height, 0);
  wordsPerRow_ = (std::max(width, 0) + 63) / 64;
  bits_.assign(std::size_t(wordsPerRow_) * std::size_t(height_), 0);
  firstRow_ = height_;
  lastRow_ = -1;
}

void ChangedPixels::mark(int x, int y, int w) {
  if (y < 0 || y >= height_) return;
  const int x0 = std::max(x, 0);
  const int x1 = std::min<long long>((long long)x + std::max(w, 0), (long long)wordsPerRow_ * 64);
  if (x1 <= x0) return;
  std::uint64_t* bits = rowBits(y);
  for (int i = x0; i < x1; ++i) bits[i >> 6] |= std::uint64_t(1) << (i & 63);
  noted(y);
}

// Span x0 to x1 of row y into the rectangles, rows top to bottom: it grows
// the open rectangle that joining it adds the fewest pixels to, when those
// cost less than the request they save, or starts one of its own.
void ChangedPixels::joinSpan(int y, int x0, int x1, double requestCost) {
  auto extra = [&](const Rect& r) {
    const double w = std::max(r.R, x1) - std::min(r.L, x0);
    const double h = y + 1 - r.T;
    return w * h - double(r.R - r.L) * (r.B - r.T) - double(x1 - x0);
  };
  std::size_t best = open_.size();
  double bestExtra = 0;
  for (std::size_t k = 0; k < open_.size(); ++k) {
    const double e = extra(joined_[open_[k]]);
    if (best == open_.size() || e < bestExtra) {
      best = k;
      bestExtra = e;
    }
  }
  // A full list takes the span into a rectangle whatever it costs.
  const bool full = joined_.size() >= kMaxPutRects;
  if (best < open_.size() && (bestExtra < requestCost || full)) {
    Rect& r = joined_[open_[best]];
    r = {std::min(r.L, x0), r.T, std::max(r.R, x1), y + 1};
    return;
  }
  if (full) {
    Rect& r = joined_.back();
    r = {std::min(r.L, x0), std::min(r.T, y), std::max(r.R, x1), std::max(r.B, y + 1)};
    return;
  }
  open_.push_back(joined_.size());
  joined_.push_back({x0, y, x1, y + 1});
}

std::span<const Rect> ChangedPixels::take(double requestCost) {
  joined_.clear();
  open_.clear();
  for (int y = firstRow_; y <= lastRow_; ++y) {
    // Rectangles that a blank row between would already cost a request
    // stop growing.
    std::erase_if(open_, [&](std::size_t k) { return double(y - joined_[k].B) >= requestCost; });
    std::uint64_t* bits = rowBits(y);
    int spanStart = -1;
    int spanEnd = -1;
    for (int w = 0; w < wordsPerRow_; ++w) {
      std::uint64_t m = bits[w];
      bits[w] = 0;
      while (m) {
        const int p = std::countr_zero(m);
        const int len = std::countr_one(m >> p);
        const int a = w * 64 + p;
        const int b = a + len;
        m = p + len >= 64 ? 0 : m & (~std::uint64_t(0) << (p + len));
        // Spans a gap apart that costs less than a request are one.
        if (spanEnd >= 0 && (a == spanEnd || double(a - spanEnd) < requestCost)) {
          spanEnd = b;
          continue;
        }
        if (spanEnd >= 0) joinSpan(y, spanStart, spanEnd, requestCost);
        spanStart = a;
        spanEnd = b;
      }
    }
    if (spanEnd >= 0) joinSpan(y, spanStart, spanEnd, requestCost);
  }
  firstRow_ = height_;
  lastRow_ = -1;
  return joined_;
}

Rect FramePainter::deviceOf(const FrameRect& r, Surface surface) const {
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
  return {x0, y0, x1, y1};
}

Rect FramePainter::paint(const FrameRect& r, Surface surface) const {
  const Rect d = deviceOf(r, surface);
  if (d.R <= d.L) return {};
  const int s = place_.scale;
  const int x0 = d.L;
  const int x1 = d.R;
  const int y0 = d.T;
  const int y1 = d.B;
  for (int dy = y0; dy < y1; ++dy) {
    std::uint32_t* out = surface.pixels + std::size_t(dy) * surface.stride;
    // Rows of one picture row are copies of its first device row.
    const int py = int((dy - place_.top) / s);
    if (dy > y0 && (dy - place_.top) % s != 0) {
      std::copy(out - surface.stride + x0, out - surface.stride + x1, out + x0);
      continue;
    }
    // Each picture pixel fills a run of s device pixels: one division per
    // row, not per pixel (a whole frame at scale 5 is two million pixels).
    const std::uint32_t* in = picture_.data() + std::size_t(py) * width_;
    int px = (x0 - place_.left) / s;  // x0 >= the picture's left: never negative
    int runEnd = place_.left + (px + 1) * s;
    for (int dx = x0; dx < x1; ++px, runEnd += s) {
      const std::uint32_t v = in[px];
      for (const int stop = std::min(runEnd, x1); dx < stop; ++dx) out[dx] = v;
    }
  }
  return {x0, y0, x1, y1};
}

// The background goes down first, so whatever the picture does not cover is cleared. Only the
// visible width is filled, not the rest of the stride.
void FramePainter::repaint(Surface surface) const {
  for (int y = 0; y < surface.height; ++y) {
    std::uint32_t* row = surface.pixels + std::size_t(y) * surface.stride;
    std::fill(row, row + surface.width, background_);
  }
  // A width of 0 means that there is no picture yet, and the surface shows background alone.
  if (width_ > 0) paint({0, 0, width_, height_}, surface);
}

void addPutRect(std::vector<Rect>& rects, const Rect& r) {
  if (rects.size() < kMaxPutRects) {
    rects.push_back(r);
    return;
  }
  Rect all = r;
  for (const Rect& d : rects)
    all = {std::min(all.L, d.L), std::min(all.T, d.T), std::max(all.R, d.R), std::max(all.B, d.B)};
  rects.assign(1, all);
}

}  // namespace vl
