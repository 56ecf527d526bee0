// Sync commands: refresh, pause and resume, conflicts, and the upload ledger's acknowledgement.

#include "core/product.hpp"
#include "shell/commands.hpp"
#include "shell/window.hpp"
#include "sync/conflicts.hpp"
#include "sync/local_sync.hpp"
#include "sync/sync_drive.hpp"

namespace harbex_desktop::commands {

// Fills the command table with the sync bodies, each turning the page's arguments into a call on
// the sync layer and the outcome into a JSON reply. The async bodies answer through the reply they
// are handed, the plain ones by returning an Answer. Where there is nothing to tell the page,
// success is a JSON null.
void add_sync_bodies(Bodies& bodies) {
    bodies["shell_refresh_sync"].async = [](const Args&, const Context& context, Reply reply) {
        if (auto refreshed = sync_drive::refresh_tree(*context.state); !refreshed)
            return reply(fail(refreshed.error()));
        reply(json(nullptr));
    };
    // Answers at once: the service learns of the change in the background.
    bodies["shell_set_sync_paused"].async = [](const Args& args, const Context& context,
                                               Reply reply) {
        sync_drive::set_sync_paused(context.state, args.flag("paused"));
        reply(json(nullptr));
    };
    // Two quick switches have to take effect in the order the page made them, or a pause followed
    // by a resume could end paused.
    bodies["shell_set_sync_paused"].in_call_order = true;
    bodies["shell_resolve_conflict"].plain = [](const Args& args,
                                                const Context& context) -> Answer {
        auto queued =
            sync_drive::resolve_conflict(context.state, args.text("id"), args.text("action"));
        if (!queued)
            return fail(queued.error());
        // An error has already returned above; the value itself only decides whether the upload
        // event goes out, and the reply is null either way.
        if (*queued)
            window::emit("harbex-explorer-upload");
        return json(nullptr);
    };
    bodies["shell_list_conflicts"].plain = [](const Args&, const Context&) -> Answer {
        return json(conflicts::to_json(conflicts::list()));
    };
    bodies["shell_ack_explorer_upload"].plain = [](const Args& args, const Context&) -> Answer {
        const auto& given = args.list("paths");
        local_sync::ack(product::sync_folder(),
                        std::vector<std::filesystem::path>(given.begin(), given.end()));
        return json(nullptr);
    };
}

}  // namespace harbex_desktop::commands
