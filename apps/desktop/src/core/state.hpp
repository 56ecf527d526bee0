#pragma once
// ShellState: the one state of the shell, opened once and shared for the life of the process.

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/http_client.hpp"
#include "core/local_files.hpp"
#include "core/locks.hpp"
#include "core/result.hpp"
#include "core/session.hpp"
#include "core/session_writer.hpp"

namespace harbex_desktop::state {

using local_files::ShellEntry;

// The marker target that asks the page to let the user choose the cloud folder.
inline constexpr std::string_view kPickTarget = "\tpick";

struct ExplorerBatch {
    std::string target;
    std::vector<std::filesystem::path> paths;
    bool overwrite = false;
};

struct NavRequest {
    std::string cmd;
    std::string node_id;
};

class ShellState {
  public:
    // Builds the HTTP client, loads the session, the User-Agent and the device identity.
    static Result<std::shared_ptr<ShellState>> open(config::Config configuration,
                                                    std::optional<std::filesystem::path> web_root);
    // The User-Agent of the shell's requests and of its web view, known before `open`.
    static std::string user_agent_for(const config::Config& configuration);

    const config::Config config;
    const std::shared_ptr<http::Client> http;
    session::Vault vault;
    const std::string user_agent;
    const std::string device_id;
    const std::string device_name;
    const std::string app_version;
    const std::string platform;
    const std::optional<std::filesystem::path> web_root;

    // A new session (sign-in): stored first, then in the vault; a failed write changes neither.
    Status save_tokens(const session::Tokens& tokens);
    // A refreshed session: in the vault at once, stored behind the caller, so no request waits
    // on the credential store; a failed write leaves it in memory for this run.
    void keep_tokens(const session::Tokens& tokens);
    // Ends the session now (vault, picked files); its stored copy is deleted behind the caller.
    void clear_tokens();
    // Waits until the stored session follows the last change.
    void settle_store();

    // The store was locked when the session was to be read at start: a session may be kept
    // there. Until one is read or stored, ending "the" session leaves the stored one alone, so
    // that nothing asks to unlock the keyring for it and it can still be restored.
    void note_session_unread();
    // Reads the session kept in a store that was locked at start, once it answers: true when
    // one was found and is now in use (only while no other session is).
    bool restore_unread_session();

    void note_drop(std::vector<std::filesystem::path> paths);
    bool drop_pending();
    Result<std::vector<ShellEntry>> consume_drop();

    // Picked files (defined with the local-files registry).
    Result<std::vector<ShellEntry>> import_paths(const std::vector<std::filesystem::path>& paths);
    local_files::OpenRead open_local(std::string_view token, std::optional<std::string_view> range);
    local_files::LocalRead read_local(std::string_view token,
                                      std::optional<std::string_view> range);

    void stage_upload(const std::string& target, const std::vector<std::filesystem::path>& paths,
                      bool overwrite);
    std::optional<ExplorerBatch> take_explorer_paths();
    std::optional<NavRequest> take_nav();

    Guarded<local_files::Library> library{"local files"};

    ShellState(config::Config c, std::shared_ptr<http::Client> client,
               std::optional<session::Tokens> tokens, std::string ua, std::string id,
               std::string name, std::optional<std::filesystem::path> root);

  private:
    session::StoreWriter store_writer_;
    std::atomic<bool> session_unread_{false};
    Guarded<std::deque<ExplorerBatch>> explorer_{"explorer upload"};
    Guarded<std::optional<NavRequest>> nav_{"nav"};
};

// Whether two paths name the same place: repeated separators, a trailing separator and "."
// components after the first do not make them differ.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace harbex_desktop::state
