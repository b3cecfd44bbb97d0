// This process's environment and its end.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "constants.h"
#include "linux_platform.h"

namespace vl {
namespace {

// The fields of /proc/PID/stat after the command name, which may itself
// hold spaces and parentheses; empty when the process is gone.
std::string statFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 > line.size() ? std::string()
                                                               : line.substr(close + 2);
}

// This process's children: the web view's web and network processes, and
// the other monitors' savers.
std::vector<pid_t> children() {
  const pid_t self = getpid();
  std::vector<pid_t> out;
  std::error_code ec;
  // Advanced with an error code: nothing on the way out may throw.
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    // "<state> <ppid> ..."
    const std::string fields = statFields(pid);
    if (fields.size() > 2 && std::atol(fields.c_str() + 2) == self) out.push_back(pid);
  }
  return out;
}

}  // namespace

Status LinuxPlatform::setEnvironment(const std::string& name, const std::string& value) {
  if (setenv(name.c_str(), value.c_str(), 1) != 0)
    return Status::failure("cannot set " + name + " in the environment");
  return {};
}

void LinuxPlatform::endProcess(int status) { linux_backend::endTogether(*monitorSavers_, status); }

void linux_backend::endTogether(MonitorSavers& savers, int status) {
  // Left to themselves, WebKit's processes end only once they notice their
  // connection to this one is gone: 60 ms on a quiet machine, up to 3.4 s on
  // a busy one, with the screen already uncovered. They hold nothing that
  // needs an orderly end, as this process does not. Nothing waits between
  // the kills and the end: this process's other threads would take a
  // helper's death for a crash (one starting a helper at that moment
  // aborted with SIGTRAP), and a killed process never runs again anyway.
  // The monitors' savers are asked instead, so that they end their own
  // helpers as this one does.
  std::fflush(nullptr);
  std::vector<pid_t> monitors;
  {
    // Held by startSelf only for as long as it takes to note a new pid.
    const std::lock_guard lock(savers.mutex);
    monitors = savers.pids;
  }
  // Still our parent: not a process that took its pid after it ended.
  if (savers.firstSaver != 0 && getppid() == savers.firstSaver) kill(savers.firstSaver, SIGTERM);
  for (pid_t pid : children()) {
    const bool monitor = std::find(monitors.begin(), monitors.end(), pid) != monitors.end();
    kill(pid, monitor ? SIGTERM : SIGKILL);
  }
  std::_Exit(status);
}

void LinuxPlatform::endHelpers() {
  // SIGKILL, as above: a stopped helper would never notice a gentler end.
  for (pid_t pid : children()) kill(pid, SIGKILL);
}

void linux_backend::startAfresh(const std::vector<std::string>& args, int lockFd,
                                const std::vector<EnvironmentChange>& set) {
  if (args.empty()) return;
  std::vector<EnvironmentChange> changes = set;
  // flock's lock belongs to the open file, which the new program keeps for
  // as long as the descriptor is not closed on exec. Closed, the session
  // would be free from the exec until the new program claimed it again, and
  // another saver could take it in between.
  changes.push_back(
      {kSessionLockFdVariable,
       lockFd >= 0 ? std::optional<std::string>(std::to_string(lockFd)) : std::nullopt});
  const auto apply = [](const EnvironmentChange& c) {
    if (c.value)
      setenv(c.name, c.value->c_str(), 1);
    else
      unsetenv(c.name);
  };
  std::vector<EnvironmentChange> before;
  for (const auto& c : changes) {
    const char* was = std::getenv(c.name);
    before.push_back({c.name, was ? std::optional<std::string>(was) : std::nullopt});
    apply(c);
  }
  if (lockFd >= 0) fcntl(lockFd, F_SETFD, 0);
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (auto& a : words) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
  if (lockFd >= 0) fcntl(lockFd, F_SETFD, FD_CLOEXEC);
  for (auto it = before.rbegin(); it != before.rend(); ++it) apply(*it);
}

}  // namespace vl
