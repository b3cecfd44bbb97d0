/*
 * Keeps one start time, set by the first unanswered ask and cleared by any answer, and measures
 * the limit from it.
 */
#include "frame_watch.h"

#include <algorithm>

#include "constants.h"

namespace vl {

void FrameWatch::asked(Clock::time_point now) {
  if (!askedAt_) askedAt_ = now;
}

void FrameWatch::answered() { askedAt_.reset(); }

bool FrameWatch::hidden(Clock::time_point now) const {
  return askedAt_ && now - *askedAt_ >= limit_;
}

std::optional<FrameWatch::Clock::duration> FrameWatch::untilHidden(Clock::time_point now) const {
  if (!askedAt_) return std::nullopt;
  // Past the deadline the difference goes negative; the clamp makes it zero, matching hidden()'s
  // >=.
  return std::max(*askedAt_ + limit_ - now, Clock::duration::zero());
}

FrameWatch saverFrameWatch() { return FrameWatch(kFrameAnswerLimit); }

}  // namespace vl
