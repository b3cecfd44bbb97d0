// The settings store: two string values under HKEY_CURRENT_USER.
#include "win_platform.h"

namespace vl {

namespace {

// A REG_SZ or REG_EXPAND_SZ value as stored (nothing expanded); nullopt when
// missing, of another type, or unreadable.
std::optional<std::string> readString(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
  // The value may change between the two calls; a few tries settle it.
  for (int attempt = 0; attempt < 4 && rc == ERROR_SUCCESS; ++attempt) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got);
    if (rc == ERROR_MORE_DATA) {
      bytes = got;
      rc = ERROR_SUCCESS;
      continue;
    }
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // Stored strings need not end in a NUL, and may hold more than one.
    text.resize(got / sizeof(wchar_t));
    if (const size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return narrow(text);
  }
  return std::nullopt;
}

Status writeString(HKEY key, const wchar_t* name, const std::string& value) {
  const std::wstring text = widen(value);
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const LONG rc =
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  if (rc != ERROR_SUCCESS) return Status::failure(systemError("cannot write " + narrow(name), rc));
  return {};
}

}  // namespace

StoredSettings WindowsPlatform::readSettings() {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
    return {};
  const UniqueKey key(raw);
  return {readString(key.get(), L"Name"), readString(key.get(), L"Hypnotist")};
}

Status WindowsPlatform::writeSettings(const std::string& name, const std::string& hypnotist) {
  HKEY raw = nullptr;
  const LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &raw, nullptr);
  if (rc != ERROR_SUCCESS) return Status::failure(systemError("cannot open the settings key", rc));
  const UniqueKey key(raw);
  // A failed first write leaves the stored choice as it was.
  if (Status s = writeString(key.get(), L"Name", name); !s) return s;
  return writeString(key.get(), L"Hypnotist", hypnotist);
}

}  // namespace vl
