// Message boxes, opening an address in the user's browser, and starting this
// program again.
#include "linux_platform.h"

#include <system_error>

#include <gio/gio.h>
#include <gtk/gtk.h>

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
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an
  // intermediate child that it reaps at once, so the new process belongs to
  // nobody here and never lingers as a zombie; no descriptor of ours leaks
  // into it.
  GError* raw = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &raw)) {
    const GErrorPtr error(raw);
    return Status::failure(error ? error->message : "cannot start " + program);
  }
  return {};
}

}  // namespace vl
