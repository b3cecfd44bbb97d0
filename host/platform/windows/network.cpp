// The online probe over WinHTTP, and the listen backlog.
#include <winsock2.h>
// after winsock2.h, which must come first
#include <winhttp.h>

#include <chrono>
#include <future>
#include <thread>

#include "constants.h"
#include "win_platform.h"

namespace vl {

namespace {

struct InternetCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using UniqueInternet = std::unique_ptr<void, InternetCloser>;

}  // namespace

Result<long> probeStatus(const std::string& url, std::chrono::milliseconds limit) {
  const std::wstring wide = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts))
    return Result<long>::failure(systemError("bad address", GetLastError()));
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  UniqueInternet session(WinHttpOpen(L"VerodLunara", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return Result<long>::failure(systemError("no HTTP client", GetLastError()));
  const int ms = static_cast<int>(limit.count());
  WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
  UniqueInternet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return Result<long>::failure(systemError("cannot connect", GetLastError()));
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  UniqueInternet request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            secure));
  if (!request) return Result<long>::failure(systemError("cannot make a request", GetLastError()));
  // Nothing a server sets is kept; redirects are followed (WinHTTP's default
  // policy, never from HTTPS down to HTTP).
  DWORD noCookies = WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies);
  DWORD maxRedirects = static_cast<DWORD>(kProbeMaxRedirects);
  WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maxRedirects,
                   sizeof maxRedirects);

  // WinHTTP's time-outs are per step; the one limit over the whole exchange
  // is kept here: the exchange runs in a task, and closing the request
  // handle when the limit passes makes its blocking call return.
  HINTERNET handle = request.get();
  auto exchange = std::async(std::launch::async, [handle]() -> Result<long> {
    if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(handle, nullptr))
      return Result<long>::failure(systemError("no answer", GetLastError()));
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return Result<long>::failure(systemError("no status", GetLastError()));
    return static_cast<long>(status);
  });
  if (exchange.wait_for(limit) == std::future_status::ready) return exchange.get();
  request.reset();
  (void)exchange.get();
  return Result<long>::failure("timed out");
}

void raiseListenBacklog(std::uintptr_t, int) {
  // Winsock keeps the backlog a socket was first listened with; listening
  // again succeeds and changes nothing. Windows answers a full queue on
  // loopback with a reset the web view retries at once, not with the
  // seconds-long SYN retry that made this matter on Linux.
}

}  // namespace vl
