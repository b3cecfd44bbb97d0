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
#include <gtk/gtk.h>

#include "constants.h"
#include "handles.h"

namespace vl {

using linux_backend::GErrorPtr;

MessageAnswer LinuxPlatform::messageBox(const MessageSpec& spec) {
  if (!gtkReady()) {
    // No display to show it on, and nobody can say OK. Every caller has
    // already told the terminal the real cause in English; the box's Danish
    // text speaks to a user in front of a screen there is not.
    return MessageAnswer::Cancel;
  }
  const GtkMessageType type =
      spec.icon == MessageIcon::Warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_ERROR;
  const GtkButtonsType buttons =
      spec.buttons == MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK;
  // "%s" keeps the text from being read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s", spec.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), spec.caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // OK is the default button, as in a Windows message box: Return says OK.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window actually go away before the caller ends the process.
  while (gtk_events_pending()) gtk_main_iteration();
  return response == GTK_RESPONSE_OK ? MessageAnswer::Ok : MessageAnswer::Cancel;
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
