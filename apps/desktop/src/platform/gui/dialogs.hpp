#pragma once
// Native dialogs and the clipboard. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex_desktop::platform {

class WebWindow;

enum class PickKind { files, folder };

// Shows a native file chooser (GtkFileChooserNative) and returns at once; `done` runs on the
// main thread with the chosen paths, or nothing when the user cancelled. One chooser at a
// time: while one is open, nothing is shown, `done` is dropped and the answer is false.
bool pick(PickKind kind, const std::string& title, const WebWindow* parent,
          std::function<void(std::optional<std::vector<std::filesystem::path>>)> done);

// A modal information box with two buttons; waits for it and answers the label of the button
// pressed, or nothing when the box was closed without a choice.
std::optional<std::string> message_box(const std::string& title, const std::string& text,
                                       const std::string& first, const std::string& second,
                                       const WebWindow* parent);

// A warning beside the window that does not hold the window's thread: a title, a text, a
// secondary text and two buttons. `done` runs once, on the main thread, with the label of the
// button pressed, or nothing when the notice was closed otherwise. `close` takes it away
// without calling `done`.
class Notice {
  public:
    static std::unique_ptr<Notice> show(const std::string& title, const std::string& text,
                                        const std::string& detail, const std::string& first,
                                        const std::string& second, const WebWindow* parent,
                                        std::function<void(std::optional<std::string>)> done);
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void close();

    struct Impl;

  private:
    explicit Notice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Asks for the clipboard's text and returns at once; `done` runs on the main thread with the
// text, "" when it holds none. No nested main loop: the owner of a large clipboard may take
// its time. Reads asked while one is under way share its answer, so the owner is asked once.
void read_clipboard_text(std::function<void(std::string)> done);

}  // namespace harbex_desktop::platform
