#pragma once
// When a page whose process failed is loaded again, and when the saver gives
// up: plain data over a clock, shared by both backends.
#include <chrono>
#include <deque>
#include <optional>

namespace vl {

// How often the page's process ended lately.
class ProcessEnds {
 public:
  using Clock = std::chrono::steady_clock;
  ProcessEnds(int maxEnds, Clock::duration window) : max_(maxEnds), window_(window) {}
  // Counts one end at now; true when that makes maxEnds within the window.
  bool countIsTooMany(Clock::time_point now);

 private:
  int max_;
  Clock::duration window_;
  std::deque<Clock::time_point> ends_;
};

// The decision for each report of the page's process: a process that died
// reloads at once; one that hangs reloads only once it has hung for
// unresponsiveFor (the runtime repeats its report every few seconds while
// the hang lasts, and a busy machine's hiccup is no hang); either counts as
// an end, and the end that makes too many gives up the saver.
class ReloadRule {
 public:
  using Clock = ProcessEnds::Clock;
  enum class Action { Wait, Reload, GiveUp };
  ReloadRule(int maxEnds, Clock::duration window, Clock::duration unresponsiveFor,
             Clock::duration reportGap);
  Action exited(Clock::time_point now);
  Action unresponsive(Clock::time_point now);

 private:
  Action end(Clock::time_point now);
  ProcessEnds ends_;
  Clock::duration unresponsiveFor_;
  // Reports further apart than this belong to two hangs: the first ended.
  Clock::duration reportGap_;
  std::optional<Clock::time_point> hangSince_;
  Clock::time_point lastReport_{};
};

// The rule with the saver's own limits (constants.h).
ReloadRule saverReloadRule();

}  // namespace vl
