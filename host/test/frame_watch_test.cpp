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
  // 'c' a commit showing a frame (it asks for a callback when the watch
  // wants one), 'd' the compositor's answer, '?' judged
  char kind;
  int atMs;
  bool hidden = false;  // what '?' must find
};
using Events = std::vector<Event>;

Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A frame every 16 ms from fromMs to toMs, each answered 8 ms later unless
// the compositor answers nothing, judged at every whole second on the way:
// a show at full rate.
Events frames(int fromMs, int toMs, bool answered = true) {
  Events events;
  for (int t = fromMs; t < toMs; t += 16) {
    events.push_back({'c', t});
    if (answered) events.push_back({'d', t + 8});
    if (answered && (t + 16) / 1000 != (t + 8) / 1000) events.push_back({'?', t + 12});
  }
  return events;
}

// A compositor that answers only the callbacks asked for: the driver
// delivers a 'd' only when one is unanswered.
void play(FrameWatch& watch, const char* what, const Events& events) {
  const Clock::time_point t0{};
  bool waiting = false;
  for (const Event& e : events) {
    const auto at = t0 + std::chrono::milliseconds(e.atMs);
    if (e.kind == 'c' && watch.shouldAsk(at)) {
      watch.asked(at);
      waiting = true;
    } else if (e.kind == 'd' && waiting) {
      watch.answered();
      waiting = false;
    } else if (e.kind == '?') {
      EXPECT_EQ(watch.hidden(at), e.hidden) << what << " at " << e.atMs << " ms";
    }
  }
}

TEST(FrameWatch, AnUnansweredCallbackHidesTheSurfaceOnlyPastTheLimitAndItsAnswerShowsIt) {
  const struct {
    const char* what;
    Events events;
  } cases[] = {
      {"steady answers for a minute: never hidden", frames(0, 60000)},
      {"one answer 900 ms late under load does not hide it",
       frames(0, 2000) + frames(2000, 2900, false) + Events{{'?', 2899, false}, {'d', 2900}} +
           frames(2900, 5000)},
      {"no answer from 1 s on: not hidden a second later, hidden within the limit and one ask "
       "interval, and stays so",
       frames(0, 1000) + frames(1000, 4000, false) +
           Events{{'?', 1999, false}, {'?', 2300, true}, {'?', 600000, true}}},
      {"the answer after being hidden shows it again, and the show goes on",
       Events{{'c', 0}, {'?', 1500, true}, {'d', 90000}, {'?', 90000, false}} +
           frames(90000, 95000)},
      {"no commits at all for minutes: not hidden", Events{{'?', 0, false}, {'?', 300000, false}}},
      {"a quiet show after its last answer: not hidden",
       frames(0, 1000) + Events{{'?', 240000, false}}},
  };
  for (const auto& c : cases) {
    FrameWatch watch = saverFrameWatch();
    play(watch, c.what, c.events);
  }
}

TEST(FrameWatch, AsksWithAFrameAtMostEveryIntervalAndSaysWhenItWouldJudge) {
  FrameWatch watch = saverFrameWatch();
  const Clock::time_point t0{};
  EXPECT_TRUE(watch.shouldAsk(t0));
  EXPECT_EQ(watch.untilHidden(t0), std::nullopt);
  watch.asked(t0 + 100ms);
  // Unanswered: no second ask, and the first one's clock runs on.
  EXPECT_FALSE(watch.shouldAsk(t0 + 900ms));
  EXPECT_EQ(watch.untilHidden(t0 + 400ms), std::optional<Clock::duration>(700ms));
  EXPECT_EQ(watch.untilHidden(t0 + 5s), std::optional<Clock::duration>(0ms));
  watch.answered();
  EXPECT_EQ(watch.untilHidden(t0 + 5s), std::nullopt);
  watch.asked(t0 + 6s);
  watch.answered();
  EXPECT_FALSE(watch.shouldAsk(t0 + 6s + 249ms));
  EXPECT_TRUE(watch.shouldAsk(t0 + 6s + 250ms));
}

}  // namespace
}  // namespace vl
