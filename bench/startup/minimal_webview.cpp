// The reference for bench/startup.sh: the least a WebKitGTK application does to show a page,
// a 1280x800 GtkWindow holding one WebKitWebView, with nothing of the shell around it.
//
//   harbex-webview-bench URL
//
// Prints "opened" on standard error once the window is shown and "loaded" when the main
// frame has finished loading; runs until the window is closed or the process is signalled.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        std::fprintf(stderr, "loaded\n");
        std::fflush(stderr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: harbex-webview-bench URL\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "harbex-webview-bench: no display\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    std::fprintf(stderr, "opened\n");
    std::fflush(stderr);
    gtk_main();
    return 0;
}
