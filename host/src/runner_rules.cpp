#include "runner_rules.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "constants.h"

namespace vl {

ShowPath chooseShowPath(std::optional<std::string_view> variable, std::string_view online) {
  if (variable && *variable == "webview") return ShowPath::WebView;
  if (variable && *variable == "runner") return ShowPath::Runner;
  // The online copy is a page for a browser, reached through the probe.
  if (!online.empty()) return ShowPath::WebView;
  return kRunnerByDefault ? ShowPath::Runner : ShowPath::WebView;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text at at starts with word, letters compared without case.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value of attribute name inside one tag's text (between "<script" and
// ">"), quoted or not; nullopt when the tag has none.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (!(i == 0 || isSpace(tag[i - 1])) || !startsWithNoCase(tag, i, name)) continue;
    std::size_t at = i + name.size();
    while (at < tag.size() && isSpace(tag[at])) ++at;
    if (at >= tag.size() || tag[at] != '=') continue;
    ++at;
    while (at < tag.size() && isSpace(tag[at])) ++at;
    if (at >= tag.size()) return std::string();
    const char quote = tag[at];
    if (quote == '"' || quote == '\'') {
      const std::size_t end = tag.find(quote, at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(tag.substr(at + 1, end - at - 1));
    }
    std::size_t end = at;
    while (end < tag.size() && !isSpace(tag[end])) ++end;
    return std::string(tag.substr(at, end - at));
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> documentScripts(std::string_view html) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (startsWithNoCase(html, at, "<!--")) {
      const std::size_t end = html.find("-->", at + 4);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    if (!startsWithNoCase(html, at, "<script") || at + 7 >= html.size() ||
        !(isSpace(html[at + 7]) || html[at + 7] == '>')) {
      ++at;
      continue;
    }
    const std::size_t close = html.find('>', at);
    if (close == std::string_view::npos) break;
    if (auto src = attribute(html.substr(at + 7, close - at - 7), "src"); src && !src->empty()) {
      std::string_view path = *src;
      if (path.starts_with("./")) path.remove_prefix(2);
      while (path.starts_with('/')) path.remove_prefix(1);
      out.emplace_back(path);
    }
    at = close + 1;
  }
  return out;
}

std::string queryOf(std::string_view url) {
  const std::size_t q = url.find('?');
  if (q == std::string_view::npos) return {};
  const std::size_t hash = url.find('#', q);
  return std::string(url.substr(q, hash == std::string_view::npos ? url.npos : hash - q));
}

std::optional<double> cssPixels(std::string_view text) {
  if (!text.ends_with("px") || text.size() < 3) return std::nullopt;
  text.remove_suffix(2);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// ------------------------------------------------------------ the painter

namespace {
constexpr std::size_t kColourSlots = 256;

// Whether eight pixels are the same in a and b, compared inline: a call
// to memcmp for each eight costs more than the comparison.
bool sameEight(const std::uint32_t* a, const std::uint32_t* b) {
  std::uint64_t x[4];
  std::uint64_t y[4];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}
}  // namespace

CanvasPainter::CanvasPainter(PixelFormat format, std::uint32_t backgroundRgb, int width, int height)
    : format_(format),
      background_(packPixel(format, backgroundRgb)),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      picture_(std::size_t(width_) * std::size_t(height_), background_),
      seen_(std::size_t(width_) * std::size_t(height_), 0),
      colours_(kColourSlots) {
  changed_.reset(width_, height_);
}

bool CanvasPainter::place(FramePlacement placement) {
  placement.scale = std::clamp(placement.scale, 1, kMaxFrameScale);
  placement.left = std::clamp(placement.left, -kMaxFrameOffsetPx, kMaxFrameOffsetPx);
  placement.top = std::clamp(placement.top, -kMaxFrameOffsetPx, kMaxFrameOffsetPx);
  if (placement == place_) return false;
  place_ = placement;
  return true;
}

std::uint32_t CanvasPainter::device(std::uint32_t word) {
  Colour& slot = colours_[(word * 2654435761u) >> 24];
  if (!slot.set || slot.word != word) {
    // R, G, B, A in memory: on this little-endian word R is the low byte.
    const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&word);
    slot = {word, packPixel(format_, std::uint32_t(b[0]) << 16 | std::uint32_t(b[1]) << 8 | b[2]),
            true};
  }
  return slot.value;
}

bool CanvasPainter::setZoom(double zoom) {
  zoom = std::isfinite(zoom) ? std::clamp(zoom, 1.0 / 64, 1.0) : 1.0;
  if (zoom == zoom_) return false;
  zoom_ = zoom;
  return true;
}

Rect CanvasPainter::deviceRect(int x0, int y0, int x1, int y1, Surface surface) const {
  const long long s = place_.scale;
  auto at = [&](long long v, int limit) {
    // Device pixel d shows picture pixel floor(d / zoom): the picture's
    // edges begin where that changes.
    if (zoom_ < 1.0) v = static_cast<long long>(std::ceil(double(v) * zoom_ - 1e-9));
    return int(std::clamp<long long>(v, 0, limit));
  };
  return {at(place_.left + x0 * s, surface.width), at(place_.top + y0 * s, surface.height),
          at(place_.left + x1 * s, surface.width), at(place_.top + y1 * s, surface.height)};
}

void CanvasPainter::paintPixel(int x, int y, std::uint32_t value, Surface surface) const {
  const Rect d = deviceRect(x, y, x + 1, y + 1, surface);
  for (int row = d.T; row < d.B; ++row) {
    std::uint32_t* p = surface.pixels + std::size_t(row) * std::size_t(surface.stride);
    std::fill(p + d.L, p + d.R, value);
  }
}

// Picture pixels x0 to x1 of row y, from the picture: the first device row
// scaled, the others copies of it.
void CanvasPainter::paintRun(int y, int x0, int x1, Surface surface) const {
  const Rect d = deviceRect(x0, y, x1, y + 1, surface);
  if (d.R <= d.L || d.B <= d.T) return;
  if (zoom_ < 1.0) {
    for (int x = x0; x < x1; ++x)
      paintPixel(x, y, picture_[std::size_t(y) * std::size_t(width_) + std::size_t(x)], surface);
    return;
  }
  const int s = place_.scale;
  std::uint32_t* first = surface.pixels + std::size_t(d.T) * std::size_t(surface.stride);
  const std::uint32_t* pic = picture_.data() + std::size_t(y) * std::size_t(width_);
  // The device column where picture pixel x0 begins (it may lie left of
  // the surface).
  const long long origin = place_.left + (long long)x0 * s;
  for (int col = d.L; col < d.R;) {
    const int x = x0 + int((col - origin) / s);
    const int end = int(std::min<long long>(origin + (long long)(x - x0 + 1) * s, d.R));
    std::fill(first + col, first + end, pic[x]);
    col = end;
  }
  // Most runs are a pixel or two (the dream's spiral moves a step at a
  // time), where a loop beats a call to memcpy for each row.
  const int width = d.R - d.L;
  for (int row = d.T + 1; row < d.B; ++row) {
    std::uint32_t* to = surface.pixels + std::size_t(row) * std::size_t(surface.stride) + d.L;
    if (width <= 16)
      for (int i = 0; i < width; ++i) to[i] = first[d.L + i];
    else
      std::memcpy(to, first + d.L, std::size_t(width) * sizeof(std::uint32_t));
  }
}

// Row y's pixels x0 to x1 from the page: what changed is painted and noted.
void CanvasPainter::putRow(const std::uint32_t* src, int y, int x0, int x1, Surface surface) {
  std::uint32_t* seen = seen_.data() + std::size_t(y) * std::size_t(width_);
  // Most of a put is what the page had put before (the rest of a merged
  // rectangle): a row like that costs one comparison.
  if (std::memcmp(src + x0, seen + x0, std::size_t(x1 - x0) * sizeof(std::uint32_t)) == 0) return;
  std::uint32_t* pic = picture_.data() + std::size_t(y) * std::size_t(width_);
  std::uint64_t* bits = changed_.rowBits(y);
  bool any = false;
  int run = -1;  // first column of the run of changed pixels
  for (int x = x0; x < x1; ++x) {
    // Stretches the page left as they were go eight pixels at a time.
    while (x + 8 <= x1 && sameEight(src + x, seen + x)) {
      if (run >= 0) paintRun(y, run, x, surface);
      run = -1;
      x += 8;
    }
    if (x >= x1) break;
    std::uint32_t word;
    std::memcpy(&word, src + x, sizeof word);
    std::uint32_t v = 0;
    const bool changed = word != seen[x] && (seen[x] = word, v = device(word), pic[x] != v);
    if (!changed) {
      if (run >= 0) paintRun(y, run, x, surface);
      run = -1;
      continue;
    }
    pic[x] = v;
    bits[x >> 6] |= std::uint64_t(1) << (x & 63);
    if (run < 0) run = x;
    any = true;
  }
  if (run >= 0) paintRun(y, run, x1, surface);
  if (any) changed_.noted(y);
}

void CanvasPainter::put(std::span<const std::uint8_t> rgba, int imageWidth, int imageHeight,
                        FrameRect r, Surface surface) {
  if (imageWidth <= 0 || imageHeight <= 0 ||
      rgba.size() / 4 / std::size_t(imageWidth) < std::size_t(imageHeight))
    return;
  const int x0 = std::max({r.x, 0});
  const int y0 = std::max({r.y, 0});
  const int x1 = std::min({r.x + std::max(r.w, 0), imageWidth, width_});
  const int y1 = std::min({r.y + std::max(r.h, 0), imageHeight, height_});
  if (x1 <= x0 || y1 <= y0) return;
  painted_ = true;
  const auto* words = reinterpret_cast<const std::uint32_t*>(rgba.data());
  for (int y = y0; y < y1; ++y)
    putRow(words + std::size_t(y) * std::size_t(imageWidth), y, x0, x1, surface);
}

std::span<const Rect> CanvasPainter::take(Surface surface) {
  shown_.clear();
  for (const Rect& r : changed_.take(putRequestCost(double(place_.scale) * zoom_))) {
    const Rect d = deviceRect(r.L, r.T, r.R, r.B, surface);
    if (d.R > d.L && d.B > d.T) shown_.push_back(d);
  }
  return shown_;
}

void CanvasPainter::repaint(Surface surface) const {
  // Each pixel written once: the background only around the picture's
  // rows, which paint the rest (a window-sized image is megabytes, and
  // the first frame waits for it).
  const Rect shown = deviceRect(0, 0, width_, height_, surface);
  const bool any = shown.R > shown.L && shown.B > shown.T;
  for (int row = 0; row < surface.height; ++row) {
    std::uint32_t* p = surface.pixels + std::size_t(row) * std::size_t(surface.stride);
    if (!any || row < shown.T || row >= shown.B) {
      std::fill(p, p + surface.width, background_);
      continue;
    }
    std::fill(p, p + shown.L, background_);
    std::fill(p + shown.R, p + surface.width, background_);
  }
  for (int y = 0; y < height_; ++y) paintRun(y, 0, width_, surface);
}

}  // namespace vl
