/*
 * Opens the shell's shared state and keeps the session, the dropped files and the queued uploads
 * consistent between threads. Session changes touch two places, the vault in memory and the stored
 * copy behind store_writer_, and each method picks its own order for them. A flag remembers that
 * the store was locked at start, which decides whether a stored session may be deleted or restored
 * later. Drops, upload batches and navigation requests wait in guarded slots until a take or
 * consume call removes them.
 */
#include "core/state.hpp"

#include <algorithm>

#include "core/device.hpp"
#include "core/identity.hpp"
#include "core/text.hpp"

namespace harbex_desktop::state {

// The store writer reads the member `config`, because `c` has been moved from by then. This relies
// on `config` being declared before `store_writer_`, as members are initialised in declaration
// order.
ShellState::ShellState(config::Config c, std::shared_ptr<http::Client> client,
                       std::optional<session::Tokens> tokens, std::string ua, std::string id,
                       std::string name, std::optional<std::filesystem::path> root)
    : config(std::move(c)),
      http(std::move(client)),
      vault(std::move(tokens)),
      user_agent(std::move(ua)),
      device_id(std::move(id)),
      device_name(std::move(name)),
      app_version(identity::kAppVersion),
      platform(identity::kCurrent.service_word),
      web_root(std::move(root)),
      store_writer_(config.bundle_id) {}

Result<std::shared_ptr<ShellState>> ShellState::open(
    config::Config configuration, std::optional<std::filesystem::path> web_root) {
    auto client = http::Client::create({.verify_tls = !configuration.tls_insecure});
    if (!client)
        return fail(text::format("HTTP 客户端初始化失败: {}", client.error()));
    auto tokens = session::load_checked(configuration.bundle_id);
    // Has to come before the configuration is moved into the state below.
    std::string ua = user_agent_for(configuration);
    auto id = device::load_or_create_id(device::data_dir());
    if (!id)
        return fail(id.error());
    // A locked store does not stop the shell from opening: it starts with an empty vault, and the
    // flag set afterwards allows a later restore.
    auto state = std::make_shared<ShellState>(
        std::move(configuration), std::move(*client), tokens ? std::move(*tokens) : std::nullopt,
        std::move(ua), std::move(*id), device::name(), std::move(web_root));
    if (!tokens)
        state->note_session_unread();
    return state;
}

void ShellState::note_session_unread() {
    session_unread_.store(true);
}

bool ShellState::restore_unread_session() {
    if (!session_unread_.load() || vault.current())
        return false;
    auto loaded = session::load_checked(config.bundle_id);
    // The flag stays set here, so a later call tries again.
    if (!loaded)
        return false;  // still locked
    session_unread_.store(false);
    // The vault is checked a second time because a sign-in may have filled it while the store was
    // being read.
    if (!*loaded || vault.current())
        return false;
    vault.set(**loaded);
    return true;
}

std::string ShellState::user_agent_for(const config::Config& configuration) {
    return identity::user_agent(identity::kCurrent, configuration.app_name,
                                configuration.service_code);
}

// Blocks the calling thread until the writer has carried out the wish. On failure the vault and
// the unread flag stay as they were.
Status ShellState::save_tokens(const session::Tokens& tokens) {
    if (auto saved = store_writer_.write_now(tokens); !saved)
        return saved;
    session_unread_.store(false);
    vault.set(tokens);
    return {};
}

void ShellState::keep_tokens(const session::Tokens& tokens) {
    session_unread_.store(false);
    vault.set(tokens);
    store_writer_.post(tokens);
}

void ShellState::settle_store() {
    store_writer_.settle();
}

void ShellState::clear_tokens() {
    // Read before the vault is cleared, since the choice below depends on it.
    const bool had_session = vault.current().has_value();
    vault.clear();
    // With an empty vault and the unread flag set, no deletion is queued. If a session was in use,
    // or the store was readable at start, the stored copy is deleted.
    if (had_session || !session_unread_.load())
        store_writer_.post(std::nullopt);
    library.with([](local_files::Library& lib) {
        lib.files.clear();
        lib.drop.clear();
    });
}

void ShellState::note_drop(std::vector<std::filesystem::path> paths) {
    library.with([&](local_files::Library& lib) { lib.drop = std::move(paths); });
}

bool ShellState::drop_pending() {
    return library.with([](local_files::Library& lib) { return !lib.drop.empty(); });
}

// Taking the paths and emptying the slot is one locked step, so two callers cannot import the same
// drop. The import runs after that lock is released, and a failed import does not put the paths
// back.
Result<std::vector<ShellEntry>> ShellState::consume_drop() {
    auto taken =
        library.with([](local_files::Library& lib) { return std::exchange(lib.drop, {}); });
    if (taken.empty())
        return std::vector<ShellEntry>{};
    return import_paths(taken);
}

// Compares text only, without touching the disk: "/a//b/./" and "/a/b" both give "/", "a", "b" and
// match, while "./a" and "a" differ. Links and ".." are not resolved.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Components compare equal after dropping empty names (repeated or trailing separators)
    // and "." components that do not lead the path.
    auto parts = [](const std::filesystem::path& p) {
        std::vector<std::string> out;
        bool first = true;
        for (const auto& part : p) {
            std::string s = part.string();
            if (s.empty() || (s == "." && !first))
                continue;
            out.push_back(std::move(s));
            first = false;
        }
        return out;
    };
    return parts(a) == parts(b);
}

void ShellState::stage_upload(const std::string& target,
                              const std::vector<std::filesystem::path>& paths, bool overwrite) {
    if (paths.empty())
        return;
    explorer_.with([&](std::deque<ExplorerBatch>& queue) {
        // Only the newest batch can grow, which keeps the order of requests. With equal overwrite
        // flags, targets A, A, B, A make three batches: the first two merge, and the last A does
        // not join them across B.
        if (!queue.empty() && queue.back().target == target &&
            queue.back().overwrite == overwrite) {
            auto& batch = queue.back().paths;
            for (const auto& p : paths) {
                bool seen = std::any_of(batch.begin(), batch.end(),
                                        [&](const auto& q) { return same_path(p, q); });
                if (!seen)
                    batch.push_back(p);
            }
            return;
        }
        queue.push_back(ExplorerBatch{target, paths, overwrite});
    });
}

// Hands out one batch per call, oldest first. A batch leaves the queue when taken, so later
// uploads to the same target start or join another one.
std::optional<ExplorerBatch> ShellState::take_explorer_paths() {
    return explorer_.with([](std::deque<ExplorerBatch>& queue) -> std::optional<ExplorerBatch> {
        if (queue.empty())
            return std::nullopt;
        ExplorerBatch b = std::move(queue.front());
        queue.pop_front();
        return b;
    });
}

// Reading empties the slot in the same locked step, so a request is handed out once.
std::optional<NavRequest> ShellState::take_nav() {
    return nav_.with(
        [](std::optional<NavRequest>& slot) { return std::exchange(slot, std::nullopt); });
}

}  // namespace harbex_desktop::state
