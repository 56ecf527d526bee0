#pragma once
// The table of the 34 shell commands as config/commands.json describes them: bridge method,
// command name, argument keys and types, and whether the command runs inside the dispatch or
// on the shared runtime. The bridge script, the dispatcher and the permission table are all
// built from this one table.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace harbex_desktop::commands {

enum class Kind { plain, async };

enum class ArgType { text, boolean, paths, register_body, password_body };

struct ArgSpec {
    std::string key;
    ArgType type = ArgType::text;
    std::string bridge;  // how the bridge method turns its parameter into the value
};

struct CommandSpec {
    std::string method;
    std::string name;
    Kind kind = Kind::plain;
    std::vector<ArgSpec> args;
    std::string role;
};

// Reads and checks the table: unique names and methods, known types and coercions.
Result<std::vector<CommandSpec>> parse_table(std::string_view json_text);

// "allow-" and the command's name with "_" written as "-".
std::string permission_name(std::string_view command);

// The method table of the bridge script: [[method, command, [[key, coercion], ...]], ...].
std::string bridge_methods_json(const std::vector<CommandSpec>& table);

}  // namespace harbex_desktop::commands
