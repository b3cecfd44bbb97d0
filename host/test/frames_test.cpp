#include "frames.h"

#include "constants.h"
#include "runner_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vl {
namespace {

// The test palette: colour i is 0x0i0i0i + 0x102030, so a device pixel
// names its palette index.
constexpr std::uint32_t colour(int i) { return 0x102030u + 0x010101u * std::uint32_t(i); }

std::string word(std::int32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

// A frame message as the page builds it; pixels are palette indices, and a
// negative value -k a skip of k pixels. With colours > 0 the message
// carries that many palette entries.
std::string frame(int w, int h, FramePlacement p, const std::vector<FrameRect>& rects,
                  const std::vector<int>& pixels, int colours = 16) {
  std::string m;
  for (std::int32_t v : {std::int32_t(kFrameMagic), w, h, p.left, p.top, p.scale,
                         std::int32_t(rects.size()), colours})
    m += word(v);
  for (const FrameRect& r : rects)
    for (int v : {r.x, r.y, r.w, r.h}) m += word(v);
  for (int i = 0; i < colours; ++i) m += word(std::int32_t(colour(i))).substr(2);
  for (int v : pixels) m += v < 0 ? char(kFrameSkipBase - v) : char(kFramePixelBase + v);
  return m;
}

constexpr std::uint32_t kBg = 0x14121F;
constexpr std::uint32_t kJunk = 0xDEAD;

struct Screen {
  std::vector<std::uint32_t> pixels;
  Surface s;
  Screen(int w, int h, int stride) : pixels(std::size_t(stride) * h, kJunk) {
    s = {pixels.data(), w, h, stride};
  }
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * s.stride + x]; }
};

// A whole-picture rectangle's pixels where only the given ones change
// (to colour 9), the rest skipped.
std::vector<int> changing(int w, int h, const std::vector<std::pair<int, int>>& at) {
  std::vector<int> out;
  int skip = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (std::find(at.begin(), at.end(), std::pair{x, y}) == at.end()) {
        ++skip;
        continue;
      }
      for (; skip > 0; skip -= std::min(skip, kMaxFrameSkip))
        out.push_back(-std::min(skip, kMaxFrameSkip));
      out.push_back(9);
    }
  for (; skip > 0; skip -= std::min(skip, kMaxFrameSkip))
    out.push_back(-std::min(skip, kMaxFrameSkip));
  return out;
}

// The frames bridge joins what changed as the show runner does: spans and
// rows a gap apart that costs less than one more request (kPutRequestCostPx
// device pixels) are one rectangle, never one box around all. A 64 x 32
// picture, one rectangle over all of it each frame, as the page's merged
// rectangles often are; the rectangles in picture pixels.
TEST(Frames, WhatChangedIsJoinedWhereTheAddedPixelsCostLessThanARequest) {
  struct Case {
    const char* what;
    int scale;  // a request costs 1000 / scale² picture pixels
    std::vector<std::pair<int, int>> changed;
    std::vector<Rect> want;
  } cases[] = {
      {"far apart: two boxes", 2, {{1, 1}, {62, 30}}, {{1, 1, 2, 2}, {62, 30, 63, 31}}},
      {"across a tile's edge", 2, {{7, 2}, {8, 3}}, {{7, 2, 9, 4}}},
      {"one tile, two pixels", 2, {{2, 2}, {5, 6}}, {{2, 2, 6, 7}}},
      // Two 8 x 8 tiles apart, and a thin diagonal through four tiles, as
      // the dream's spiral draws: one rectangle each.
      {"two tiles apart in a row", 2, {{1, 1}, {20, 1}}, {{1, 1, 21, 2}}},
      {"a diagonal through four tiles",
       2,
       {{0, 0}, {4, 4}, {8, 8}, {12, 12}, {16, 16}, {20, 20}, {24, 24}, {28, 28}},
       {{0, 0, 29, 29}}},
      // At scale 8 a request is 15.6 picture pixels: a gap of 18 parts
      // them, at scale 5 (40) it does not.
      {"a gap of 18 at scale 8", 8, {{1, 1}, {20, 1}}, {{1, 1, 2, 2}, {20, 1, 21, 2}}},
      {"a gap of 18 at scale 5", 5, {{1, 1}, {20, 1}}, {{1, 1, 21, 2}}},
      {"twenty blank rows at scale 8", 8, {{1, 1}, {1, 22}}, {{1, 1, 2, 2}, {1, 22, 2, 23}}},
      {"nothing", 2, {}, {}},
  };
  constexpr int w = 64;
  constexpr int h = 32;
  for (const Case& c : cases) {
    const int s = c.scale;
    Screen screen(w * s, h * s, w * s);
    FramePainter painter({}, kBg);
    ASSERT_TRUE(painter.apply(frame(w, h, {0, 0, s}, {{0, 0, w, h}}, std::vector<int>(w * h, 1)),
                              screen.s));
    auto shown = painter.apply(frame(w, h, {0, 0, s}, {{0, 0, w, h}}, changing(w, h, c.changed), 0),
                               screen.s);
    ASSERT_TRUE(shown) << shown.error();
    std::vector<Rect> want;
    for (const Rect& r : c.want) want.push_back({r.L * s, r.T * s, r.R * s, r.B * s});
    const std::vector<Rect> got(shown.value().begin(), shown.value().end());
    EXPECT_EQ(got, want) << c.what;
    for (auto [x, y] : c.changed) EXPECT_EQ(screen.at(s * x + 1, s * y + 1), colour(9)) << c.what;

    // The show runner's painter, given the same change, puts the same.
    CanvasPainter runner({}, kBg, w, h);
    runner.place({0, 0, s});
    Screen other(w * s, h * s, w * s);
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4, 0x40);
    runner.put(rgba, w, h, {0, 0, w, h}, other.s);
    runner.take(other.s);
    for (auto [x, y] : c.changed) rgba[(std::size_t(y) * w + x) * 4] = 0xFF;
    runner.put(rgba, w, h, {0, 0, w, h}, other.s);
    const auto joined = runner.take(other.s);
    EXPECT_EQ(std::vector<Rect>(joined.begin(), joined.end()), got) << c.what;
  }
}

TEST(Frames, BadMessagesAreErrorsAndLongerOnesAreFine) {
  const FramePlacement p{0, 0, 1};
  const std::string good = frame(3, 2, p, {{0, 0, 3, 2}}, {1, 2, 3, 4, 5, 6});
  auto read = readFrame(good);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value().colours, 16);
  EXPECT_EQ(read.value().palette[3], colour(3));
  EXPECT_EQ(read.value().pixels, "ABCDEF");
  EXPECT_TRUE(readFrame(good + "xyz")) << "longer than it says";
  EXPECT_TRUE(readFrame(frame(3, 2, p, {}, {}, 0))) << "nothing changed, palette kept";
}

// The shared examples of messages (test/fixtures/frames.json), one entry a
// line: what, text, ok.
struct Example {
  std::string what;
  std::string text;
  bool ok = false;
};

std::vector<Example> examples(const std::string& list) {
  std::ifstream in(VL_TEST_FRAMES_FIXTURE);
  std::vector<Example> out;
  const std::regex entry(R"re(^\s*\{"what":"([^"]*)","text":"([^"]*)","ok":(true|false)\})re");
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    std::smatch m;
    if (line.find("\"" + list + "\": [") != std::string::npos)
      current = list;
    else if (line.find("]") == line.find_first_not_of(' '))
      current.clear();
    else if (current == list && std::regex_search(line, m, entry))
      out.push_back({m[1], m[2], m[3] == "true"});
  }
  return out;
}

TEST(Frames, TheSharedExamplesReadAsTheySay) {
  const auto frames = examples("frames");
  const auto hellos = examples("hellos");
  ASSERT_GT(frames.size(), 40u) << "read " VL_TEST_FRAMES_FIXTURE;
  ASSERT_GT(hellos.size(), 5u);
  for (const auto& e : frames) {
    auto read = readFrame(e.text);
    EXPECT_EQ(bool(read), e.ok) << e.what << (read ? "" : ": " + read.error());
  }
  for (const auto& e : hellos) {
    auto read = readHello(e.text);
    EXPECT_EQ(bool(read), e.ok) << e.what << (read ? "" : ": " + read.error());
  }
  // The page's own hello, as the page's tests see it sent, says what the
  // page's constants say,
  ASSERT_EQ(hellos[0].what, "the page");
  auto page = readHello(hellos[0].text);
  ASSERT_TRUE(page);
  // and the facts the host read from the page's constants at build time.
  EXPECT_EQ(page.value(),
            (FrameHello{kFrameFormatVersion, kPagePictureWidthPx, kPagePictureHeightPx,
                        kPagePictureFittedRowsPx, kPageBackgroundRgb}));
}

TEST(Frames, ScalesPlacesAndClipsToTheSurface) {
  // A 3 x 2 picture at scale 2, one device pixel left of the surface and one
  // down, on a 6 x 6 surface whose rows are 8 apart.
  Screen screen(6, 6, 8);
  FramePainter painter({}, kBg);
  const auto first = frame(3, 2, {-1, 1, 2}, {{0, 0, 3, 2}}, {1, 2, 3, 4, 5, 6});
  auto shown = painter.apply(first, screen.s);
  ASSERT_TRUE(shown) << shown.error();
  ASSERT_EQ(shown.value().size(), 1u);
  EXPECT_EQ(shown.value()[0], (Rect{0, 0, 6, 6})) << "the first frame shows everything";
  const std::uint32_t B = kBg, a = colour(1), b = colour(2), c = colour(3), d = colour(4),
                      e = colour(5), f = colour(6);
  const std::vector<std::vector<std::uint32_t>> want = {
      {B, B, B, B, B, B}, {a, b, b, c, c, B}, {a, b, b, c, c, B},
      {d, e, e, f, f, B}, {d, e, e, f, f, B}, {B, B, B, B, B, B},
  };
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(screen.at(x, y), want[y][x]) << x << "," << y;
    EXPECT_EQ(screen.at(6, y), kJunk) << "nothing written past the width";
  }

  // One changed pixel, half outside on the left, in a message that keeps
  // the palette: only its visible device pixels are written and shown.
  auto next = painter.apply(frame(3, 2, {-1, 1, 2}, {{0, 1, 1, 1}}, {7}, 0), screen.s);
  ASSERT_TRUE(next) << next.error();
  ASSERT_EQ(next.value().size(), 1u);
  EXPECT_EQ(next.value()[0], (Rect{0, 3, 1, 5}));
  EXPECT_EQ(screen.at(0, 3), colour(7));
  EXPECT_EQ(screen.at(0, 4), colour(7));
  EXPECT_EQ(screen.at(1, 3), e);

  // A rectangle wholly outside the surface shows nothing.
  Screen small(2, 2, 2);
  FramePainter corner({}, kBg);
  ASSERT_TRUE(corner.apply(first, small.s));
  auto none = corner.apply(frame(3, 2, {-1, 1, 2}, {{2, 1, 1, 1}}, {9}), small.s);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(Frames, APlacementOrSizeChangeRepaintsAndABadFrameChangesNothing) {
  Screen screen(4, 4, 4);
  FramePainter painter({}, kBg);
  EXPECT_FALSE(painter.apply(frame(2, 2, {0, 0, 2}, {{0, 0, 1, 1}}, {1}, 0), screen.s))
      << "no palette yet";
  ASSERT_TRUE(painter.apply(frame(2, 2, {0, 0, 2}, {{0, 0, 2, 2}}, {1, 2, 3, 4}), screen.s));
  // Moved one pixel right with one pixel changed: the whole surface again,
  // the unchanged pixels from the kept picture.
  auto moved = painter.apply(frame(2, 2, {1, 0, 2}, {{1, 1, 1, 1}}, {9}, 0), screen.s);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved.value().size(), 1u);
  EXPECT_EQ(moved.value()[0], (Rect{0, 0, 4, 4}));
  EXPECT_EQ(screen.at(0, 0), kBg);
  EXPECT_EQ(screen.at(1, 0), colour(1));
  EXPECT_EQ(screen.at(3, 3), colour(9));
  // Refused whole: a cut message, and a pixel beyond the palette in a
  // message whose other pixel is fine.
  const auto before = screen.pixels;
  const auto cut = frame(2, 2, {1, 0, 2}, {{1, 1, 1, 1}}, {9});
  EXPECT_FALSE(painter.apply(cut.substr(0, cut.size() - 1), screen.s));
  EXPECT_FALSE(painter.apply(frame(2, 2, {1, 0, 2}, {{0, 1, 2, 1}}, {2, 16}, 0), screen.s));
  EXPECT_FALSE(
      painter.apply(frame(2, 2, {1, 0, 2}, {{0, 1, 1, 1}}, {kMaxFramePalette}, 0), screen.s))
      << "past the last pixel character";
  EXPECT_EQ(screen.pixels, before);
  // A new picture size starts from the background.
  auto grown = painter.apply(frame(3, 2, {0, 0, 1}, {{2, 0, 1, 1}}, {5}, 0), screen.s);
  ASSERT_TRUE(grown);
  EXPECT_EQ(screen.at(0, 0), kBg);
  EXPECT_EQ(screen.at(2, 0), colour(5));
}

TEST(Frames, SkippedPixelsKeepThePictureAndOnlyChangedRunsArePainted) {
  // A 4 x 3 picture at scale 2 on an 8 x 6 surface.
  Screen screen(8, 6, 8);
  FramePainter painter({}, kBg);
  ASSERT_TRUE(painter.apply(
      frame(4, 3, {0, 0, 2}, {{0, 0, 4, 3}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), screen.s));
  // One rectangle, the whole picture: two changed pixels, the rest skipped
  // (a skip across a row end, and one at the rectangle's end).
  auto next =
      painter.apply(frame(4, 3, {0, 0, 2}, {{0, 0, 4, 3}}, {-5, 13, -1, 14, -4}, 0), screen.s);
  ASSERT_TRUE(next) << next.error();
  ASSERT_EQ(next.value().size(), 1u);
  EXPECT_EQ(next.value()[0], (Rect{2, 2, 8, 4})) << "the box around the painted pixels";
  const std::vector<std::vector<int>> want = {{1, 2, 3, 4}, {5, 13, 7, 14}, {9, 10, 11, 12}};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(screen.at(x, y), colour(want[y / 2][x / 2])) << x << "," << y;
  // Kept in the picture too: a move repaints it all from there.
  ASSERT_TRUE(painter.apply(frame(4, 3, {0, 0, 1}, {}, {}, 0), screen.s));
  EXPECT_EQ(screen.at(1, 1), colour(13));
  EXPECT_EQ(screen.at(0, 1), colour(5));
  // All skipped: nothing to show.
  auto none = painter.apply(frame(4, 3, {0, 0, 1}, {{0, 0, 4, 3}}, {-12}, 0), screen.s);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(Frames, PacksIntoTheDisplaysPixelFormat) {
  const struct {
    PixelFormat format;
    std::uint32_t want;
  } cases[] = {
      {{0xFF0000, 0xFF00, 0xFF}, 0x204080},
      {{0xFF, 0xFF00, 0xFF0000}, 0x804020},                       // blue in the high byte
      {{0xF800, 0x07E0, 0x001F}, (4u << 11) | (16u << 5) | 16u},  // 5-6-5
  };
  for (const auto& c : cases) EXPECT_EQ(packPixel(c.format, 0x204080), c.want);
  EXPECT_EQ(packPixel({0xF800, 0x07E0, 0x001F}, 0xFFFFFF), 0xFFFFu);
}

// The conversation from the host's side: what each message leads to, with a
// real painter on a small surface doing the painting.
TEST(Frames, TheChannelTakesOverOnlyAfterAHelloAndAPaintedFrame) {
  using Step = FrameChannel::Step;
  const std::string hello = examples("hellos").at(0).text;
  std::string otherVersion = hello;
  otherVersion[15] = '4';
  const std::string good = frame(3, 2, {0, 0, 1}, {{0, 0, 3, 2}}, {1, 2, 3, 4, 5, 6});
  const std::string next = frame(3, 2, {0, 0, 1}, {{0, 0, 1, 1}}, {7}, 0);
  std::string badMagic = good;
  badMagic[7] = '4';
  const std::string outsidePalette = frame(3, 2, {0, 0, 1}, {{0, 0, 1, 1}}, {40});
  constexpr std::size_t kLargest = (8 + 4 * 64) * 8 + 63 * 6 + 64 * 384 * 240;  // 384 x 240
  // A message, a length offered to admit, an X failure or the deadline.
  enum Kind { Msg, Len, Fail, Late };
  struct Event {
    Kind kind;
    std::string text;
    std::size_t chars = 0;
  };
  const struct {
    const char* what;
    std::vector<Event> events;
    std::vector<Step> want;
    const char* why;  // in the one reason given, when the canvas takes over
  } cases[] = {
      {"hello, frames",
       {{Msg, hello}, {Msg, good}, {Msg, next}},
       {Step::Answer, Step::Painted, Step::Painted},
       ""},
      {"another version",
       {{Msg, otherVersion}, {Msg, good}, {Msg, hello}},
       {Step::GiveBack, Step::Closed, Step::Closed},
       "frame format 4, this host 3"},
      {"a frame before the hello",
       {{Msg, good}, {Msg, hello}},
       {Step::GiveBack, Step::Closed},
       "not a hello"},
      {"a first frame of another magic",
       {{Msg, hello}, {Msg, badMagic}, {Msg, good}},
       {Step::Answer, Step::GiveBack, Step::Closed},
       "not one this host reads (not a frame)"},
      {"a first frame outside the palette",
       {{Msg, hello}, {Msg, outsidePalette}},
       {Step::Answer, Step::GiveBack},
       "a pixel outside the palette"},
      {"a later bad frame gives the canvas back: the frames after it would skip what it held",
       {{Msg, hello}, {Msg, good}, {Msg, badMagic}, {Msg, next}, {Late, ""}},
       {Step::Answer, Step::Painted, Step::GiveBack, Step::Closed, Step::Fine},
       "a frame is not one this host reads (not a frame)"},
      {"no frame in time",
       {{Msg, hello}, {Late, ""}, {Msg, good}},
       {Step::Answer, Step::GiveBack, Step::Closed},
       "no frame painted within 3000 ms"},
      {"no hello in time: the canvas never left",
       {{Late, ""}, {Msg, hello}},
       {Step::Fine, Step::Answer},
       ""},
      {"the X server refuses",
       {{Msg, hello}, {Msg, good}, {Fail, "the X server refused"}},
       {Step::Answer, Step::Painted, Step::GiveBack},
       "the X server refused"},
      {"a reload says hello again; its first frame counts as first",
       {{Msg, hello}, {Msg, good}, {Msg, hello}, {Msg, badMagic}},
       {Step::Answer, Step::Painted, Step::Answer, Step::GiveBack},
       "not a frame"},
      {"a long message before the hello",
       {{Len, "", 1025}, {Msg, hello}},
       {Step::GiveBack, Step::Closed},
       "1025 characters"},
      {"the largest frame is admitted",
       {{Len, "", 1024}, {Msg, hello}, {Len, "", kLargest}},
       {Step::Fine, Step::Answer, Step::Fine},
       ""},
      {"a longer one before the first frame",
       {{Msg, hello}, {Len, "", kLargest + 1}},
       {Step::Answer, Step::GiveBack},
       "longer than any frame"},
      {"a longer one later gives the canvas back too",
       {{Msg, hello}, {Msg, good}, {Len, "", std::size_t(100) << 20}, {Msg, next}},
       {Step::Answer, Step::Painted, Step::GiveBack, Step::Closed},
       "longer than any frame"},
  };
  for (const auto& c : cases) {
    FrameChannel channel;
    Screen screen(3, 2, 3);
    FramePainter painter({}, kBg);
    auto paint = [&](std::string_view m, std::string& error) {
      auto shown = painter.apply(m, screen.s);
      if (shown) return FrameChannel::Paint::Done;
      error = shown.error();
      return FrameChannel::Paint::BadMessage;
    };
    std::vector<Step> got;
    for (const Event& e : c.events) {
      switch (e.kind) {
        case Msg:
          got.push_back(channel.take(e.text, paint));
          break;
        case Len:
          got.push_back(channel.admit(e.chars));
          break;
        case Fail:
          got.push_back(channel.fail(e.text));
          break;
        case Late:
          got.push_back(channel.overdue());
          break;
      }
    }
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_NE(channel.why().find(c.why), std::string::npos) << c.what << ": " << channel.why();
    EXPECT_EQ(channel.closed(), !std::string_view(c.why).empty()) << c.what;
  }
  EXPECT_EQ(maxFrameChars(384, 240), kLargest);
}

TEST(Frames, PutRectsPastTheLimitBecomeOneBoxAroundAll) {
  std::vector<Rect> rects;
  for (std::size_t i = 0; i < kMaxPutRects; ++i) {
    const int x = int(i) * 2;
    addPutRect(rects, {x, 10, x + 1, 11});
  }
  ASSERT_EQ(rects.size(), kMaxPutRects);  // up to the limit each is its own
  EXPECT_EQ(rects.back(), (Rect{int(kMaxPutRects) * 2 - 2, 10, int(kMaxPutRects) * 2 - 1, 11}));
  addPutRect(rects, {5, 3, 6, 4});
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (Rect{0, 3, int(kMaxPutRects) * 2 - 1, 11}));
  addPutRect(rects, {700, 50, 701, 51});  // a single box takes more as they come
  EXPECT_EQ(rects.size(), 2u);
}

}  // namespace
}  // namespace vl
