/*
 * Wraps the GTK main loop so that start-up, work from other threads and end signals all run as
 * callbacks on it. Each callback is a heap-allocated std::function passed through GLib's data
 * pointer; posted work and the setup step are freed by a destroy notifier.
 */
#include "platform/gui/app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace harbex_desktop::platform {
namespace {

gboolean run_posted(gpointer data) {
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

Status init_gui() {
    if (!gtk_init_check(nullptr, nullptr))
        return fail("无法打开图形界面：没有可用的显示（DISPLAY 或 WAYLAND_DISPLAY）");
    return {};
}

void post_main(std::function<void()> work) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted,
                               new std::function<void()>(std::move(work)), delete_posted);
}

void on_end_signals(std::function<void()> quit) {
    // Kept for the life of the process, as the sources are.
    auto* work = new std::function<void()>(std::move(quit));
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            number,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // The source stays installed, so a repeated signal calls `quit` again rather than
                // killing the process.
                return G_SOURCE_CONTINUE;
            },
            work);
    }
}

void run_main_loop(std::function<Status()> setup) {
    auto* step = new std::function<Status()>(std::move(setup));
    // High priority puts setup ahead of ordinary events once the loop turns.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<std::function<Status()>*>(data);
            if (auto done = (*s)(); !done) {
                std::fprintf(stderr, "%s\n", done.error().c_str());
                exit_app(101);
            }
            return G_SOURCE_REMOVE;
        },
        step, [](gpointer data) { delete static_cast<std::function<Status()>*>(data); });
    // Returns only after gtk_main_quit(), and the process then ends with status 0.
    gtk_main();
    exit_app(0);
}

void exit_app(int code) {
    // Threads of the gateway and the runtime are still running: end without running static
    // destructors under them.
    std::fflush(stdout);
    // _exit() does not flush stdio, so buffered output would be lost without these calls.
    std::fflush(stderr);
    ::_exit(code);
}

}  // namespace harbex_desktop::platform
