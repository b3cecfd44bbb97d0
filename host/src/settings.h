#pragma once
// The user's two options: cleaning, loading, saving, and the JSON form in
// which they reach a page.
#include <string>
#include <string_view>

#include "platform.h"

namespace vl {

struct Settings {
  std::string name;                // 0 to 13 code points, no white space at either end
  std::string hypnotist = "auto";  // "auto", "man" or "woman"
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The normalisation used on both ways. Invalid UTF-8 in the name is replaced
// by U+FFFD first, so every later consumer gets valid text.
Settings clean(std::string_view name, std::string_view hypnotist);

// Never fails: anything missing or unreadable gives the defaults.
Settings loadSettings(Platform& platform);

// Cleans and stores both values, or returns the store's error.
Status saveSettings(Platform& platform, std::string_view name, std::string_view hypnotist);

// {"name":"...","hypnotist":"..."} with no white space; safe to place inside an
// inline script: < > & U+2028 U+2029 are escaped.
std::string toJson(const Settings& settings);

// The settings dialog's document showing settings.
std::string settingsDocument(const Settings& settings);

}  // namespace vl
