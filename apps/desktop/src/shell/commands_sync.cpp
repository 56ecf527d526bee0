// Sync commands. Their work is the sync drive's (refresh, pause, conflicts, the upload
// ledger); until it is wired in, the argument checking stands and the bodies answer what the
// shell can say without the drive.

#include "shell/commands.hpp"

namespace harbex_desktop::commands {

void add_sync_bodies(Bodies& bodies) {
    bodies["shell_refresh_sync"].async = [](const Args&, const Context&, Reply reply) {
        reply(not_available("shell_refresh_sync"));
    };
    bodies["shell_set_sync_paused"].async = [](const Args&, const Context&, Reply reply) {
        reply(not_available("shell_set_sync_paused"));
    };
    bodies["shell_resolve_conflict"].plain = [](const Args&, const Context&) {
        return not_available("shell_resolve_conflict");
    };
    // Without the conflict book there are no conflicts to list.
    bodies["shell_list_conflicts"].plain = [](const Args&, const Context&) -> Answer {
        return json::array();
    };
    // Without the upload ledger there is nothing to record; the command has no error of its own.
    bodies["shell_ack_explorer_upload"].plain = [](const Args&, const Context&) -> Answer {
        return json(nullptr);
    };
}

}  // namespace harbex_desktop::commands
