/*
 * Shows GTK dialogs and reads the clipboard, mostly by callback: pick, Notice and
 * read_clipboard_text return at once, while message_box waits in a nested loop. The open-chooser
 * flag and the list of clipboard waiters are shared without locks, which holds only on the main
 * thread. Shared state is reset before a caller's callback runs, so that callback may start the
 * next dialog or read.
 */
#include "platform/gui/dialogs.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "core/text.hpp"
#include "platform/gui/webview.hpp"

namespace harbex_desktop::platform {
namespace {

using Done = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

// Main thread only, like everything here.
bool chooser_open = false;
// Not empty exactly while a clipboard request is under way.
std::vector<std::function<void(std::string)>> clipboard_waiters;

void answer_clipboard(const std::string& got) {
    // The list is emptied before anyone is called: a callback that reads the clipboard again then
    // starts a new request and does not change the vector being walked.
    for (auto& done : std::exchange(clipboard_waiters, {}))
        done(got);
}

// The fallback for owners that offer only the older text targets; GTK converts those and
// answers a C string, so their text ends at its first NUL.
void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer) {
    answer_clipboard(text ? text : "");
}

// UTF8_STRING as the owner sent it, by its length: a NUL inside the text is part of it.
void on_clipboard_utf8(GtkClipboard* clipboard, GtkSelectionData* data, gpointer) {
    gint length = -1;
    const guchar* bytes = data ? gtk_selection_data_get_data_with_length(data, &length) : nullptr;
    // The owner could not supply UTF8_STRING. The waiters stay listed, so reads arriving meanwhile
    // still join this request.
    if (!bytes || length < 0) {
        gtk_clipboard_request_text(clipboard, on_clipboard_text, nullptr);
        return;
    }
    // Bytes that are not valid UTF-8 go through lossy_utf8 instead of failing the read. A length
    // of 0 gives "".
    answer_clipboard(
        text::lossy_utf8({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)}));
}

GtkWindow* parent_of(const WebWindow* window) {
    return window ? GTK_WINDOW(window->native_window()) : nullptr;
}

// Ends what pick() began: it owns `done` and the dialog reference and releases both after the
// callback.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* done = static_cast<Done*>(data);
    std::optional<std::vector<std::filesystem::path>> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Accepting always yields a list, perhaps an empty one; nullopt is kept for the other
        // responses.
        chosen.emplace();
        GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
        for (GSList* f = files; f; f = f->next) {
            // A file without a local path gives null and is left out.
            if (char* path = g_file_get_path(G_FILE(f->data))) {
                chosen->emplace_back(path);
                g_free(path);
            }
        }
        // The list and the file objects in it both belong to the caller.
        g_slist_free_full(files, g_object_unref);
    }
    // Cleared first, so `done` may open another chooser.
    chooser_open = false;
    (*done)(std::move(chosen));
    delete done;
    g_object_unref(dialog);  // the reference taken when the dialog was made
}

}  // namespace

bool pick(PickKind kind, const std::string& title, const WebWindow* parent, Done done) {
    if (chooser_open)
        return false;
    chooser_open = true;
    const bool folder = kind == PickKind::folder;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent_of(parent),
        folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
        nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), folder ? FALSE : TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // pick() returns before the user answers, so the callback moves to the heap; on_response
    // deletes it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Done(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return true;
}

std::optional<std::string> message_box(const std::string& title, const std::string& text,
                                       const std::string& first, const std::string& second,
                                       const WebWindow* parent) {
    // The text is passed as an argument to "%s", so a percent sign in it is shown and not read as
    // a format.
    GtkWidget* box = gtk_message_dialog_new(parent_of(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    // GTK's own responses, such as closing the window, are negative, so positive numbers cannot be
    // mistaken for them.
    enum { kFirst = 1, kSecond = 2 };
    gtk_dialog_add_button(GTK_DIALOG(box), first.c_str(), kFirst);
    gtk_dialog_add_button(GTK_DIALOG(box), second.c_str(), kSecond);
    gtk_dialog_set_default_response(GTK_DIALOG(box), kFirst);
    // Runs a nested main loop: posted work and other events are still handled while this call
    // waits.
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (response == kFirst)
        return first;
    if (response == kSecond)
        return second;
    return std::nullopt;
}

struct Notice::Impl {
    GtkWidget* dialog = nullptr;
    gulong handler = 0;
    std::string first, second;
    std::function<void(std::optional<std::string>)> done;

    static void on_response(GtkDialog*, gint response, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        std::optional<std::string> pressed;
        if (response == 1)
            pressed = impl->first;
        else if (response == 2)
            pressed = impl->second;
        // `done` may delete the Notice and this Impl with it. It is therefore moved to a local and
        // the dialog destroyed first; `impl` must not be touched after the call.
        auto done = std::move(impl->done);
        impl->done = nullptr;
        impl->destroy();
        if (done)
            done(std::move(pressed));  // may end the Notice itself
    }

    // Can be called repeatedly: after a button press the dialog is already null when ~Notice()
    // comes here through close().
    void destroy() {
        if (!dialog)
            return;
        // Disconnected first, so destroying the dialog cannot call back into on_response.
        g_signal_handler_disconnect(dialog, handler);
        gtk_widget_destroy(dialog);
        dialog = nullptr;
    }
};

Notice::Notice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Dropping the Notice takes the dialog away and discards an unanswered `done` without calling it.
Notice::~Notice() {
    close();
}

std::unique_ptr<Notice> Notice::show(const std::string& title, const std::string& text,
                                     const std::string& detail, const std::string& first,
                                     const std::string& second, const WebWindow* parent,
                                     std::function<void(std::optional<std::string>)> done) {
    auto impl = std::make_unique<Impl>();
    impl->first = first;
    impl->second = second;
    impl->done = std::move(done);
    impl->dialog =
        gtk_message_dialog_new(parent_of(parent), GTK_DIALOG_DESTROY_WITH_PARENT,
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(impl->dialog), title.c_str());
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(impl->dialog), "%s",
                                                 detail.c_str());
    gtk_dialog_add_button(GTK_DIALOG(impl->dialog), first.c_str(), 1);
    gtk_dialog_add_button(GTK_DIALOG(impl->dialog), second.c_str(), 2);
    gtk_dialog_set_default_response(GTK_DIALOG(impl->dialog), 1);
    // The handler keeps the raw Impl pointer, which stays valid when the unique_ptr is moved into
    // the Notice below.
    impl->handler =
        g_signal_connect(impl->dialog, "response", G_CALLBACK(Impl::on_response), impl.get());
    gtk_widget_show_all(impl->dialog);
    gtk_window_present(GTK_WINDOW(impl->dialog));
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Notice>(new Notice(std::move(impl)));
}

void Notice::close() {
    if (!impl_)
        return;
    impl_->done = nullptr;
    impl_->destroy();
}

void read_clipboard_text(std::function<void(std::string)> done) {
    clipboard_waiters.push_back(std::move(done));
    // A size of 1 means nobody was waiting, so this call sends the request; a second caller makes
    // it 2 and just shares the answer.
    if (clipboard_waiters.size() == 1)
        gtk_clipboard_request_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                       gdk_atom_intern_static_string("UTF8_STRING"),
                                       on_clipboard_utf8, nullptr);
}

}  // namespace harbex_desktop::platform
