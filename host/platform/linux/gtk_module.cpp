// The module's side of gtk_module.h: GTK's start, the web view, message
// boxes.
#include "gtk_module.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview.h"

namespace vl::linux_backend {
namespace {

class GtkSide final : public GtkModule {
 public:
  bool open(bool wayland) override;
  std::string webViewVersion() override;
  Result<std::unique_ptr<WebView>> createWebView(const ViewOptions& options,
                                                 std::shared_ptr<WaylandInput> waylandInput,
                                                 bool grabInput) override;
  MessageAnswer messageBox(const MessageSpec& spec) override;

 private:
  std::optional<bool> open_;
};

bool GtkSide::open(bool wayland) {
  if (open_) return *open_;
  if (wayland) {
    // The native saver: GTK, and WebKit's own processes after it, on the
    // compositor itself.
    setenv("GDK_BACKEND", "wayland", 1);
    gdk_set_allowed_backends("wayland");
  } else {
    // The window placement, the monitors and the input watch speak Xlib,
    // so GTK must draw on X11 too: XWayland on a Wayland desktop. Said in
    // the environment as well, so that WebKit's own processes and the
    // saver processes started for other monitors never try the Wayland
    // display.
    if (const char* x = std::getenv("DISPLAY"); x && *x) setenv("GDK_BACKEND", "x11", 1);
    gdk_set_allowed_backends("x11");
  }
  open_ = gtk_init_check(nullptr, nullptr) != FALSE;
  return *open_;
}

std::string GtkSide::webViewVersion() {
  // What answers is the library actually loaded.
  char text[48];
  std::snprintf(text, sizeof text, "WebKitGTK %u.%u.%u", webkit_get_major_version(),
                webkit_get_minor_version(), webkit_get_micro_version());
  return text;
}

Result<std::unique_ptr<WebView>> GtkSide::createWebView(const ViewOptions& options,
                                                        std::shared_ptr<WaylandInput> waylandInput,
                                                        bool grabInput) {
  return makeGtkWebView(options, std::move(waylandInput), grabInput);
}

MessageAnswer GtkSide::messageBox(const MessageSpec& spec) {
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

}  // namespace
}  // namespace vl::linux_backend

extern "C" __attribute__((visibility("default"))) vl::linux_backend::GtkModule*
verod_lunara_gtk_module(unsigned version) {
  if (version != vl::linux_backend::kGtkModuleVersion) return nullptr;
  // The caller owns it (a unique_ptr from here on).
  return std::make_unique<vl::linux_backend::GtkSide>().release();
}
