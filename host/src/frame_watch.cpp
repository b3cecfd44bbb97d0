#include "frame_watch.h"

#include <algorithm>

#include "constants.h"

namespace vl {

bool FrameWatch::shouldAsk(Clock::time_point now) const {
  return !askedAt_ && (!lastAsked_ || now - *lastAsked_ >= askEvery_);
}

void FrameWatch::asked(Clock::time_point now) {
  if (!askedAt_) askedAt_ = now;
  lastAsked_ = now;
}

void FrameWatch::answered() { askedAt_.reset(); }

bool FrameWatch::hidden(Clock::time_point now) const {
  return askedAt_ && now - *askedAt_ >= limit_;
}

std::optional<FrameWatch::Clock::duration> FrameWatch::untilHidden(Clock::time_point now) const {
  if (!askedAt_) return std::nullopt;
  return std::max(*askedAt_ + limit_ - now, Clock::duration::zero());
}

FrameWatch saverFrameWatch() { return FrameWatch(kFrameAnswerLimit, kFrameAskEvery); }

}  // namespace vl
