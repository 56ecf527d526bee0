#pragma once
// The generated application context: the build configuration (product identity, package,
// web-client locations, icons), the command table with its permission table, and the one
// capability that admits pages to the commands. Assembled once at start-up from the files
// compiled into the shell (config/app.json, config/commands.json); never changed afterwards.

#include <string>
#include <vector>

#include "core/result.hpp"
#include "shell/acl.hpp"
#include "shell/command_table.hpp"

namespace harbex_desktop::app_context {

// One permission of the table: allows exactly its one command.
struct Permission {
    std::string name;  // "allow-shell-take-explorer-upload"
    std::string command;
    std::string role;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string bundle_id;
    std::string package_name;
    std::string package_description;
    std::vector<std::string> package_authors;
    std::string dev_url;
    std::string frontend_dist;  // relative to the configuration folder
    std::vector<std::string> bundle_icons;
    bool global_api = false;
    std::vector<commands::CommandSpec> commands;
    std::vector<Permission> permissions;  // ascending by name
    commands::Acl acl;
};

// Assembles the context from the given configuration texts.
Result<AppContext> assemble(std::string_view app_json, std::string_view commands_json);

// Assembles the context from the embedded files; runs on the configuration thread.
Result<AppContext> generate();

// Runs `generate` on a thread of its own with an 8 MiB stack and waits for it.
Result<AppContext> generate_on_own_thread();

}  // namespace harbex_desktop::app_context
