#include "runner_rules.h"

#include <algorithm>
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
}

CanvasPainter::CanvasPainter(PixelFormat format, std::uint32_t backgroundRgb, int width, int height)
    : format_(format),
      background_(packPixel(format, backgroundRgb)),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      picture_(std::size_t(width_) * std::size_t(height_), background_),
      seen_(std::size_t(width_) * std::size_t(height_), 0),
      colours_(kColourSlots) {}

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
  for (int col = d.L; col < d.R; ++col) first[col] = pic[x0 + (col - origin) / s];
  for (int row = d.T + 1; row < d.B; ++row)
    std::memcpy(surface.pixels + std::size_t(row) * std::size_t(surface.stride) + d.L, first + d.L,
                std::size_t(d.R - d.L) * sizeof(std::uint32_t));
}

void CanvasPainter::addChanged(const Rect& r) {
  if (r.R <= r.L || r.B <= r.T) return;
  // Joined to the tile before it in the same row of tiles.
  if (!changed_.empty()) {
    Rect& last = changed_.back();
    if (last.T == r.T && last.B == r.B && last.R == r.L) {
      last.R = r.R;
      return;
    }
  }
  changed_.push_back(r);
}

std::span<const Rect> CanvasPainter::put(std::span<const std::uint8_t> rgba, int imageWidth,
                                         int imageHeight, FrameRect r, Surface surface) {
  changed_.clear();
  if (imageWidth <= 0 || imageHeight <= 0 ||
      rgba.size() / 4 / std::size_t(imageWidth) < std::size_t(imageHeight))
    return {};
  const int x0 = std::max({r.x, 0});
  const int y0 = std::max({r.y, 0});
  const int x1 = std::min({r.x + std::max(r.w, 0), imageWidth, width_});
  const int y1 = std::min({r.y + std::max(r.h, 0), imageHeight, height_});
  if (x1 <= x0 || y1 <= y0) return {};
  painted_ = true;
  const auto* words = reinterpret_cast<const std::uint32_t*>(rgba.data());
  const int tile = kPutTileSidePx;
  for (int ty = y0 / tile * tile; ty < y1; ty += tile) {
    const int rowEnd = std::min(ty + tile, y1);
    const int rowStart = std::max(ty, y0);
    const std::size_t rowsBefore = changed_.size();
    for (int tx = x0 / tile * tile; tx < x1; tx += tile) {
      const int colStart = std::max(tx, x0);
      const int colEnd = std::min(tx + tile, x1);
      bool any = false;
      for (int y = rowStart; y < rowEnd; ++y) {
        const std::uint32_t* src = words + std::size_t(y) * std::size_t(imageWidth);
        std::uint32_t* seen = seen_.data() + std::size_t(y) * std::size_t(width_);
        // Most of a put is what the page had put before (the rest of a
        // merged rectangle): those words are not converted again.
        const std::size_t bytes = std::size_t(colEnd - colStart) * sizeof(std::uint32_t);
        if (std::memcmp(src + colStart, seen + colStart, bytes) == 0) continue;
        std::uint32_t* pic = picture_.data() + std::size_t(y) * std::size_t(width_);
        int run = -1;  // first column of the run of changed pixels
        for (int x = colStart; x < colEnd; ++x) {
          std::uint32_t word;
          std::memcpy(&word, src + x, sizeof word);
          if (word == seen[x]) {
            if (run >= 0) paintRun(y, run, x, surface);
            run = -1;
            continue;
          }
          seen[x] = word;
          const std::uint32_t v = device(word);
          if (pic[x] == v) {
            if (run >= 0) paintRun(y, run, x, surface);
            run = -1;
            continue;
          }
          pic[x] = v;
          if (run < 0) run = x;
          any = true;
        }
        if (run >= 0) paintRun(y, run, colEnd, surface);
      }
      if (any) addChanged(deviceRect(colStart, rowStart, colEnd, rowEnd, surface));
    }
    // A run of this row of tiles with the columns of one in the row above
    // grows that one down instead.
    std::size_t kept = rowsBefore;
    for (std::size_t k = rowsBefore; k < changed_.size(); ++k) {
      const Rect run = changed_[k];
      auto above =
          std::find_if(changed_.begin(), changed_.begin() + std::ptrdiff_t(rowsBefore),
                       [&](const Rect& a) { return a.B == run.T && a.L == run.L && a.R == run.R; });
      if (above != changed_.begin() + std::ptrdiff_t(rowsBefore))
        above->B = run.B;
      else
        changed_[kept++] = run;
    }
    changed_.resize(kept);
  }
  return changed_;
}

void CanvasPainter::repaint(Surface surface) const {
  for (int row = 0; row < surface.height; ++row) {
    std::uint32_t* p = surface.pixels + std::size_t(row) * std::size_t(surface.stride);
    std::fill(p, p + surface.width, background_);
  }
  for (int y = 0; y < height_; ++y) paintRun(y, 0, width_, surface);
}

}  // namespace vl
