#pragma once
// Whether a compositor still shows a surface, judged by its frame callbacks:
// a compositor answers a commit's callback when it next shows the surface,
// and holds it while nothing of the surface is shown (the output off, the
// surface covered). Plain data over a clock; the Wayland window feeds it.
#include <chrono>
#include <optional>

namespace vl {

class FrameWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // A callback unanswered for limit means the surface is hidden. Frames
  // under load come late by a few hundred milliseconds at worst, so limit
  // must stay well above that.
  explicit FrameWatch(Clock::duration limit) : limit_(limit) {}

  // A commit asked for a callback at now. Only the oldest unanswered ask
  // counts: the window keeps one callback pending at a time.
  void asked(Clock::time_point now);
  // The compositor answered: the surface is shown (again).
  void answered();
  // Whether the surface is hidden at now. Without an unanswered ask it
  // never is, however long nothing was committed: a quiet show commits
  // nothing and is still shown.
  bool hidden(Clock::time_point now) const;
  // Whether a callback is unanswered.
  bool waiting() const { return askedAt_.has_value(); }
  // How long from now until hidden(...) would turn true if nothing is
  // answered (zero once it is); nullopt when no callback is unanswered.
  std::optional<Clock::duration> untilHidden(Clock::time_point now) const;

 private:
  Clock::duration limit_;
  std::optional<Clock::time_point> askedAt_;
};

// The watch with the saver's own limit (constants.h).
FrameWatch saverFrameWatch();

}  // namespace vl
