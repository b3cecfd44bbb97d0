// The saver's session: one saver per display, and the signals that end it
// together with every monitor's process.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "constants.h"
#include "linux_platform.h"
#include "rules.h"

namespace vl {
namespace {

// An open lock file; the lock ends when the descriptor closes, also when the
// process dies however it dies, so no stale lock can remain.
class FileClaim final : public SessionClaim {
 public:
  explicit FileClaim(int fd) : fd_(fd) {}
  ~FileClaim() override { close(fd_); }

 private:
  int fd_;
};

std::string text(int error) { return std::strerror(error); }

}  // namespace

SessionCheck LinuxPlatform::claimSession() {
  const bool wayland = saverOnWayland();
  const char* name = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  const std::string file = sessionLockName(wayland ? SaverDisplay::Wayland : SaverDisplay::X11,
                                           name ? std::optional<std::string>(name) : std::nullopt);
  SessionCheck check;
  if (file.empty()) {
    check.note = "the session names no display";
    return check;
  }
  // The runtime folder is the session's own (a Wayland socket's name is
  // relative to it); without one, the cache folder stands in.
  std::filesystem::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, ec)) {
    folder = runtime;
  } else if (auto cache = cacheFolder()) {
    folder = *cache / kAppFolder;
    std::filesystem::create_directories(folder, ec);
  } else {
    check.note = "no runtime or cache folder";
    return check;
  }
  const std::filesystem::path path = folder / file;
  // O_NOFOLLOW: a link planted in its place is refused, never followed.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    check.note = "cannot open " + path.string() + ": " + text(errno);
    return check;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    check.busy = error == EWOULDBLOCK;
    check.note = check.busy ? "held in " + path.string()
                            : "cannot lock " + path.string() + ": " + text(error);
    return check;
  }
  sessionLockFd_ = fd;
  check.claim = std::make_unique<FileClaim>(fd);
  return check;
}

namespace {

// A thread that libraries started before main (JavaScriptCore starts one as
// it loads) takes the signals that every later thread blocks; its default
// action would end the process without its helpers. Such a thread hands the
// signal back to the process and blocks it from then on (the mask restored
// on return is the one given here), until the waiting thread takes it.
void passOn(int signal, siginfo_t*, void* context) {
  const int saved = errno;
  sigaddset(&static_cast<ucontext_t*>(context)->uc_sigmask, signal);
  kill(getpid(), signal);
  errno = saved;
}

}  // namespace

void LinuxPlatform::endOnSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  // Blocked here, before any thread of ours exists, they stay blocked in
  // every thread started later (GTK's, WebKit's, the server's), and only the
  // one below takes them.
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  struct sigaction action = {};
  action.sa_sigaction = passOn;
  action.sa_mask = signals;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  // A monitor's saver: the first saver, its parent, named it.
  if (const char* first = std::getenv(std::string(kFirstSaverVariable).c_str())) {
    const long pid = std::strtol(first, nullptr, 10);
    if (pid > 1 && pid == getppid()) monitorSavers_->firstSaver = static_cast<pid_t>(pid);
  }
  unsetenv(std::string(kFirstSaverVariable).c_str());
  // It waits for as long as the process lives and ends the process itself,
  // so nothing could join it: it is let go.
  std::thread([signals, savers = monitorSavers_] {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    linux_backend::endTogether(*savers, 0);
  }).detach();
}

}  // namespace vl
