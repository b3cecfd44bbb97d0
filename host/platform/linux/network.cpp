// What the portable core calls of the Linux backend: the listen backlog over
// the POSIX socket call, the standard streams and the one file the core
// writes. The online probe is probe_curl.cpp's.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "constants.h"
#include "platform.h"

namespace vl {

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
