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

// Where this session's lock lives, or why it has none.
struct LockPlace {
  std::filesystem::path path;
  std::string note;
};

LockPlace lockPlace(bool wayland, const std::optional<std::filesystem::path>& cache) {
  const char* name = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  const std::string file = sessionLockName(wayland ? SaverDisplay::Wayland : SaverDisplay::X11,
                                           name ? std::optional<std::string>(name) : std::nullopt);
  if (file.empty()) return {{}, "the session names no display"};
  // The runtime folder is the session's own (a Wayland socket's name is
  // relative to it); without one, the cache folder stands in.
  std::filesystem::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, ec)) {
    folder = runtime;
  } else if (cache) {
    folder = *cache / kAppFolder;
    std::filesystem::create_directories(folder, ec);
  } else {
    return {{}, "no runtime or cache folder"};
  }
  return {folder / file, {}};
}

std::optional<FileIdentity> identity(const struct stat& st) {
  return FileIdentity{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)};
}

// What stands behind the descriptor fd that the process before this one
// named as the session's lock at path.
InheritedLock inspect(int fd, const std::filesystem::path& path) {
  InheritedLock found;
  struct stat st = {};
  if (fstat(fd, &st) == 0) found.named = identity(st);
  if (lstat(path.c_str(), &st) == 0) found.session = identity(st);
  if (!trustInheritedLock({found.named, found.session, true, true})) return found;
  // A descriptor of its own, opened now, must find the lock taken.
  const int fresh = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fresh < 0) return found;
  found.lockedAgainstOthers = flock(fresh, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fresh);  // ends its lock, if it took one
  // A free lock is nobody's: taken through the named descriptor, it would
  // stay held there and the claim made as usual would find it busy.
  if (!found.lockedAgainstOthers) return found;
  // Held, and taken through the named one at once: the holder is this
  // process (asking again for a lock already held changes nothing).
  found.heldThroughNamed = flock(fd, LOCK_EX | LOCK_NB) == 0;
  return found;
}

}  // namespace

std::unique_ptr<SessionClaim> LinuxPlatform::inheritedSession() {
  const char* value = std::getenv(kSessionLockFdVariable);
  const std::optional<int> fd =
      sessionLockFdFrom(value ? std::optional<std::string>(value) : std::nullopt);
  // Not for the processes this one starts: each would find it false.
  unsetenv(kSessionLockFdVariable);
  if (!fd) return nullptr;
  const LockPlace place = lockPlace(saverOnWayland(), cacheFolder());
  if (place.path.empty() || !trustInheritedLock(inspect(*fd, place.path))) return nullptr;
  // The web view's processes and the monitors' savers must not hold it.
  if (fcntl(*fd, F_SETFD, FD_CLOEXEC) != 0) return nullptr;
  sessionLockFd_ = *fd;
  return std::make_unique<FileClaim>(*fd);
}

SessionCheck LinuxPlatform::claimSession() {
  SessionCheck check;
  const LockPlace place = lockPlace(saverOnWayland(), cacheFolder());
  if (place.path.empty()) {
    check.note = place.note;
    return check;
  }
  const std::filesystem::path& path = place.path;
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
