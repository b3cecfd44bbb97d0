// What the portable core calls of the Linux backend: the online probe over
// libcurl, the listen backlog over the POSIX socket call, the standard
// streams and the one file the core writes.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

void raiseListenBacklog(std::uintptr_t socket, int backlog) {
  // Listening again on a listening socket only changes its backlog.
  (void)::listen(static_cast<int>(socket), backlog);
}

std::vector<std::string> programArguments(int argc, char** argv) {
  // Linux passes the words as bytes; they are UTF-8 in any sane locale.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void openClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one just found closed.
    const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

Status writeRegularFile(const std::filesystem::path& path, std::string_view data) {
  const auto failed = [&path](const char* what) {
    return Status::failure(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
  };
  // O_NONBLOCK: opening a FIFO for writing would wait for a reader for ever
  // (with none it fails at once here, with one it is refused below).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return failed("cannot open");
  struct stat info {};
  Status status;
  if (::fstat(fd, &info) != 0) {
    status = failed("cannot read the kind of");
  } else if (!S_ISREG(info.st_mode)) {
    status = Status::failure("not a regular file: " + path.string());
  } else if (::ftruncate(fd, 0) != 0) {
    status = failed("cannot empty");
  } else {
    while (!data.empty()) {
      const ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = failed("cannot write");
        break;
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (::close(fd) != 0 && status) status = failed("cannot close");
  return status;
}

}  // namespace vl
