/*
 * Makes decisions from plain values: monitor rectangles, command words, environment texts and
 * input readings go in, and a rectangle, size, name or verdict comes out, without a call to the
 * display or the file system. Text that cannot be read gives a defined fallback instead of an
 * exception. Some functions are two ends of one hand-over: fanOut writes the numbers explicitRect
 * reads in another process, and graceStartText writes what graceStartFrom reads. Only InputWatch
 * keeps state between calls.
 */
#include "rules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "constants.h"

namespace vl {

namespace {

std::int32_t clampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A decimal integer with an optional sign; anything else, or a value outside
// 32 bits, is 0.
std::int32_t wordToInt(const std::string& word) {
  std::string_view s = word;
  // from_chars accepts a minus but no plus, so the plus is taken off here. The second sign check
  // keeps "+-5" from being read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return 0;
  }
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Both tests are needed: from_chars stops quietly at the first foreign character, so "12px"
  // would otherwise count as 12.
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

}  // namespace

FanOut fanOut(const std::vector<Rect>& monitors, Size fallback) {
  // Monitors that share an origin are one picture shown twice (a projector
  // cloned at a smaller mode: RandR lists both): one window covers them
  // all, the size of their union, where a window for each would leave the
  // larger one partly uncovered or stack two saver windows.
  std::vector<Rect> places;
  for (const Rect& m : monitors) {
    auto same = std::find_if(places.begin(), places.end(),
                             [&m](const Rect& p) { return p.L == m.L && p.T == m.T; });
    if (same == places.end()) {
      places.push_back(m);
    } else {
      // L and T are equal, so the larger R and B give the union: 1920 x 1080 and 1024 x 768 at one
      // origin become 1920 x 1080.
      same->R = std::max(same->R, m.R);
      same->B = std::max(same->B, m.B);
    }
  }
  FanOut out;
  out.primary = {0, 0, fallback.w, fallback.h};
  for (const Rect& m : places) {
    // Places have distinct origins by now, so at most one matches and replaces the fallback.
    if (m.L == 0 && m.T == 0) {
      out.primary = m;
      continue;
    }
    // Edges become a size, as explicitRect expects: L 1920, R 3840 gives x 1920 and w 1920. The
    // difference of two 32-bit edges may need more than 32 bits.
    const std::int64_t w = std::int64_t{m.R} - m.L;
    const std::int64_t h = std::int64_t{m.B} - m.T;
    out.others.push_back(
        {"/s", std::to_string(m.L), std::to_string(m.T), std::to_string(w), std::to_string(h)});
  }
  return out;
}

std::optional<Rect> explicitRect(const std::vector<std::string>& modeArgs) {
  if (modeArgs.size() != 4) return std::nullopt;
  const std::int32_t x = wordToInt(modeArgs[0]);
  const std::int32_t y = wordToInt(modeArgs[1]);
  const std::int32_t w = wordToInt(modeArgs[2]);
  const std::int32_t h = wordToInt(modeArgs[3]);
  // The sums are taken in 64 bits and held to 32, so absurd numbers give an
  // absurd rectangle, never an overflow.
  return Rect{x, y, clampToInt32(std::int64_t{x} + w), clampToInt32(std::int64_t{y} + h)};
}

// Without a start, the grace end is the clock's maximum, so tick() stays in its grace branch until
// beginGrace() sets a real end.
InputWatch::InputWatch(std::optional<Clock::time_point> start, std::optional<Point> pointer)
    : graceEnd_(start ? *start + kInputGrace : Clock::time_point::max()), reference_(pointer) {}

void InputWatch::beginGrace(Clock::time_point start) { graceEnd_ = start + kInputGrace; }

std::string graceStartText(InputWatch::Clock::time_point start) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
}

InputWatch::Clock::time_point graceStartFrom(const std::optional<std::string>& text,
                                             InputWatch::Clock::time_point now) {
  using Clock = InputWatch::Clock;
  // from_chars would accept a minus; refusing it here keeps the instant from lying before the
  // clock's epoch.
  if (!text || text->empty() || text->front() == '-' || text->front() == '+') return now;
  std::int64_t ns = 0;
  const char* end = text->data() + text->size();
  auto [at, ec] = std::from_chars(text->data(), end, ns);
  if (ec != std::errc() || at != end) return now;
  const auto handed =
      Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
  // The order matters: once later instants are ruled out, the age in the second test cannot be
  // negative.
  if (handed > now || now - handed > kGraceHandOffMaxAge) return now;
  return handed;
}

bool InputWatch::tick(Clock::time_point now, std::optional<Point> pointer, bool anyKeyDown) {
  if (now < graceEnd_) {
    // The reference follows the pointer during the grace, so movement in that time is forgiven. A
    // failed reading keeps the last known position.
    if (pointer) reference_ = pointer;
    return false;
  }
  if (pointer) {
    // A pointer never read before (the display did not answer yet) becomes
    // the reference instead of counting as movement.
    if (!reference_) reference_ = pointer;
    // The reference stays fixed after the grace, so slow drift adds up over many ticks until it
    // passes the threshold.
    const std::int64_t dx = std::int64_t{pointer->x} - reference_->x;
    const std::int64_t dy = std::int64_t{pointer->y} - reference_->y;
    if (dx > kMoveThresholdPx || -dx > kMoveThresholdPx || dy > kMoveThresholdPx ||
        -dy > kMoveThresholdPx)
      return true;
  }
  // Reached without a pointer reading too, so keys still end the show then. A key held since the
  // grace counts on the first tick after it.
  return anyKeyDown;
}

Crop previewSource(int clientW, int clientH, int pictureW, int pictureH) {
  // Products in 64 bits: a client of any size cannot overflow them.
  const std::int64_t cw = std::max(clientW, 0);
  const std::int64_t ch = std::max(clientH, 0);
  const std::int64_t iw = pictureW;
  const std::int64_t ih = pictureH;
  Crop c;
  // Compares iw/ih with cw/ch by cross-multiplying, which avoids fractions. For a 768 x 480
  // picture and a 1920 x 1080 client, 829440 < 921600: full width is kept and the height is 829440
  // / 1920 = 432, losing 48 rows.
  if (iw * ch < ih * cw) {
    c.w = static_cast<int>(iw);
    c.h = static_cast<int>(iw * ch / std::max<std::int64_t>(cw, 1));
  } else {
    // The client is no wider in proportion than the picture, so full height is kept. A 400 x 400
    // client gives w 480 and x (768 - 480) / 2 = 144. Division rounds down, so a very narrow
    // client can give w 0. The max avoids dividing by zero.
    c.w = static_cast<int>(ih * cw / std::max<std::int64_t>(ch, 1));
    c.h = static_cast<int>(ih);
  }
  c.x = (pictureW - c.w) / 2;
  c.y = 0;
  return c;
}

Size previewFrameSize(int clientW, int clientH) {
  if (clientW <= 0 || clientH <= 0) return {0, 0};
  const std::int64_t w = clientW;
  const std::int64_t h = clientH;
  const std::int64_t longer = std::max(w, h);
  if (longer <= kMaxPreviewFrameSidePx) return {clientW, clientH};
  // The longer side comes out as exactly the cap. The shorter one rounds down and could reach 0
  // for a very thin window, hence the minimum of 1.
  const auto side = [&](std::int64_t v) {
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(1, v * kMaxPreviewFrameSidePx / longer));
  };
  return {side(w), side(h)};
}

std::optional<std::uint64_t> parseWindowId(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  int base = 10;
  // A bare "0x" is too short to match, stays decimal and is refused below because the x is left
  // over.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars would take a sign; an id has none.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

std::optional<HackTarget> hackTarget(const std::vector<std::string>& args,
                                     const std::optional<std::string>& daemonWindow) {
  bool hack = args.empty() && daemonWindow.has_value();
  bool root = false;
  std::optional<std::string> named;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // Dropping one of two dashes lets the tests below handle both spellings.
    if (a.starts_with("--")) a.remove_prefix(1);
    if (a == "-root") {
      hack = root = true;
    } else if (a == "-window-id") {
      hack = true;
      // The next word is consumed whatever it says, even "-root". With no next word the name is
      // empty, which parseWindowId refuses, so the target stays Nothing. If the option is
      // repeated, the last one wins.
      named = i + 1 < args.size() ? args[++i] : std::string();
    } else if (a.starts_with("-window-id=")) {
      hack = true;
      // 11 is the length of "-window-id=".
      named = std::string(a.substr(11));
    }
  }
  if (!hack) return std::nullopt;
  HackTarget target;
  if (named) {
    // A window asked for by name that cannot be read is not replaced by
    // another one: the caller meant that window.
    if (auto id = parseWindowId(*named)) target = {HackTarget::Kind::Window, *id};
    return target;
  }
  if (daemonWindow) {
    // Unlike a window named on the command line, an unreadable daemon window falls through: to the
    // root with -root, else to Nothing.
    if (auto id = parseWindowId(*daemonWindow)) return HackTarget{HackTarget::Kind::Window, *id};
  }
  if (root) target.kind = HackTarget::Kind::Root;
  return target;
}

}  // namespace vl

namespace vl {

bool wantsNativeWayland(const std::optional<std::string>& waylandDisplay,
                        const std::optional<std::string>& waylandSwitch) {
  if (!waylandDisplay || waylandDisplay->empty()) return false;
  if (!waylandSwitch) return true;
  // Blanks are dropped and capitals lowered, so " Off " matches "off". Any other word, even an
  // empty one, leaves the native path on.
  std::string word;
  for (char c : *waylandSwitch)
    if (c != ' ' && c != '\t') word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return !(word == "0" || word == "off" || word == "no" || word == "false");
}

std::string sessionLockName(SaverDisplay display, const std::optional<std::string>& name) {
  if (!name || name->empty()) return {};
  std::string_view text = *name;
  if (display == SaverDisplay::X11) {
    // host:display.screen; the screen is a part of the same server.
    const auto colon = text.rfind(':');
    // The dot is searched only after the last colon, so dots in a host name survive:
    // "host.lan:0.1" becomes "host.lan:0", and later "host.lan_0" in the file name.
    if (colon != std::string_view::npos) {
      const auto dot = text.find('.', colon);
      if (dot != std::string_view::npos) text = text.substr(0, dot);
    }
  }
  std::string out(kSessionLockPrefix);
  out += display == SaverDisplay::X11 ? "x11-" : "wayland-";
  // A file name, not a path: NAME_MAX is 255.
  constexpr std::size_t kMaxNameBytes = 160;
  // Replacing slashes matters for a Wayland name that is a path: the result stays a single file
  // name.
  for (char c : text.substr(0, kMaxNameBytes)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out + ".lock";
}

std::optional<int> sessionLockFdFrom(const std::optional<std::string>& value) {
  // Nine digits are at most 999999999, which fits an int. With the digits-only test below,
  // from_chars cannot fail, so its result goes unchecked.
  if (!value || value->empty() || value->size() > 9) return std::nullopt;
  if (value->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int fd = 0;
  std::from_chars(value->data(), value->data() + value->size(), fd);
  if (fd <= 2 || fd >= kMaxInheritedFd) return std::nullopt;
  return fd;
}

bool trustInheritedLock(const InheritedLock& found) {
  if (!found.named || !found.session) return false;
  const FileIdentity& a = *found.named;
  const FileIdentity& b = *found.session;
  // Inode numbers are unique only within a device, so both must match.
  return a.regular && b.regular && a.device == b.device && a.inode == b.inode &&
         found.lockedAgainstOthers && found.heldThroughNamed;
}

}  // namespace vl
