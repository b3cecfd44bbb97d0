/*
 * Turns reports about a page process into wait, reload or give up. Deaths and hangs that lasted
 * long enough feed one sliding count, so a mix of both can use it up.
 */
#include "reload_rule.h"

#include "constants.h"

namespace vl {

bool ProcessEnds::countIsTooMany(Clock::time_point now) {
  // Pushed before the trim, so front() exists and the loop stops at this entry at the latest, its
  // age being 0.
  ends_.push_back(now);
  while (now - ends_.front() > window_) ends_.pop_front();
  return static_cast<int>(ends_.size()) >= max_;
}

ReloadRule::ReloadRule(int maxEnds, Clock::duration window, Clock::duration unresponsiveFor,
                       Clock::duration reportGap)
    : ends_(maxEnds, window), unresponsiveFor_(unresponsiveFor), reportGap_(reportGap) {}

ReloadRule::Action ReloadRule::end(Clock::time_point now) {
  hangSince_.reset();
  return ends_.countIsTooMany(now) ? Action::GiveUp : Action::Reload;
}

ReloadRule::Action ReloadRule::exited(Clock::time_point now) { return end(now); }

ReloadRule::Action ReloadRule::unresponsive(Clock::time_point now) {
  // lastReport_ is read only while a hang is open, so its initial value never counts. After end()
  // clears hangSince_, the next report starts measuring afresh.
  if (!hangSince_ || now - lastReport_ > reportGap_) hangSince_ = now;
  lastReport_ = now;
  if (now - *hangSince_ < unresponsiveFor_) return Action::Wait;
  return end(now);
}

ReloadRule saverReloadRule() {
  return ReloadRule(kWebProcessEndsMax, kWebProcessEndsWindow, kUnresponsiveBeforeReload,
                    kUnresponsiveReportGap);
}

}  // namespace vl
