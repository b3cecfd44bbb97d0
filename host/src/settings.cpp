#include "settings.h"

#include <cstdio>

#include "constants.h"
#include "text.h"

namespace vl {

Settings clean(std::string_view name, std::string_view hypnotist) {
  const std::u32string decoded = decodeUtf8(name);
  std::u32string_view trimmed = trimSpace(decoded);
  // A cut can end on a space ("ABCDEFGHIJKL MN"); trimming again keeps the
  // promise of no white space at either end, so a cleaned name cleans to
  // itself and a stored name loads back unchanged.
  if (trimmed.size() > kMaxNameCodePoints)
    trimmed = trimSpace(trimmed.substr(0, kMaxNameCodePoints));
  Settings s;
  s.name = encodeUtf8(trimmed);
  s.hypnotist = hypnotist == "man" || hypnotist == "woman" ? std::string(hypnotist) : "auto";
  return s;
}

Settings loadSettings(Platform& platform) {
  const StoredSettings stored = platform.readSettings();
  return clean(stored.name.value_or(""), stored.hypnotist.value_or("auto"));
}

Status saveSettings(Platform& platform, std::string_view name, std::string_view hypnotist) {
  const Settings s = clean(name, hypnotist);
  return platform.writeSettings(s.name, s.hypnotist);
}

namespace {

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (char32_t cp : decodeUtf8(text)) {
    switch (cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      // These could end an inline script or an element, or (the two
      // separators) end a line inside a script in older engines.
      case U'<':
      case U'>':
      case U'&':
      case U'\u2028':
      case U'\u2029': {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
        out += esc;
        break;
      }
      default:
        if (cp < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
          out += esc;
        } else {
          appendUtf8(out, cp);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string toJson(const Settings& settings) {
  std::string out = "{\"name\":";
  appendJsonString(out, settings.name);
  out += ",\"hypnotist\":";
  appendJsonString(out, settings.hypnotist);
  out += '}';
  return out;
}

}  // namespace vl
