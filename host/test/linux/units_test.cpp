// The Linux backend's rules that need no X server: which windows the saver
// answers by raising itself, how often, how far a small hack window zooms
// the page out, when a crashing page gives up, and where a Wayland output
// lies in the compositor's layout.
// GoogleTest before X11's headers, whose macros (None) would replace its
// names.
#include <gtest/gtest.h>

#include "reload_watch.h"
#include "wayland_client.h"
#include "x11_stacking.h"

#include <chrono>
#include <optional>
#include <vector>

namespace vl::linux_backend {
namespace {

using namespace std::chrono_literals;

TEST(Placement, OnlyAViewableManagedWindowOverlappingFromAboveIsRaisedOver) {
  constexpr Window kSelf = 7;
  // The four numbers are left, top, right and bottom, not a width and height. The right and bottom
  // edges are exclusive: a window ending at x 100 only touches this area, one ending at 101 shares
  // a column of pixels with it.
  const Rect area{100, 0, 200, 100};  // the saver covers x 100-200
  // The two flags are viewable and override-redirect, in that order. The saver's own window is
  // override-redirect itself.
  const StackedWindow self{kSelf, area, true, true};
  const StackedWindow over{9, {150, 50, 300, 300}, true, false};
  const struct {
    const char* what;
    // Order decides the answer: only entries after the saver's own can count, and without that
    // entry the answer is false.
    std::vector<StackedWindow> stack;  // bottom to top
    bool want;
  } cases[] = {
      {"a managed window above, overlapping", {self, over}, true},
      {"the same window below", {over, self}, false},
      {"override-redirect (a menu, a locker, the neighbour's saver)",
       {self, {9, {150, 50, 300, 300}, true, true}},
       false},
      {"unmapped", {self, {9, {150, 50, 300, 300}, false, false}}, false},
      {"touching the left edge only", {self, {9, {0, 0, 100, 100}, true, false}}, false},
      {"one pixel over the left edge", {self, {9, {0, 0, 101, 100}, true, false}}, true},
      {"below the bottom edge", {self, {9, {100, 100, 200, 200}, true, false}}, false},
      {"ourselves not in the list", {over}, false},
      {"one of several above", {self, {8, {0, 0, 10, 10}, true, false}, over}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(managedWindowAbove(c.stack, kSelf, area), c.want) << c.what;
}

TEST(Placement, RaisesAreAQuarterSecondApart) {
  // Starting past the clock's epoch keeps t0 apart from the default time point in the last check;
  // at the epoch that call would equal the first one, which expects 250 ms.
  const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  EXPECT_EQ(raiseDelay(t0, t0), 250ms);
  EXPECT_EQ(raiseDelay(t0, t0 + 100ms), 150ms);
  EXPECT_EQ(raiseDelay(t0, t0 + 250ms), 0ms);
  EXPECT_EQ(raiseDelay(t0, t0 + 1h), 0ms) << "long after: at once";
  EXPECT_EQ(raiseDelay({}, t0), 0ms) << "never raised";
}

// The zoom is the smallest of 1, width / 384 and height / 216. For 500 x 108 that is min(1, 1.30,
// 0.5) = 0.5, so the tighter side decides and a large window never enlarges the page.
TEST(Embedding, ASmallWindowZoomsThePageOutUntilTheWholePictureFits) {
  const struct {
    int width, height;
    double want;
  } cases[] = {
      {384, 216, 1.0}, {1920, 1080, 1.0}, {383, 216, 383 / 384.0},
      {192, 500, 0.5}, {500, 108, 0.5},   {1, 1, 1 / 384.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(fitZoom(c.width, c.height), c.want) << c.width << " x " << c.height;
}

// The width and height are the mode's, before any turn or scaling. An empty logical area stands
// for a compositor that gave none.
WaylandOutput output(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                     std::int32_t scale, bool turned, std::optional<Rect> logical) {
  WaylandOutput o;
  o.x = x;
  o.y = y;
  o.modeWidth = w;
  o.modeHeight = h;
  o.scale = scale;
  o.turned = turned;
  o.logical = logical;
  return o;
}

TEST(WaylandOutputs, AnOutputLiesWhereXdgOutputSaysElseAtItsModeOverItsScale) {
  const struct {
    const char* what;
    WaylandOutput output;
    // Left, top, right, bottom: the position plus the size. The quarter turn swaps 1920 x 1080 to
    // 1080 x 1920, so from y -1080 the bottom is 840. In the last case mode over scale would give
    // 1440 x 810, so the logical area must win.
    Rect want;
  } cases[] = {
      {"scale 1", output(1920, 0, 1280, 1024, 1, false, {}), {1920, 0, 3200, 1024}},
      {"scale 2", output(0, 0, 3840, 2160, 2, false, {}), {0, 0, 1920, 1080}},
      {"a quarter turn", output(0, -1080, 1920, 1080, 1, true, {}), {0, -1080, 1080, 840}},
      // Fractional scale 1.5: wl_output says 2, xdg-output the real size.
      {"xdg-output's logical area",
       output(0, 0, 2880, 1620, 2, false, Rect{0, 0, 1920, 1080}),
       {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.output.area(), c.want) << c.what;
}

TEST(ReloadWatch, GivesUpAtTheThirdEndWithinAMinuteOnly) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  ProcessEnds ends(3, 60s);
  // Each call records an end as well as judging it, so the order of these checks matters. At 61 s
  // only the ends at 30 and 61 are within the minute; at 62 s there are three.
  EXPECT_FALSE(ends.countIsTooMany(t0));
  EXPECT_FALSE(ends.countIsTooMany(t0 + 30s));
  EXPECT_FALSE(ends.countIsTooMany(t0 + 61s)) << "the first has aged out";
  EXPECT_TRUE(ends.countIsTooMany(t0 + 62s)) << "three within 32 s";

  // Three ends in a row span 62 s here, so at most two ever fall within the minute.
  ProcessEnds spread(3, 60s);
  for (int i = 0; i < 10; ++i)
    EXPECT_FALSE(spread.countIsTooMany(t0 + i * 31s)) << "one every 31 s forever";
}

}  // namespace
}  // namespace vl::linux_backend
