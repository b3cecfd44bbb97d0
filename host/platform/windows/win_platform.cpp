// The web view runtime: the WebView2 loader the program carries, placed in
// the user-data folder and loaded from there, and the installed runtime's
// version.
#include <objbase.h>
// after objbase.h
#include <bcrypt.h>

#include <cstdio>
#include <filesystem>

#include "WebView2.h"
#include "constants.h"
#include "win_platform.h"

namespace vl {

namespace {

constexpr const wchar_t* kLoaderResource = L"VL_LOADER";
constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";
// How long a process waits while another one (a monitor's sibling) is
// writing the same copy.
constexpr int kPlaceAttempts = 40;
constexpr DWORD kPlaceRetryMs = 50;

std::span<const std::uint8_t> carriedLoader() {
  const HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, kLoaderResource, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const std::uint8_t*>(bytes), SizeofResource(self, found)};
}

// The data from a file handle's start, at most limit bytes.
std::vector<std::uint8_t> readAll(HANDLE file, size_t limit) {
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[64 * 1024];
  DWORD got = 0;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  while (out.size() <= limit && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    out.insert(out.end(), buffer, buffer + got);
  return out;
}

bool writeAll(const std::wstring& path, std::span<const std::uint8_t> bytes) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    (void)file.release();
    return false;
  }
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// An open handle that lets others read but not change or replace the file;
// nullopt (with the system's code) when the file cannot be opened so.
std::optional<UniqueHandle> openLocked(const std::wstring& path, DWORD& error) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return std::nullopt;
  }
  return UniqueHandle(h);
}

}  // namespace

std::optional<std::string> sha256Hex(std::span<const std::uint8_t> bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
    return std::nullopt;
  std::uint8_t digest[32];
  const bool ok = BCryptHash(algorithm, nullptr, 0, const_cast<PUCHAR>(bytes.data()),
                             static_cast<ULONG>(bytes.size()), digest, sizeof digest) >= 0;
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return std::nullopt;
  std::string hex;
  char two[3];
  for (std::uint8_t b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

Result<HMODULE> placeAndLoad(const std::filesystem::path& folder,
                             std::span<const std::uint8_t> bytes, std::string_view sha256) {
  if (bytes.empty()) return Result<HMODULE>::failure("this program carries no WebView2 loader");
  if (sha256Hex(bytes) != std::string(sha256))
    return Result<HMODULE>::failure("the carried WebView2 loader is damaged");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::wstring path = (folder / kLoaderFile).wstring();
  // Written under a name of this process's own, then moved into place: a
  // sibling process never loads a half-written copy.
  const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
  DWORD error = 0;
  for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
    if (auto file = openLocked(path, error)) {
      // Checked through the handle that keeps it from changing until the
      // system has loaded it.
      if (sha256Hex(readAll(file->get(), bytes.size())) == std::string(sha256)) {
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module)
          return Result<HMODULE>::failure(
              systemError("cannot load " + narrow(path), GetLastError()));
        return module;
      }
      error = ERROR_INVALID_DATA;
    }
    if (error == ERROR_SHARING_VIOLATION) {
      Sleep(kPlaceRetryMs);
      continue;
    }
    // Missing or not this program's copy: put this program's in its place.
    if (!writeAll(temporary, bytes)) {
      error = GetLastError();
      DeleteFileW(temporary.c_str());
      break;
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      error = GetLastError();
      DeleteFileW(temporary.c_str());
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
      Sleep(kPlaceRetryMs);
    }
  }
  return Result<HMODULE>::failure(systemError("cannot place " + narrow(path), error));
}

Result<HMODULE> WindowsPlatform::loader() {
  if (!loaderTried_) {
    loaderTried_ = true;
    const auto cache = cacheFolder();
    if (!cache) {
      loaderError_ = "no user-data folder (LOCALAPPDATA is not set)";
    } else {
      // One folder per loader: a newer program never fights an older one
      // over the same file.
      const std::filesystem::path folder =
          *cache / std::string(kAppFolder) / "loader" / std::string(kLoaderSha256.substr(0, 16));
      loaderFolder_ = folder.wstring();
      auto placed = placeAndLoad(folder, carriedLoader(), kLoaderSha256);
      if (placed)
        loader_.reset(placed.value());
      else
        loaderError_ = placed.error();
    }
  }
  if (!loader_) return Result<HMODULE>::failure(loaderError_);
  return loader_.get();
}

Result<std::string> WindowsPlatform::webViewRuntimeVersion() {
  auto module = loader();
  if (!module) {
    // Not the runtime's absence, and the user must not be sent to download
    // it: the message says what went wrong, and the mode ends as it would
    // without the runtime.
    std::fprintf(stderr, "verod-lunara: %s\n", module.error().c_str());
    messageBox({std::string(kCaption), loaderNotPlacedText(narrow(loaderFolder_), module.error()),
                MessageIcon::Error, MessageButtons::Ok});
    ExitProcess(1);
  }
  using GetVersion = decltype(&GetAvailableCoreWebView2BrowserVersionString);
  auto get =
      moduleFunction<GetVersion>(module.value(), "GetAvailableCoreWebView2BrowserVersionString");
  if (!get) return Result<std::string>::failure("the WebView2 loader has no version query");
  LPWSTR version = nullptr;
  const HRESULT hr = get(nullptr, &version);
  std::string text = version ? narrow(version) : std::string();
  if (version) CoTaskMemFree(version);
  if (FAILED(hr))
    return Result<std::string>::failure(
        systemError("no WebView2 Runtime", static_cast<unsigned long>(hr)));
  return text;
}

std::string loaderNotPlacedText(const std::string& folder, const std::string& why) {
  return "Verod Lunara kunne ikke lægge sin del WebView2Loader.dll i mappen\n" + folder +
         "\n"
         "\n"
         "Årsag: " +
         why +
         "\n"
         "\n"
         "Det er ikke Microsoft Edge WebView2 Runtime, der mangler. Kontrollér, at mappen kan "
         "skrives, og at et antivirusprogram ikke har taget filen.";
}

}  // namespace vl
