// Message boxes, opening an address in the user's browser, and starting this
// program again.
#include "linux_platform.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <system_error>

#include <gio/gio.h>

#include "constants.h"
#include "gtk_module.h"
#include "handles.h"

namespace vl {

using linux_backend::GErrorPtr;

MessageAnswer LinuxPlatform::messageBox(const MessageSpec& spec) {
  if (!gtkReady()) {
    // No display to show it on, and nobody can say OK. Every caller has
    // already told the terminal the real cause in English; the box's Danish
    // text speaks to a user in front of a screen there is not. Without the
    // GTK module, the log line says why there is no box.
    return MessageAnswer::Cancel;
  }
  return gtk()->messageBox(spec);
}

Status LinuxPlatform::openUrl(const std::string& url) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
    const GErrorPtr error(raw);
    return Status::failure(error ? error->message : "no program opens " + url);
  }
  return {};
}

namespace {

// In the new process, between fork and exec: async-signal-safe calls only.
void monitorSaverSetup(gpointer parent) {
  // This process waits for its end signals on a thread of its own with them
  // blocked everywhere else; the new program starts with none blocked.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ended with the first saver however it ends, SIGKILL included; and if it
  // is gone already, at once.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != *static_cast<pid_t*>(parent)) _exit(0);
}

void onMonitorSaverEnd(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

}  // namespace

Status LinuxPlatform::startSelf(const std::vector<std::string>& args) {
  // This very executable, not whatever argv[0] or PATH would name now.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Status::failure("cannot find this program: " + ec.message());
  std::vector<gchar*> argv;
  std::string program = self.string();
  argv.push_back(program.data());
  std::vector<std::string> words = args;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // A child of this process, which reaps it (a GLib child watch) and ends
  // it along with itself (endTogether); no descriptor of ours leaks into it.
  pid_t parent = getpid();
  const std::unique_ptr<gchar*, decltype(&g_strfreev)> env(
      g_environ_setenv(g_get_environ(), std::string(kFirstSaverVariable).c_str(),
                       std::to_string(parent).c_str(), TRUE),
      g_strfreev);
  GPid pid = 0;
  GError* raw = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), env.get(), G_SPAWN_DO_NOT_REAP_CHILD, monitorSaverSetup,
                     &parent, &pid, &raw)) {
    const GErrorPtr error(raw);
    return Status::failure(error ? error->message : "cannot start " + program);
  }
  {
    const std::lock_guard lock(monitorSavers_->mutex);
    monitorSavers_->pids.push_back(pid);
  }
  g_child_watch_add(pid, onMonitorSaverEnd, nullptr);
  return {};
}

}  // namespace vl
