/*
 * Checks how command-line words become a mode, a preview window handle or a terminal answer, and
 * what dispatch then asks of the platform. The parsing tests run tables of words through one
 * function at a time. The dispatch tests build a new FakePlatform for each call, set its answers
 * first, and afterwards read what it recorded, so a count such as messages.size() belongs to one
 * call alone. The fake reports an installed runtime unless a test replaces it.
 */
#include "args.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "constants.h"
#include "fake_platform.h"

namespace vl {
namespace {

using Args = std::vector<std::string>;

// Quotes each word so that an empty argument stays visible in a failure message: an empty word
// followed by /s prints as ['' '/s' ].
std::string show(const Args& args) {
  std::string s = "[";
  for (const auto& a : args) s += "'" + a + "' ";
  return s + "]";
}

// Slashes and dashes at the front are skipped in any mix, so "-/-S" comes down to "s". Only later
// words go into modeArgs: "/p:918" leaves it empty, and the handle has to be read from the first
// word itself.
TEST(ParseArgs, ChoosesTheModeFromTheFirstCharacterLeft) {
  struct Case {
    Args args;
    // A raw byte, not necessarily a letter. Ś lower-cases to ś, bytes C5 9B, so the mode is C5. An
    // invalid byte must come through unchanged: replaced by U+FFFD it would give EF instead of FF.
    char mode;
    Args rest;
  };
  const Case cases[] = {
      {{}, 'c', {}},
      {{"/"}, 'c', {}},
      {{"--"}, 'c', {}},
      {{"-/-/"}, 'c', {}},
      {{"/S"}, 's', {}},
      {{"-s"}, 's', {}},
      {{"//s"}, 's', {}},
      {{"s"}, 's', {}},
      {{"/screensaver"}, 's', {}},
      {{"-/-S"}, 's', {}},
      {{"/s", "1920", "0", "1280", "1024"}, 's', {"1920", "0", "1280", "1024"}},
      {{"/p", "918"}, 'p', {"918"}},
      {{"/p:918"}, 'p', {}},
      {{"/P:918"}, 'p', {}},
      {{"/preview"}, 'p', {}},
      {{"/c:918"}, 'c', {}},
      {{"/c"}, 'c', {}},
      {{"/x"}, 'x', {}},
      {{""}, 'c', {}},
      {{"", "/s"}, 'c', {}},  // an empty first word leaves nothing: settings
      // Outside ASCII the first byte of the lower-cased text counts, which
      // is never a mode letter; two characters lower-case into ASCII.
      {{"/Ś"}, '\xC5', {}},
      {{"/\u212A"}, 'k', {}},  // KELVIN SIGN
      {{"/\u0130"}, 'i', {}},  // I WITH DOT ABOVE
      {{"/\xFF"}, '\xFF', {}},
  };
  for (const auto& c : cases) {
    const ParsedArgs got = parseArgs(c.args);
    EXPECT_EQ(got.mode, c.mode) << show(c.args);
    EXPECT_EQ(got.modeArgs, c.rest) << show(c.args);
  }
}

// After trimming, only decimal digits count; a sign, an inner space or a hex prefix makes the
// handle 0. Too large a number stops at the maximum: 18446744073709551616 is 2^64, which would
// wrap to 0 and so look like no handle at all.
TEST(PreviewParent, ReadsTheHandleAfterTheColonOrFromTheSecondWord) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    // The whole first word rather than the mode letter, since a colon may join the handle to it.
    std::string first;
    Args rest;
    std::uint64_t want;
  };
  const Case cases[] = {
      {"/p", {"918"}, 918},
      {"/p:918", {}, 918},
      {"/p:918", {"5"}, 918},  // the colon wins over a second word
      {"/p", {}, 0},
      {"/p:", {"918"}, 0},  // a colon with nothing after it is an empty handle
      {"/p", {" 918\t"}, 918},
      {"/p", {"\u00A0918\u3000"}, 918},  // Unicode white space is trimmed too
      {"/p:a:918", {}, 0},
      {"/p", {"-918"}, 0},
      {"/p", {"+918"}, 0},
      {"/p", {"9 18"}, 0},
      {"/p", {"0x10"}, 0},
      {"/p", {"00918"}, 918},
      {"/p", {"18446744073709551615"}, kMax},
      {"/p", {"18446744073709551616"}, kMax},
      {"/p", {"99999999999999999999999999"}, kMax},
      {"/p", {"\xFF"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(previewParent(c.first, c.rest), c.want) << c.first << " " << show(c.rest);
  }
}

TEST(RequireRuntime, TheMessageHasSixLinesAndTheLink) {
  const std::string text = runtimeMissingText();
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass stores the text before one newline and moves start past it. What follows the last
  // newline is added after the loop, so a message ending in a newline would give a seventh, empty
  // line and fail the count.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  // Stops the test here on a wrong count, because the checks below index up to lines[5].
  ASSERT_EQ(lines.size(), 6u) << text;
  EXPECT_EQ(lines[0],
            "Verod Lunara kræver Microsoft Edge WebView2 Runtime, som ikke er installeret på "
            "denne pc.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Den er gratis og kan hentes her:");
  EXPECT_EQ(lines[3], kRuntimeDownloadUrl);
  EXPECT_TRUE(lines[3].starts_with("https://"));
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Klik OK for at åbne siden.");
}

// The runtime can be missing in two ways, a failed query or an empty version string, and both must
// lead to the same message. The status is 1 whether the user answers OK or Cancel; the answer
// decides only whether the link opens.
TEST(Dispatch, AMissingRuntimeStopsSaverAndSettingsWithTheMessage) {
  struct Case {
    Args args;
    vl::Result<std::string> runtime;
    MessageAnswer answer;
  };
  const Case cases[] = {
      {{"/s"}, vl::Result<std::string>::failure("not installed"), MessageAnswer::Ok},
      {{"/s"}, std::string(""), MessageAnswer::Cancel},  // empty version: not installed
      {{}, vl::Result<std::string>::failure("not installed"), MessageAnswer::Cancel},
      {{"/c:918"}, vl::Result<std::string>::failure("broken"), MessageAnswer::Ok},
  };
  for (const auto& c : cases) {
    // monitorList stays empty, and "/s" must still cover exactly one screen before the message.
    test::FakePlatform p;
    p.runtime = c.runtime;
    p.answer = c.answer;
    EXPECT_EQ(dispatch(p, c.args), 1) << show(c.args);
    ASSERT_EQ(p.messages.size(), 1u) << show(c.args);
    EXPECT_EQ(p.messages[0].caption, "Verod Lunara");
    EXPECT_EQ(p.messages[0].text, runtimeMissingText());
    EXPECT_EQ(p.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(p.messages[0].buttons, MessageButtons::OkCancel);
    // The link opens only on OK; nothing else starts.
    const std::vector<std::string> wantOpened =
        c.answer == MessageAnswer::Ok ? std::vector<std::string>{std::string(kRuntimeDownloadUrl)}
                                      : std::vector<std::string>{};
    EXPECT_EQ(p.opened, wantOpened) << show(c.args);
    EXPECT_EQ(p.viewsCreated, 0);
    // The saver covers its screen first, so that the message never shows
    // over an open desktop; settings mode asks before anything.
    EXPECT_EQ(p.screensCovered.size(), c.args.empty() || c.args[0] != "/s" ? 0u : 1u);
  }
}

TEST(Dispatch, PreviewNeverAsksForTheRuntime) {
  struct Case {
    Args args;
    std::vector<std::uint64_t> previews;
  };
  const Case cases[] = {
      {{"/p", "918"}, {918}},   {{"/p:918"}, {918}},
      {{"/P", " 42 "}, {42}},   {{"/p"}, {}},  // handle 0: ends at once, nothing drawn
      {{"/p", "nonsense"}, {}},
  };
  for (const auto& c : cases) {
    test::FakePlatform p;
    // With the runtime reported missing, a preview that asked for it would show up as a message
    // below.
    p.runtime = vl::Result<std::string>::failure("not installed");
    EXPECT_EQ(dispatch(p, c.args), 0) << show(c.args);
    EXPECT_EQ(p.previews, c.previews) << show(c.args);
    EXPECT_TRUE(p.messages.empty()) << show(c.args);
  }
}

// The fake's runtime counts as installed here, so settings mode gets past that check and ends with
// 0 and no message.
TEST(Dispatch, OtherLettersOpenSettings) {
  for (const Args& args : {Args{}, Args{"/c"}, Args{"/c:918"}, Args{"/x"}, Args{"--"}}) {
    test::FakePlatform p;
    EXPECT_EQ(dispatch(p, args), 0) << show(args);
    EXPECT_TRUE(p.messages.empty()) << show(args);
    EXPECT_FALSE(p.dpiSet) << show(args);  // settings mode sets no DPI awareness
  }
}

TEST(Dispatch, HackModeFillsTheDaemonsWindowWithNoWatchNoFanOutNoMessage) {
  const struct {
    Args args;
    std::optional<std::string> daemon;
    // Zero and nullopt are different results: 0 embeds into the root window and still creates a
    // view, while nullopt means that dispatch ends without one.
    std::optional<std::uint64_t> embed;  // nullopt: no view at all
  } cases[] = {
      {{"-root"}, "0x40000e", 0x40000e},
      {{"-root"}, std::nullopt, 0},  // the root window
      {{"-window-id", "2097153"}, std::nullopt, 2097153},
      {{"-window-id", "fenster"}, "0x40000e", std::nullopt},
  };
  // An id given with -window-id is used or refused on its own. "fenster" is no number, and the
  // daemon's valid 0x40000e does not replace it.
  for (const auto& c : cases) {
    test::FakePlatform p;
    p.runtime = vl::Result<std::string>::failure("not needed");
    // Two monitors, so that starting one process per screen would be noticed in p.started.
    p.monitorList = {{0, 0, 800, 600}, {800, 0, 1600, 600}};
    EXPECT_EQ(dispatch(p, c.args, c.daemon), 0) << show(c.args);
    // Tests whether embed holds a value, not whether the value is nonzero; the root window's 0
    // must count as one view.
    EXPECT_EQ(p.viewsCreated, c.embed ? 1 : 0) << show(c.args);
    EXPECT_TRUE(p.messages.empty()) << show(c.args);
    EXPECT_TRUE(p.started.empty()) << show(c.args);  // the daemon starts one per screen
    EXPECT_EQ(p.probesOpened, 0) << show(c.args);    // the daemon ends it
    if (!c.embed) continue;
    EXPECT_EQ(p.view.options.embedInto, c.embed) << show(c.args);
    EXPECT_TRUE(p.view.covered.empty()) << show(c.args);
    EXPECT_TRUE(p.view.pointerHidden) << show(c.args);
    ASSERT_EQ(p.view.navigated.size(), 1u);
    EXPECT_TRUE(p.view.navigated[0].starts_with("http://127.0.0.1:")) << p.view.navigated[0];
    ASSERT_EQ(p.view.startScripts.size(), 1u);
    EXPECT_TRUE(p.view.startScripts[0].starts_with("window.LU_CONFIG=")) << show(c.args);
    EXPECT_EQ(p.view.runs, 1);
  }
}

// The words are matched exactly, case and dashes included, and only in first place. Both answers
// must work without the web view runtime, even when a daemon has passed its window.
TEST(Dispatch, HelpAndVersionAnswerOnStdoutWithZeroAndNothingElse) {
  const struct {
    Args args;
    TerminalRequest want;
  } cases[] = {
      {{"--help"}, TerminalRequest::Help},
      {{"-h"}, TerminalRequest::Help},
      {{"--help", "/s"}, TerminalRequest::Help},  // the first word decides
      {{"--version"}, TerminalRequest::Version},
      // Everything else keeps the mode letter of its first character.
      {{"/h"}, TerminalRequest::Run},
      {{"-H"}, TerminalRequest::Run},
      {{"--Help"}, TerminalRequest::Run},
      {{"-help"}, TerminalRequest::Run},
      {{"/s", "--help"}, TerminalRequest::Run},
      {{"--ver"}, TerminalRequest::Run},
      {{}, TerminalRequest::Run},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalRequest(c.args), c.want) << show(c.args);
    test::FakePlatform p;
    p.runtime = vl::Result<std::string>::failure("not installed");
    testing::internal::CaptureStdout();
    const int status = dispatch(p, c.args, "0x40000e");
    // Ends the capture before any check of this dispatch runs, so that the test framework's own
    // failure text neither lands in out nor gets lost.
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.want == TerminalRequest::Run) {
      // A mode ran: here the missing runtime's message, or the preview.
      EXPECT_EQ(out, "") << show(c.args);
      continue;
    }
    EXPECT_EQ(status, 0) << show(c.args);
    EXPECT_EQ(out, c.want == TerminalRequest::Help ? usageText() : versionText()) << show(c.args);
    EXPECT_TRUE(p.messages.empty()) << show(c.args);
    EXPECT_EQ(p.viewsCreated, 0) << show(c.args);
  }
}

TEST(Usage, NamesEveryModeTheHackOptionsAndWhereSettingsLive) {
  const std::string usage = usageText();
  for (const char* word : {"/s", "/s X Y W H", "/p WINDOW", "/c", "-root", "-window-id ID",
                           "--help", "--version", "VerodLunara/settings"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // The text is printed exactly as usageText returns it, so it has to bring its own final newline.
  EXPECT_TRUE(usage.ends_with("\n"));
  // regex_match must cover the whole string: one line with three dotted numbers and its newline,
  // nothing before or after.
  EXPECT_TRUE(
      std::regex_match(versionText(), std::regex("verod-lunara [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << versionText();
}

// The id is valid (0x200001 is 2097153), so what fails here is creating the view. Settings mode
// answers the same failure with a message and status 1; under a daemon it has to stay silent and
// return 0.
TEST(Dispatch, HackModeWithoutItsWindowEndsQuietlyWithZero) {
  test::FakePlatform p;
  p.viewFails = true;
  EXPECT_EQ(dispatch(p, {"-window-id", "0x200001"}), 0);
  EXPECT_TRUE(p.messages.empty());
}

}  // namespace
}  // namespace vl
