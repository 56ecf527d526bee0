/*
 * Hands a closure to a one-shot GLib timeout, which owns it until it has run.
 */
#include "platform/gui/timer.hpp"

#include <glib.h>

#include <utility>

namespace harbex_desktop::platform {

void main_after(std::chrono::milliseconds delay, std::function<void()> work) {
    // On the heap because the timeout fires after this call has returned; GLib's destroy notify
    // deletes it.
    auto* held = new std::function<void()>(std::move(work));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace harbex_desktop::platform
