#pragma once
// The Windows backend: Win32 for windows, monitors, pointer and keys, the
// registry for the settings store, WebView2 for the web view. Its member
// functions are spread over the files of this folder, one file per facility.
#include <windows.h>
// after windows.h, which they build on
#include <shellapi.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bound_call.h"
#include "platform.h"

namespace vl {

// ------------------------------------------------------------ text (wintext)

// UTF-8 to UTF-16 and back. Invalid sequences become U+FFFD either way.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
// The same for the core's UTF-16 text (wchar_t is a UTF-16 unit here).
inline std::string narrow(std::u16string_view text) {
  return narrow(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}
// "what failed: the system's message (code)"
std::string systemError(std::string_view what, unsigned long code);
// One command-line word quoted so that CommandLineToArgvW (and the C
// runtime) read it back unchanged.
std::wstring quoteArgument(std::wstring_view arg);
// The folder of the running executable.
std::wstring programFolder();
// The value of an environment variable; nullopt when unset or empty.
std::optional<std::wstring> environment(const wchar_t* name);

// ------------------------------------------------------------- owned handles

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct ModuleFreer {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

struct WindowDestroyer {
  void operator()(HWND w) const {
    if (IsWindow(w)) DestroyWindow(w);
  }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct ObjectDeleter {
  void operator()(HGDIOBJ o) const { DeleteObject(o); }
};
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, ObjectDeleter>;

// A function of a loaded module by name, with its real type; nullptr when
// the module lacks it.
template <class Fn>
Fn moduleFunction(HMODULE module, const char* name) {
  // Through a plain function pointer: casting FARPROC straight to another
  // function type is what compilers warn about, and rightly.
  using Plain = void (*)();
  return reinterpret_cast<Fn>(reinterpret_cast<Plain>(GetProcAddress(module, name)));
}

// ----------------------------------------------------------------- backend

class WindowsPlatform final : public Platform {
 public:
  Result<std::string> webViewRuntimeVersion() override;
  Result<std::unique_ptr<WebView>> createWebView(const ViewOptions& options) override;
  void setDpiAwareness() override;
  std::vector<Rect> monitors() override;
  Size primaryScreenSize() override;
  Result<std::unique_ptr<InputProbe>> openInputProbe() override;
  int runPreview(std::uint64_t parent, std::span<const std::uint8_t> png) override;
  StoredSettings readSettings() override;
  Status writeSettings(const std::string& name, const std::string& hypnotist) override;
  MessageAnswer messageBox(const MessageSpec& spec) override;
  Status openUrl(const std::string& url) override;
  Status startSelf(const std::vector<std::string>& args) override;
  Status setEnvironment(const std::string& name, const std::string& value) override;
  Status coverScreen(const Rect& rect) override;
  std::optional<std::filesystem::path> cacheFolder() override;
  std::optional<std::filesystem::path> configFolder() override;

 private:
  // The saver's window, made by coverScreen before anything slow; the view
  // is made inside it, and a message box is owned by it.
  UniqueWindow cover_;
  // The job the other monitors' processes run in: it ends them when this
  // process ends, however it ends (input, a failure, Task Manager).
  UniqueHandle othersJob_;
  // The carried WebView2Loader.dll, placed and loaded on first need.
  Result<HMODULE> loader();
  UniqueModule loader_;
  std::string loaderError_;
  std::wstring loaderFolder_;
  bool loaderTried_ = false;
};

// ------------------------------------------------------- the carried loader

// The SHA-256 (lower-case hex) of the WebView2 loader this program carries
// as its resource VL_LOADER; generated at build time (embed-loader.cmake).
extern const std::string_view kLoaderSha256;
// Lower-case hex SHA-256 of bytes; nullopt when the system cannot hash.
std::optional<std::string> sha256Hex(std::span<const std::uint8_t> bytes);
// Puts bytes (whose digest must be sha256) as WebView2Loader.dll into folder
// unless the copy there already matches, and loads that file by full path
// while holding it open against changes. An error when the copy cannot be
// placed, checked or loaded.
Result<HMODULE> placeAndLoad(const std::filesystem::path& folder,
                             std::span<const std::uint8_t> bytes, std::string_view sha256);
// The message when the loader cannot be placed (not a missing runtime).
std::string loaderNotPlacedText(const std::string& folder, const std::string& why);

// The settings store's key below HKEY_CURRENT_USER.
inline constexpr const wchar_t* kSettingsKey = L"Software\\VerodLunara";

// The bound call in a web message (the core's rule over UTF-16 text).
std::optional<BoundCall> parseBoundCall(const wchar_t* message);

// The window class of every view window, the saver's cover among them: the
// page's colour behind everything, the arrow pointer except over a cover.
// One extra word per window holds its flags below.
inline constexpr const wchar_t* kViewClass = L"VerodLunaraView";
inline constexpr LONG_PTR kCoversScreen = 1;
inline constexpr LONG_PTR kPointerHidden = 2;
Status registerViewClass(std::uint32_t rgb);
// Hides the pointer over window from now on (once per window: the thread's
// display count goes down only once).
void hidePointer(HWND window);

// A JavaScript string literal of text, safe inside a script: quotes,
// backslashes, control characters, < > & and U+2028/U+2029 escaped.
std::string scriptString(std::string_view text);

}  // namespace vl
