#pragma once
// Pure rules both platform backends share.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace vl {

// Monitor fan-out: the rectangle this process covers, and the arguments of
// one new process for every other monitor.
struct FanOut {
  Rect primary;
  std::vector<std::vector<std::string>> others;
  friend bool operator==(const FanOut&, const FanOut&) = default;
};

// monitors in enumeration order; fallback is the primary screen's size,
// used when no monitor lies at the origin.
FanOut fanOut(const std::vector<Rect>& monitors, Size fallback);

// The rectangle of exactly four mode arguments x y w h; nullopt for any other
// count. A word that is not a decimal integer counts as 0.
std::optional<Rect> explicitRect(const std::vector<std::string>& modeArgs);

// The input watch's decision, one tick at a time.
class InputWatch {
 public:
  using Clock = std::chrono::steady_clock;
  InputWatch(Clock::time_point start, std::optional<Point> pointer);
  // True when the process must end: after the grace second, the pointer more
  // than kMoveThresholdPx from the reference on either axis, or a key down.
  // pointer is nullopt when it could not be read (nothing moves then).
  bool tick(Clock::time_point now, std::optional<Point> pointer, bool anyKeyDown);

 private:
  Clock::time_point graceEnd_;
  std::optional<Point> reference_;
};

// The preview's source rectangle: the largest centred part of an iw x ih
// picture with the client's proportions.
struct Crop {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const Crop&, const Crop&) = default;
};
Crop previewSource(int clientW, int clientH, int pictureW, int pictureH);

}  // namespace vl
