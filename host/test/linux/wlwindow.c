// An ordinary Wayland window that prints every key, button, wheel and motion
// event it receives, one line each: what a program beneath the saver would
// have been given.
#include <stdio.h>

#include <gtk/gtk.h>

// GTK emits the generic "event" signal before the signal for the particular event, so this one
// handler can name keys, buttons, wheel and motion in the order they arrive.
static gboolean on_event(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)data;
  // Stays NULL for types not listed, such as focus changes, which then print nothing.
  const char* what = NULL;
  switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
      what = "key-press";
      break;
    case GDK_KEY_RELEASE:
      what = "key-release";
      break;
    case GDK_BUTTON_PRESS:
      what = "button-press";
      break;
    case GDK_BUTTON_RELEASE:
      what = "button-release";
      break;
    case GDK_SCROLL:
      what = "scroll";
      break;
    case GDK_MOTION_NOTIFY:
      what = "motion";
      break;
    default:
      break;
  }
  if (what) {
    printf("%s\n", what);
    // A piped stdout is buffered in blocks, so without the flush a reader would see the line late,
    // perhaps only at exit.
    fflush(stdout);
  }
  // FALSE lets GTK go on with its own handling; TRUE would also swallow the close request that
  // leads to "destroy" and ends the main loop.
  return FALSE;
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)event, (void)data;
  printf("mapped\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "vl-wlwindow");
  gtk_widget_add_events(window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(window, "event", G_CALLBACK(on_event), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
