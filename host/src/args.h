#pragma once
// The command line and the choice of mode.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace vl {

struct ParsedArgs {
  char mode = 'c';                    // 'p', 's', or anything else for settings
  std::vector<std::string> modeArgs;  // the words after the first
  friend bool operator==(const ParsedArgs&, const ParsedArgs&) = default;
};

// args: the words after the program's own name.
ParsedArgs parseArgs(const std::vector<std::string>& args);

// What a terminal user asks for with the one word "--help"/"-h" or
// "--version"; every other command line runs a mode (Run).
enum class TerminalRequest { Run, Help, Version };
TerminalRequest terminalRequest(const std::vector<std::string>& args);

// The texts printed for them (English, ending in a line feed).
std::string usageText();
std::string versionText();

// The preview window handle from "/p:918" or "/p 918"; 0 when none can be read,
// the largest 64-bit value when the number is too large.
std::uint64_t previewParent(const std::string& first, const std::vector<std::string>& rest);

// The six-line text shown when the web view runtime is missing.
std::string runtimeMissingText();

// Returns true when the web view runtime is installed. Otherwise shows the
// message (opening the download page on OK) and returns false: the caller
// ends the process with status 1.
bool requireRuntime(Platform& platform);

// Reads the arguments, runs the chosen mode and returns the exit status.
// daemonWindow: the window a screensaver daemon names in the environment
// (XSCREENSAVER_WINDOW), if any.
int dispatch(Platform& platform, const std::vector<std::string>& args,
             const std::optional<std::string>& daemonWindow = std::nullopt);

}  // namespace vl

namespace vl {

// Preview mode: draws the embedded picture into the window parent until it
// goes away; a parent of 0 ends at once. Returns the exit status.
int runPreview(Platform& platform, std::uint64_t parent);

// Settings mode: the dialog for the guest name and the hypnotist. Returns
// the exit status.
int runSettings(Platform& platform);

}  // namespace vl
