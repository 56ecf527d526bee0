/*
 * Turns the JSON command table into checked CommandSpec values, and derives from them the
 * permission names and the method list for the bridge script. parse_table walks the rows and hands
 * each to read_row, which settles what a row can tell on its own; repeats across rows are caught
 * by parse_table. The first bad row fails the whole table, so a caller never gets part of one.
 */
#include "shell/command_table.hpp"

#include <nlohmann/json.hpp>
#include <set>

namespace harbex_desktop::commands {
namespace {

using nlohmann::json;

// Here the words are only checked and later passed on as text by bridge_methods_json; a new
// coercion has to be added to this set before a table can use it.
const std::set<std::string, std::less<>> kCoercions = {"as_given", "strict_true", "list_or_empty",
                                                       "text_or_empty"};

Result<ArgType> arg_type(const std::string& name) {
    if (name == "text")
        return ArgType::text;
    if (name == "bool")
        return ArgType::boolean;
    if (name == "paths")
        return ArgType::paths;
    if (name == "RegisterBody")
        return ArgType::register_body;
    if (name == "PasswordBody")
        return ArgType::password_body;
    return fail("unknown argument type " + name);
}

// A missing key or a value of the wrong JSON type throws from at() or get(); nothing here catches
// it, so this must run inside the try of parse_table.
Result<CommandSpec> read_row(const json& row) {
    CommandSpec spec;
    spec.method = row.at("method").get<std::string>();
    spec.name = row.at("command").get<std::string>();
    spec.role = row.value("role", "");
    const auto kind = row.at("kind").get<std::string>();
    if (kind != "plain" && kind != "async")
        return fail("unknown kind " + kind + " of " + spec.name);
    spec.kind = kind == "plain" ? Kind::plain : Kind::async;
    std::set<std::string> keys;
    for (const auto& arg : row.at("args")) {
        ArgSpec a;
        a.key = arg.at("key").get<std::string>();
        auto type = arg_type(arg.at("type").get<std::string>());
        if (!type)
            return fail(type.error());
        a.type = *type;
        a.bridge = arg.value("bridge", "as_given");
        if (!kCoercions.contains(a.bridge))
            return fail("unknown coercion " + a.bridge);
        // The set is made anew for each row, so two commands may both have an argument "email",
        // but one command may not have it twice.
        if (!keys.insert(a.key).second)
            return fail("argument given twice in " + spec.name);
        spec.args.push_back(std::move(a));
    }
    if (!spec.name.starts_with("shell_"))
        return fail("command outside the shell_ names: " + spec.name);
    return spec;
}

}  // namespace

Result<std::vector<CommandSpec>> parse_table(std::string_view json_text) {
    try {
        const json doc = json::parse(json_text);
        std::vector<CommandSpec> table;
        std::set<std::string> names, methods;
        for (const auto& row : doc.at("commands")) {
            auto spec = read_row(row);
            if (!spec)
                return fail(spec.error());
            // Either repeat ends the parse, and the message gives the command's name even when it
            // is the method that repeats.
            if (!names.insert(spec->name).second || !methods.insert(spec->method).second)
                return fail("command listed twice: " + spec->name);
            table.push_back(std::move(*spec));
        }
        return table;
    } catch (const json::exception& e) {
        return fail(std::string("command table unreadable: ") + e.what());
    }
}

// For example "shell_take_nav" becomes "allow-shell-take-nav".
std::string permission_name(std::string_view command) {
    std::string out = "allow-";
    for (char c : command)
        out.push_back(c == '_' ? '-' : c);
    return out;
}

std::string bridge_methods_json(const std::vector<CommandSpec>& table) {
    json methods = json::array();
    for (const auto& spec : table) {
        // Starting from an explicit array makes a command without arguments yield [] rather than
        // null.
        json params = json::array();
        for (const auto& arg : spec.args)
            params.push_back({arg.key, arg.bridge});
        methods.push_back({spec.method, spec.name, params});
    }
    return methods.dump();
}

}  // namespace harbex_desktop::commands
