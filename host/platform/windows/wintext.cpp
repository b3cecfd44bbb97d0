// Text and process helpers shared by the backend's files.
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>

#include "win_platform.h"

namespace vl {

std::wstring widen(std::string_view text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered before the
  // call.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // The first call only measures. The length is passed explicitly, so n counts no terminator, and
  // a failed call (n of 0) gives an empty string.
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::string systemError(std::string_view what, unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to memory of its own in buffer, hence the
  // cast; LocalFree must release it. IGNORE_INSERTS leaves marks such as %1 as text, since no
  // arguments are passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (n > 0 && buffer) {
    message = narrow(std::wstring_view(buffer, n));
    // System messages usually end in a full stop and a line break, which would split the result
    // before the code. "Access is denied.\r\n" for code 5 becomes "Access is denied (5)".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
      message.pop_back();
  }
  if (buffer) LocalFree(buffer);
  char codeText[24];
  std::snprintf(codeText, sizeof codeText, "%lu", code);
  return std::string(what) + ": " + (message.empty() ? "error" : message) + " (" + codeText + ")";
}

std::wstring quoteArgument(std::wstring_view arg) {
  // An empty argument still needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(arg);
  // Backslashes are literal except before a quote, where they pair up.
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // The slashes held back are written once the next character is known. One backslash before a
    // quote becomes three (2 * 1 + 1): a pair for the backslash and one that escapes the quote.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled to keep it from being
  // read as escaped.
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

std::wstring programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and reported as the full buffer size, so only a smaller n
    // proves it complete; otherwise the buffer doubles and the call is repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::optional<std::wstring> environment(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  // When measuring, the count includes the terminator: 0 means unset and 1 means empty.
  if (n <= 1) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  // On success this count leaves out the terminator. If the variable grew between the two calls,
  // the needed size comes back instead, which is at least n.
  if (got == 0 || got >= n) return std::nullopt;
  value.resize(got);
  return value;
}

std::vector<std::string> programArguments(int argc, char** argv) {
  // The C runtime's argv is in the ANSI code page; the wide command line
  // carries every character.
  int n = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!words) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  // Word 0 is the program's own name.
  for (int i = 1; i < n; ++i) args.push_back(narrow(words[i]));
  LocalFree(words);
  return args;
}

void openClosedStandardStreams() {
  // A GUI program's standard streams are no Win32 handles of its own: a
  // file it opens never takes their place, so there is nothing to do.
}

Status writeRegularFile(const std::filesystem::path& path, std::string_view data) {
  // Windows has no FIFOs in the file system (its pipes live under \\.\pipe),
  // but a folder or a device name may stand at the path.
  std::error_code ec;
  const auto kind = std::filesystem::status(path, ec).type();
  if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular)
    return Status::failure("not a regular file: " + path.string());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  out.close();
  if (!out) return Status::failure("cannot write " + path.string());
  return {};
}

std::optional<BoundCall> parseBoundCall(const wchar_t* message) {
  // wchar_t is a UTF-16 unit on Windows.
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  if (!message) return std::nullopt;
  return parseBoundCall(
      std::u16string_view(reinterpret_cast<const char16_t*>(message), std::wcslen(message)));
}

std::string scriptString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char esc[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      // Escaping < and > keeps text such as "</script>" from ending the script element around it.
      // The six characters and their terminator fit in esc.
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line inside older script parsers.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes all three bytes of the sequence.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace vl
