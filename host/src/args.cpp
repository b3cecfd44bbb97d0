#include "args.h"

#include <cstdio>
#include <limits>

#include "constants.h"
#include "page_files.h"
#include "rules.h"
#include "saver.h"
#include "text.h"
#include "version.h"

namespace vl {

ParsedArgs parseArgs(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  std::string_view first = args[0];
  while (!first.empty() && (first.front() == '/' || first.front() == '-')) first.remove_prefix(1);
  if (first.empty()) return {};

  char mode;
  const unsigned char lead = static_cast<unsigned char>(first.front());
  if (lead < 0x80) {
    mode = static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead);
  } else {
    // Only the first byte of the lower-cased text counts. Outside ASCII just
    // two characters lower-case to an ASCII letter: KELVIN SIGN to "k" and
    // capital I with dot above to "i" plus a combining dot. Every other one
    // stays outside ASCII and its lead byte can never be a mode letter.
    const char32_t cp = decodeUtf8(first.substr(0, 4)).front();
    mode = cp == U'\u212A' ? 'k' : cp == U'\u0130' ? 'i' : static_cast<char>(lead);
  }
  return {mode, std::vector<std::string>(args.begin() + 1, args.end())};
}

TerminalRequest terminalRequest(const std::vector<std::string>& args) {
  // Only these exact words: any other first word keeps its mode letter, so
  // "/h" or "-H" still opens the settings dialog as every unknown letter does.
  if (args.empty()) return TerminalRequest::Run;
  if (args[0] == "--help" || args[0] == "-h") return TerminalRequest::Help;
  if (args[0] == "--version") return TerminalRequest::Version;
  return TerminalRequest::Run;
}

std::string usageText() {
  return "Usage: verod-lunara [MODE]\n"
         "A pixel-art screensaver: a hypnotist at work in a cut-away hotel.\n"
         "\n"
         "Modes (the letter may also follow - or stand alone: -s, s, /S):\n"
         "  /s               the show on every monitor; input ends it\n"
         "  /s X Y W H       the show on that one rectangle of the screen\n"
         "  /p WINDOW        the still preview inside WINDOW (a decimal window id)\n"
         "  /c, no argument  the settings dialog: the poster's guest name, the hypnotist\n"
         "\n"
         "As a display mode of XScreenSaver (it ends the show with SIGTERM):\n"
         "  -root            the show in $XSCREENSAVER_WINDOW, else the root window\n"
         "  -window-id ID    the show in window ID (decimal, or hexadecimal with 0x)\n"
         "\n"
         "  -h, --help       this text\n"
         "  --version        the version\n"
         "\n"
#ifdef _WIN32
         "Settings live in the registry: HKEY_CURRENT_USER\\Software\\VerodLunara.\n";
#else
         "Settings live in $XDG_CONFIG_HOME/VerodLunara/settings (else\n"
         "~/.config/VerodLunara/settings); each saver start is recorded in\n"
         "$XDG_CACHE_HOME/VerodLunara/last-start.txt (else ~/.cache/...).\n"
         "An X display is needed; on a Wayland desktop the show runs through XWayland.\n"
         "More in verod-lunara(6).\n";
#endif
}

std::string versionText() { return "verod-lunara " + std::string(kVersion) + "\n"; }

std::uint64_t previewParent(const std::string& first, const std::vector<std::string>& rest) {
  std::string_view handle;
  if (auto colon = first.find(':'); colon != std::string::npos) {
    handle = std::string_view(first).substr(colon + 1);
  } else if (!rest.empty()) {
    handle = rest[0];
  }
  const std::u32string trimmed(trimSpace(decodeUtf8(handle)));
  if (trimmed.empty()) return 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  bool overflow = false;
  for (char32_t c : trimmed) {
    if (c < U'0' || c > U'9') return 0;
    const unsigned digit = static_cast<unsigned>(c - U'0');
    if (value > (kMax - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  return overflow ? kMax : value;
}

std::string runtimeMissingText() {
  return "Verod Lunara kræver Microsoft Edge WebView2 Runtime, som ikke er installeret på denne "
         "pc.\n"
         "\n"
         "Den er gratis og kan hentes her:\n" +
         std::string(kRuntimeDownloadUrl) +
         "\n"
         "\n"
         "Klik OK for at åbne siden.";
}

bool requireRuntime(Platform& platform) {
  auto version = platform.webViewRuntimeVersion();
  if (version && !version.value().empty()) return true;
  const MessageSpec spec{std::string(kCaption), runtimeMissingText(), MessageIcon::Warning,
                         MessageButtons::OkCancel};
  if (platform.messageBox(spec) == MessageAnswer::Ok) {
    // Nothing more can be done if the browser does not open; the process ends
    // with status 1 either way.
    (void)platform.openUrl(std::string(kRuntimeDownloadUrl));
  }
  return false;
}

int runPreview(Platform& platform, std::uint64_t parent) {
  if (parent == 0) return 0;
  return platform.runPreview(parent, previewPicture());
}

int dispatch(Platform& platform, const std::vector<std::string>& args,
             const std::optional<std::string>& daemonWindow) {
  // Asked for in a terminal: answered there, before anything needs a display.
  switch (terminalRequest(args)) {
    case TerminalRequest::Help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case TerminalRequest::Version:
      std::fputs(versionText().c_str(), stdout);
      return 0;
    case TerminalRequest::Run:
      break;
  }
  // XScreenSaver's way of starting a display mode comes first: its words
  // ("-root", "-window-id") would otherwise read as the settings letters.
  if (const auto hack = hackTarget(args, daemonWindow)) return runHack(platform, *hack);
  const ParsedArgs parsed = parseArgs(args);
  switch (parsed.mode) {
    case 'p':
      return runPreview(platform, previewParent(args[0], parsed.modeArgs));
    case 's':
      // Saver mode asks for the runtime itself, once its screen is covered.
      return runSaver(platform, parsed.modeArgs);
    default:
      // Any other letter, and a handle after "/c", opens the settings dialog.
      if (!requireRuntime(platform)) return 1;
      return runSettings(platform);
  }
}

}  // namespace vl
