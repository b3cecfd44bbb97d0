// When the Wayland window judges its surface hidden from the compositor's
// frame callbacks, and when shown again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frame_watch.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using Clock = FrameWatch::Clock;

struct Event {
  char kind;  // 'a' a commit asked for a callback, 'd' the answer, '?' judged
  int atMs;
  bool hidden = false;  // what '?' must find
};

// Commits every 16 ms from fromMs to toMs, each answered 8 ms later, judged
// at every whole second on the way: a show running at full rate.
std::vector<Event> steady(int fromMs, int toMs) {
  std::vector<Event> events;
  for (int t = fromMs; t < toMs; t += 16) {
    events.push_back({'a', t});
    events.push_back({'d', t + 8});
    if ((t + 16) / 1000 != (t + 8) / 1000) events.push_back({'?', t + 12});
  }
  return events;
}

std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FrameWatch, AnUnansweredCallbackHidesTheSurfaceOnlyPastTheLimitAndItsAnswerShowsIt) {
  const struct {
    const char* what;
    std::vector<Event> events;
  } cases[] = {
      {"steady answers for a minute: never hidden", steady(0, 60000)},
      {"one answer 900 ms late under load does not hide it",
       steady(0, 2000) + std::vector<Event>{{'a', 2000}, {'?', 2899, false}, {'d', 2900}} +
           steady(2900, 5000)},
      {"no answer: hidden once the oldest ask is a second old, and stays so",
       steady(0, 1000) +
           std::vector<Event>{
               {'a', 1000}, {'?', 1999, false}, {'?', 2000, true}, {'?', 600000, true}}},
      {"later commits while one is unanswered do not restart its clock",
       {{'a', 0}, {'a', 400}, {'a', 800}, {'?', 1000, true}}},
      {"the answer after being hidden shows it again, and the show goes on",
       std::vector<Event>{{'a', 0}, {'?', 1500, true}, {'d', 90000}, {'?', 90000, false}} +
           steady(90000, 95000)},
      {"no commits at all for minutes: not hidden", {{'?', 0, false}, {'?', 300000, false}}},
      {"a quiet show after its last answer: not hidden",
       steady(0, 1000) + std::vector<Event>{{'?', 240000, false}}},
  };
  const Clock::time_point t0{};
  for (const auto& c : cases) {
    FrameWatch watch = saverFrameWatch();
    for (const Event& e : c.events) {
      const auto at = t0 + std::chrono::milliseconds(e.atMs);
      if (e.kind == 'a')
        watch.asked(at);
      else if (e.kind == 'd')
        watch.answered();
      else
        EXPECT_EQ(watch.hidden(at), e.hidden) << c.what << " at " << e.atMs << " ms";
    }
  }
}

TEST(FrameWatch, SaysHowLongUntilItWouldJudgeHidden) {
  FrameWatch watch = saverFrameWatch();
  const Clock::time_point t0{};
  EXPECT_EQ(watch.untilHidden(t0), std::nullopt);
  watch.asked(t0 + 100ms);
  watch.asked(t0 + 300ms);
  EXPECT_EQ(watch.untilHidden(t0 + 400ms), std::optional<Clock::duration>(700ms));
  EXPECT_EQ(watch.untilHidden(t0 + 5s), std::optional<Clock::duration>(0ms));
  watch.answered();
  EXPECT_EQ(watch.untilHidden(t0 + 5s), std::nullopt);
}

}  // namespace
}  // namespace vl
