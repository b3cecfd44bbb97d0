/*
 * Checks the saver's decision rules by table: which monitors a process covers, what input ends it,
 * which display and lock it uses, and how preview sizes and window ids are worked out. Times,
 * pointer positions and file identities are handed in as plain values, so no row waits or needs a
 * screen. InputWatch carries its reference point from tick to tick, so its steps must run in
 * order.
 */
#include "rules.h"

#include <gtest/gtest.h>

#include "constants.h"

namespace vl {
namespace {

using Args = std::vector<std::vector<std::string>>;

// Rect holds left, top, right and bottom, but another process is given x, y, width and height:
// {-1920, 0, 0, 1080} becomes -1920 0 1920 1080. The monitor kept is the one with its corner at 0,
// 0, wherever it is listed; the others keep their list order.
TEST(FanOut, KeepsTheMonitorAtTheOriginAndStartsOneProcessForEachOther) {
  struct Case {
    const char* what;
    std::vector<Rect> monitors;
    Rect primary;
    Args others;
  };
  // Monitors that share a top left corner are merged, taking the farther edge on each axis: 1920 x
  // 1080 and 1080 x 1920 at the origin give 1920 x 1920.
  const Case cases[] = {
      {"one monitor", {{0, 0, 2560, 1440}}, {0, 0, 2560, 1440}, {}},
      {"second to the left",
       {{0, 0, 1920, 1080}, {-1920, 0, 0, 1080}},
       {0, 0, 1920, 1080},
       {{"/s", "-1920", "0", "1920", "1080"}}},
      {"three, primary listed last",
       {{1920, 0, 3200, 1024}, {-1280, -200, 0, 824}, {0, 0, 1920, 1080}},
       {0, 0, 1920, 1080},
       {{"/s", "1920", "0", "1280", "1024"}, {"/s", "-1280", "-200", "1280", "1024"}}},
      {"below the primary",
       {{0, 0, 1920, 1080}, {0, 1080, 1920, 2160}},
       {0, 0, 1920, 1080},
       {{"/s", "0", "1080", "1920", "1080"}}},
      {"none at the origin: the screen size from the origin",
       {{10, 10, 100, 100}},
       {0, 0, 800, 600},
       {{"/s", "10", "10", "90", "90"}}},
      {"no monitors at all", {}, {0, 0, 800, 600}, {}},
      // Clones (RandR lists a mirrored pair as two monitors): one window
      // covers their union, whichever is listed first.
      {"two at the origin, the larger last",
       {{0, 0, 100, 100}, {0, 0, 200, 200}},
       {0, 0, 200, 200},
       {}},
      {"two at the origin, the larger first",
       {{0, 0, 1920, 1080}, {0, 0, 1024, 768}},
       {0, 0, 1920, 1080},
       {}},
      {"two at the origin, one turned",
       {{0, 0, 1920, 1080}, {0, 0, 1080, 1920}},
       {0, 0, 1920, 1920},
       {}},
      {"a clone beside the primary: one process for both",
       {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}, {1920, 0, 3840, 1080}},
       {0, 0, 1920, 1080},
       {{"/s", "1920", "0", "1920", "1080"}}},
  };
  for (const auto& c : cases) {
    // The 800 x 600 screen size shows up only in the rows with no monitor at the origin, where it
    // becomes the primary.
    const FanOut f = fanOut(c.monitors, {800, 600});
    EXPECT_EQ(f.primary, c.primary) << c.what;
    EXPECT_EQ(f.others, c.others) << c.what;
  }
}

// The words are x, y, width and height, and sums give the far edges: 1920 + 1280 = 3200. Only a
// wrong count of words gives no rectangle; a word that is not a plain whole number counts as 0 and
// leaves the others as they are.
TEST(ExplicitRect, FourWordsMakeARectangleAndAnyOtherCountNone) {
  using Words = std::vector<std::string>;
  struct Case {
    Words words;
    std::optional<Rect> want;
  };
  const Case cases[] = {
      {{"1920", "0", "1280", "1024"}, Rect{1920, 0, 3200, 1024}},
      {{"-1920", "-10", "1920", "1080"}, Rect{-1920, -10, 0, 1070}},
      {{"+5", "007", "1", "1"}, Rect{5, 7, 6, 8}},
      {{"a", "b", "c", "d"}, Rect{0, 0, 0, 0}},
      {{"1.5", "2e3", " 3", "4 "}, Rect{0, 0, 0, 0}},
      {{"", "+", "-", "+-1"}, Rect{0, 0, 0, 0}},
      {{"99999999999", "0", "10", "10"}, Rect{0, 0, 10, 10}},  // out of 32 bits: 0
      // Sums beyond 32 bits are held at the limit instead of wrapping.
      {{"2147483647", "-2147483648", "10", "-10"},
       Rect{2147483647, -2147483648, 2147483647, -2147483648}},
      {{}, std::nullopt},
      {{"1", "2"}, std::nullopt},
      {{"1", "2", "3", "4", "5"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(explicitRect(c.words), c.want) << ::testing::PrintToString(c.words);
  }
}

// The axes are judged apart: 8 right and 8 down is about 11.3 px along the diagonal, yet neither
// axis passes 10, so the saver runs on.
TEST(InputWatch, EndsOnMoreThanTenPixelsOnEitherAxisOrAKeyAfterTheGraceSecond) {
  using namespace std::chrono_literals;
  const auto t0 = InputWatch::Clock::time_point{} + 100s;
  const auto after = t0 + kInputGrace;
  struct Step {
    std::chrono::milliseconds at;
    std::optional<Point> pointer;
    bool key;
    bool end;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // After grace the reference stays put, so 105, 110 and 111 are all measured from 100 and the
  // last is 11 away. During grace it follows the pointer: the move to 150, 150 is forgiven, and
  // 155, 145 is then only 5 off on each axis. At exactly 1000 ms the grace is over.
  const Case cases[] = {
      {"10 px right keeps running", {{1000ms, Point{110, 100}, false, false}}},
      {"11 px right ends", {{1000ms, Point{111, 100}, false, true}}},
      {"11 px left ends", {{1000ms, Point{89, 100}, false, true}}},
      {"11 px up ends", {{1000ms, Point{100, 89}, false, true}}},
      {"8 right and 8 down keeps running", {{1000ms, Point{108, 108}, false, false}}},
      {"slow movement adds up",
       {{1050ms, Point{105, 100}, false, false},
        {1100ms, Point{110, 100}, false, false},
        {1150ms, Point{111, 100}, false, true}}},
      {"50 px during the grace second, then still",
       {{200ms, Point{150, 100}, false, false},
        {900ms, Point{150, 150}, false, false},
        {1000ms, Point{150, 150}, false, false},
        {2000ms, Point{155, 145}, false, false}}},
      {"a key held from the start ends at the first tick after grace",
       {{50ms, Point{100, 100}, true, false},
        {950ms, Point{100, 100}, true, false},
        {1000ms, Point{100, 100}, true, true}}},
      {"an unreadable pointer moves nothing",
       {{1000ms, std::nullopt, false, false}, {1050ms, Point{100, 100}, false, false}}},
      {"a key ends even when the pointer cannot be read", {{1500ms, std::nullopt, true, true}}},
  };
  for (const auto& c : cases) {
    InputWatch w(t0, Point{100, 100});
    for (const auto& s : c.steps) {
      EXPECT_EQ(w.tick(t0 + s.at, s.pointer, s.key), s.end) << c.what << " at " << s.at.count();
    }
  }
  // No reference at the start: the first pointer read after grace becomes it.
  InputWatch w(t0, std::nullopt);
  EXPECT_FALSE(w.tick(after, Point{500, 500}, false));
  EXPECT_TRUE(w.tick(after + 50ms, Point{511, 500}, false));
}

// Without a start, even a key and a move of 200 px end nothing; beginGrace sets the start, and the
// usual second runs from there.
TEST(InputWatch, WithoutAStartItStaysInItsGraceUntilTold) {
  using namespace std::chrono_literals;
  const auto t0 = InputWatch::Clock::time_point{} + 100s;
  InputWatch w(std::nullopt, Point{100, 100});
  EXPECT_FALSE(w.tick(t0 + 60s, Point{300, 300}, true)) << "no start, no end";
  w.beginGrace(t0 + 60s);
  // The reference followed the pointer until the grace second was over.
  EXPECT_FALSE(w.tick(t0 + 60s + 999ms, Point{300, 300}, true));
  // 10 px passes only because the reference has moved to 300, 300; from the first 100, 100 it
  // would be 210 px.
  EXPECT_FALSE(w.tick(t0 + 61s, Point{310, 300}, false));
  EXPECT_TRUE(w.tick(t0 + 61s + 50ms, Point{311, 300}, false));
}

// The text is the count of nanoseconds since the clock's epoch, in decimal digits. A value that
// cannot be used gives now, so the grace then starts at the time of reading.
TEST(GraceStart, TheHandedInstantRoundTripsAndABadOneGivesNow) {
  using namespace std::chrono_literals;
  using Clock = InputWatch::Clock;
  const auto now = Clock::time_point{} + 1000h;
  const auto text = [](Clock::time_point t) { return graceStartText(t); };
  EXPECT_EQ(text(Clock::time_point{} + 3s + 7ns), "3000000007");
  struct Case {
    const char* what;
    std::optional<std::string> value;
    Clock::time_point want;
  };
  // Exactly the maximum age and exactly now are still accepted; 1 ns beyond either is not. The
  // signed, white space and trailing text rows carry an instant that would otherwise be accepted,
  // so only the stray characters can turn it down.
  const Case cases[] = {
      {"a second ago", text(now - 1s), now - 1s},
      {"just now", text(now), now},
      {"the oldest kept", text(now - kGraceHandOffMaxAge), now - kGraceHandOffMaxAge},
      {"older: left over from another start", text(now - kGraceHandOffMaxAge - 1ns), now},
      {"later than now", text(now + 1ns), now},
      {"missing", std::nullopt, now},
      {"empty", "", now},
      {"negative", "-5", now},
      {"signed", "+" + text(now - 1s), now},
      {"white space", " " + text(now - 1s), now},
      {"trailing text", text(now - 1s) + "ns", now},
      {"hexadecimal", "0x10", now},
      {"beyond 64 bits", "99999999999999999999999", now},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(graceStartFrom(c.value, now), c.want) << c.what;
  }
}

// Without a compositor name even a toggle of 1 gives false. With one, only an off word turns
// native Wayland down, read without regard to case or outer blanks; an empty toggle leaves it on.
TEST(SaverDisplay, NativeWaylandOnlyWhereTheSessionNamesACompositorAndNothingTurnsItOff) {
  struct Case {
    std::optional<std::string> wayland;
    std::optional<std::string> toggle;
    bool want;
  };
  const Case cases[] = {
      {"wayland-1", std::nullopt, true},
      {"/run/user/1000/wayland-0", std::nullopt, true},
      {std::nullopt, std::nullopt, false},
      {"", std::nullopt, false},
      {std::nullopt, "1", false},
      {"wayland-1", "0", false},
      {"wayland-1", " Off ", false},
      {"wayland-1", "no", false},
      {"wayland-1", "FALSE", false},
      {"wayland-1", "1", true},
      {"wayland-1", "", true},
      {"wayland-1", "yes", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wantsNativeWayland(c.wayland, c.toggle), c.want)
        << c.wayland.value_or("(unset)") << " / " << c.toggle.value_or("(unset)");
}

// For X11 the screen number is cut, so :0, :0.0 and :0.1 share one lock. Colons, slashes, NULs and
// line ends become underscores; dots may stay, since without a slash they cannot climb out of the
// folder. A missing or empty name gives an empty result.
TEST(SessionLockName, OneFileNamePerDisplayWithNothingThatCouldLeaveItsFolder) {
  using D = SaverDisplay;
  struct Case {
    D display;
    std::optional<std::string> name;
    std::string want;
  };
  const Case cases[] = {
      {D::X11, ":0", "verod-lunara-saver-x11-_0.lock"},
      {D::X11, ":0.0", "verod-lunara-saver-x11-_0.lock"},
      {D::X11, ":0.1", "verod-lunara-saver-x11-_0.lock"},
      {D::X11, "localhost:10.0", "verod-lunara-saver-x11-localhost_10.lock"},
      {D::X11, ":12", "verod-lunara-saver-x11-_12.lock"},
      {D::Wayland, "wayland-1", "verod-lunara-saver-wayland-wayland-1.lock"},
      // A Wayland name keeps its dots: it is no X display.
      {D::Wayland, "wayland-1.0", "verod-lunara-saver-wayland-wayland-1.0.lock"},
      {D::Wayland, "/run/user/1000/wayland-0",
       "verod-lunara-saver-wayland-_run_user_1000_wayland-0.lock"},
      {D::Wayland, "../../etc/x", "verod-lunara-saver-wayland-.._.._etc_x.lock"},
      {D::Wayland, std::string("a\0b\n", 4), "verod-lunara-saver-wayland-a_b_.lock"},
      {D::X11, "", ""},
      {D::Wayland, std::nullopt, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sessionLockName(c.display, c.name), c.want) << c.want;
  // However long the name, the file name stays far below NAME_MAX.
  EXPECT_LT(sessionLockName(D::Wayland, std::string(4000, 'w')).size(), 255u);
}

// The accepted range is 3 to 65535, and leading zeros do no harm. The row of length 2 holds a 3
// and a NUL, which a reader stopping at the NUL would take for a plain 3.
TEST(SessionLockFd, OnlyPlainDigitsNamingADescriptorBeyondTheStandardStreams) {
  struct Case {
    std::optional<std::string> value;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"3", 3},    {"17", 17},    {"65535", 65535},    {std::nullopt, std::nullopt},
      {"", {}},    {"0", {}},     {"2", {}},           {"-3", {}},
      {"+3", {}},  {" 3", {}},    {"3 ", {}},          {"3x", {}},
      {"0x3", {}}, {"65536", {}}, {"99999999999", {}}, {std::string("3\0", 2), {}},
      {"003", 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sessionLockFdFrom(c.value), c.want) << (c.value ? *c.value : "(unset)");
}

// FileIdentity is regular file, device and inode; InheritedLock is the descriptor's identity, the
// lock file's, whether the lock is held, and whether it is held through this descriptor. All must
// be right at once. Where neither is a regular file the two identities are equal, so comparing
// them is not enough.
TEST(InheritedLock, TrustedOnlyOnTheSessionsOwnFileHeldThroughTheNamedDescriptor) {
  const FileIdentity lock{true, 0x801, 4711};
  struct Case {
    const char* what;
    InheritedLock found;
    bool want;
  };
  const Case cases[] = {
      {"the lock, held here", {lock, lock, true, true}, true},
      {"another inode", {FileIdentity{true, 0x801, 4712}, lock, true, true}, false},
      {"another device", {FileIdentity{true, 0x802, 4711}, lock, true, true}, false},
      {"not a regular file",
       {FileIdentity{false, 0x801, 4711}, FileIdentity{false, 0x801, 4711}, true, true},
       false},
      {"not open", {std::nullopt, lock, true, true}, false},
      {"no lock file", {lock, std::nullopt, true, true}, false},
      {"free: anyone could take it", {lock, lock, false, true}, false},
      {"held, but by another process", {lock, lock, true, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(trustInheritedLock(c.found), c.want) << c.what;
}

// Crop is x, y, width and height within the 768 x 480 picture, with y kept at 0. For 152 x 112 the
// full height stays: the width is 480 * 152 / 112 = 651 and x is (768 - 651) / 2 = 58, both
// rounded down. For 200 x 100 the full width stays and the height is 768 * 100 / 200 = 384.
TEST(PreviewSource, TheLargestPartWithTheClientsProportionsCentredAcrossLosingTheBottom) {
  struct Case {
    int cw, ch;
    Crop want;
  };
  const Case cases[] = {
      {152, 112, {58, 0, 651, 480}},   // the control panel's usual preview: sides cropped
      {200, 100, {0, 0, 768, 384}},    // wider: the foundation goes, the roof sign stays
      {1920, 1080, {0, 0, 768, 432}},  // 16:9, as the show crops it
      {160, 100, {0, 0, 768, 480}},    // the picture's own proportions
      {768, 480, {0, 0, 768, 480}},
      {0, 100, {384, 0, 0, 480}},  // no division by zero
      {100, 0, {0, 0, 768, 0}},
      {0, 0, {384, 0, 0, 480}},
      {1, 100000, {384, 0, 0, 480}},
      {100000, 1, {0, 0, 768, 0}},
      {2000000000, 2000000000, {144, 0, 480, 480}},  // no overflow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(previewSource(c.cw, c.ch, kPreviewWidthPx, kPreviewHeightPx), c.want)
        << c.cw << " x " << c.ch;
  }
}

// The longer side becomes 4096 and the other is scaled and rounded down: 4097 x 100 gives 100 *
// 4096 / 4097 = 99. A side of 0 or less gives 0 x 0, even when the other is beyond the cap.
TEST(PreviewFrameSize, TheWindowsOwnSizeUpToTheCapThenShrunkInProportion) {
  // The rows below are worked out for a cap of 4096, so changing it stops the build here until
  // they are redone.
  static_assert(kMaxPreviewFrameSidePx == 4096);
  struct Case {
    int cw, ch;
    Size want;
  };
  const Case cases[] = {
      {152, 112, {152, 112}},
      {4096, 4096, {4096, 4096}},
      {4097, 100, {4096, 99}},
      {100, 4097, {99, 4096}},
      {32767, 16400, {4096, 2050}},
      {32767, 32767, {4096, 4096}},
      {32767, 1, {4096, 1}},  // a side never shrinks to nothing
      {2147483647, 2147483647, {4096, 4096}},
      {0, 100, {0, 0}},
      {-5, 100000, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(previewFrameSize(c.cw, c.ch), c.want) << c.cw << " x " << c.ch;
  }
}

// White space around the number is dropped, but a sign is refused, also after 0x. Zero is no
// window id, and a value too large is refused instead of cut short.
TEST(ParseWindowId, HexAfter0xElseDecimal) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"0x1a00007", 0x1a00007},
      {"0X1A00007", 0x1a00007},
      {"27262983", 27262983},
      {" 0x40000e\n", 0x40000e},
      {"0xffffffffffffffff", 0xffffffffffffffffULL},
      {"0x10000000000000000", std::nullopt},  // beyond 64 bits
      {"0", std::nullopt},
      {"0x0", std::nullopt},
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"0x-5", std::nullopt},
      {"+5", std::nullopt},
      {"12ab", std::nullopt},
      {"fenster", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseWindowId(c.text), c.want) << "'" << c.text << "'";
}

// A -window-id with a bad or missing value gives Nothing and does not fall back on -root or the
// daemon's window. An unreadable daemon value still means hack mode: Root with -root, else
// Nothing. No result at all leaves the arguments to the ordinary modes, for /s and /c even when
// the daemon names a window.
TEST(HackTarget, XScreenSaverWordsAndItsWindowChooseHackMode) {
  using K = HackTarget::Kind;
  using Args = std::vector<std::string>;
  const std::optional<std::string> none;
  const struct {
    Args args;
    std::optional<std::string> daemon;
    std::optional<HackTarget> want;
  } cases[] = {
      // The daemon's window wins over -root: that is where the daemon wants it.
      {{"-root"}, "0x40000e", HackTarget{K::Window, 0x40000e}},
      {{"-root"}, none, HackTarget{K::Root, 0}},
      {{"--root"}, "garbage", HackTarget{K::Root, 0}},
      {{}, "0x40000e", HackTarget{K::Window, 0x40000e}},
      {{}, "garbage", HackTarget{K::Nothing, 0}},
      // A window named on the command line wins over the daemon's.
      {{"-window-id", "0x200001"}, "0x40000e", HackTarget{K::Window, 0x200001}},
      {{"--window-id", "2097153"}, none, HackTarget{K::Window, 2097153}},
      {{"-window-id=0x200001", "-root"}, none, HackTarget{K::Window, 0x200001}},
      {{"-root", "-window-id", "fenster"}, none, HackTarget{K::Nothing, 0}},
      {{"-window-id"}, "0x40000e", HackTarget{K::Nothing, 0}},
      // Not a hack's command line: the ordinary modes.
      {{}, none, std::nullopt},
      {{"/s"}, "0x40000e", std::nullopt},
      {{"/p", "918"}, none, std::nullopt},
      {{"-rooted"}, none, std::nullopt},
      {{"/c"}, "0x40000e", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "'" + a + "' ";
    EXPECT_EQ(hackTarget(c.args, c.daemon), c.want) << shown << (c.daemon ? *c.daemon : "-");
  }
}

}  // namespace
}  // namespace vl
