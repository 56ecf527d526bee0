#pragma once
// The updater, as start-up and the commands use it.

namespace harbex_desktop::update {

// Removes installer downloads left in <data folder>/updates. Never fails, reports nothing.
void cleanup_downloads();

}  // namespace harbex_desktop::update
