// The web view runtime: WebView2Loader.dll beside the program, and the
// installed runtime's version.
#include <objbase.h>

#include "WebView2.h"
#include "win_platform.h"

namespace vl {

Result<HMODULE> WindowsPlatform::loader() {
  if (!loaderTried_) {
    loaderTried_ = true;
    // Only the copy beside the program, by full path: never one found on the
    // search path.
    const std::wstring path = programFolder() + L"\\WebView2Loader.dll";
    loader_.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!loader_) loaderError_ = systemError("cannot load " + narrow(path), GetLastError());
  }
  if (!loader_) return Result<HMODULE>::failure(loaderError_);
  return loader_.get();
}

Result<std::string> WindowsPlatform::webViewRuntimeVersion() {
  auto module = loader();
  if (!module) return Result<std::string>::failure(module.error());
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

}  // namespace vl
