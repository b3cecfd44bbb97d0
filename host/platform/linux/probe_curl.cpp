// The online probe over libcurl. Only a build with an online copy links it
// into the executable (the tests link it too): libcurl brings 27 libraries
// of its own, which took 11 ms of every start to bind, preview mode's and
// the show runner's included, for a probe a build without an online host
// never makes.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "constants.h"
#include "platform.h"

namespace vl {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Follows the header blocks of the exchange and stops the transfer at the end
// of the final response's headers, so no byte of the body is read and the
// time limit covers only connecting, redirects and headers.
struct ProbeState {
  long status = 0;  // of the header block being read
  bool location = false;
  long final = 0;  // set when the final block is complete
};

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& st = *static_cast<ProbeState*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 200 OK" or "HTTP/2 200"
    const size_t sp = line.find(' ');
    st.status = sp == std::string_view::npos ? 0 : std::strtol(line.data() + sp + 1, nullptr, 10);
    st.location = false;
  } else if (startsWithNoCase(line, "location:")) {
    st.location = true;
  } else if (line == "\r\n" || line == "\n") {
    const bool interim = st.status >= 100 && st.status < 200;
    const bool followed = st.status >= 300 && st.status < 400 && st.location;
    if (!interim && !followed) {
      st.final = st.status;
      return 0;  // aborts the transfer here, before the body
    }
  }
  return size * count;
}

size_t onBody(char*, size_t, size_t, void*) { return 0; }

}  // namespace

Result<long> probeStatus(const std::string& url, std::chrono::milliseconds limit) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Result<long>::failure("no HTTP client");

  ProbeState st;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kProbeMaxRedirects);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VerodLunara");
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  // No cookie engine is switched on, so nothing a server sets is kept.

  const CURLcode rc = curl_easy_perform(c);
  long status = st.final;
  if (status == 0 && rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) return Result<long>::failure(curl_easy_strerror(rc));
  return status;
}

}  // namespace vl
