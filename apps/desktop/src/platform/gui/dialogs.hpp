#pragma once
// Native dialogs and the clipboard. Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex_desktop::platform {

class WebWindow;

enum class PickKind { files, folder };

// Shows a native file chooser (GtkFileChooserNative) and returns at once; `done` runs on the
// main thread with the chosen paths, or nothing when the user cancelled.
void pick(PickKind kind, const std::string& title, const WebWindow* parent,
          std::function<void(std::optional<std::vector<std::filesystem::path>>)> done);

// A modal information box with two buttons; waits for it and answers the label of the button
// pressed, or nothing when the box was closed without a choice.
std::optional<std::string> message_box(const std::string& title, const std::string& text,
                                       const std::string& first, const std::string& second,
                                       const WebWindow* parent);

// The clipboard's text, "" when it holds none.
std::string clipboard_text();

}  // namespace harbex_desktop::platform
