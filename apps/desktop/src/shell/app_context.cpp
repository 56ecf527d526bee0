/*
 * Turns the two embedded JSON texts into one AppContext. The command table is parsed first, then
 * the product fields are read, permissions are derived from the table, and the capability is built
 * from those permissions. Any failure on the way comes back as an error Result, never as a
 * half-filled context. Start-up can run the whole assembly on a separate thread with a larger
 * stack.
 */
#include "shell/app_context.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/embedded.hpp"

namespace harbex_desktop::app_context {
namespace {

inline constexpr std::size_t kStackBytes = 8 * 1024 * 1024;

using nlohmann::json;

// Grants every command in the permission list, so the table alone decides what is granted. A
// missing key or wrong type throws a json exception, which the try block in assemble turns into an
// error; a bad origin pattern is returned as an error directly.
Result<commands::Acl> capability(const json& cap, const std::vector<Permission>& permissions) {
    std::vector<commands::RemoteOrigin> origins;
    for (const auto& pattern : cap.at("remote")) {
        auto origin = commands::parse_remote_pattern(pattern.get<std::string>());
        if (!origin)
            return fail(origin.error());
        origins.push_back(std::move(*origin));
    }
    std::set<std::string, std::less<>> granted;
    for (const auto& p : permissions)
        granted.insert(p.command);
    return commands::Acl(cap.at("windows").get<std::vector<std::string>>(), std::move(origins),
                         std::move(granted));
}

}  // namespace

Result<AppContext> assemble(std::string_view app_json, std::string_view commands_json) {
    auto table = commands::parse_table(commands_json);
    if (!table)
        return fail(table.error());
    try {
        const json app = json::parse(app_json);
        AppContext c;
        c.product_name = app.at("productName").get<std::string>();
        c.version = app.at("version").get<std::string>();
        c.bundle_id = app.at("identifier").get<std::string>();
        c.package_name = app.at("package").at("name").get<std::string>();
        c.package_description = app.at("package").at("description").get<std::string>();
        c.package_authors = app.at("package").at("authors").get<std::vector<std::string>>();
        c.dev_url = app.at("build").at("devUrl").get<std::string>();
        c.frontend_dist = app.at("build").at("frontendDist").get<std::string>();
        c.bundle_icons = app.at("bundle").at("icon").get<std::vector<std::string>>();
        c.global_api = app.at("app").at("withGlobalApi").get<bool>();
        // Must run before the table is moved into the context below, since it reads every spec.
        for (const auto& spec : *table)
            c.permissions.push_back({commands::permission_name(spec.name), spec.name, spec.role});
        std::sort(c.permissions.begin(), c.permissions.end(),
                  [](const Permission& a, const Permission& b) { return a.name < b.name; });
        auto acl = capability(app.at("capability"), c.permissions);
        if (!acl)
            return fail(acl.error());
        c.acl = std::move(*acl);
        c.commands = std::move(*table);
        return c;
    } catch (const json::exception& e) {
        // Covers malformed JSON as well as absent keys and wrong types, because at() and get()
        // throw.
        return fail(std::string("build configuration unreadable: ") + e.what());
    }
}

Result<AppContext> generate() {
    return assemble(embedded::file("app.json"), embedded::file("commands.json"));
}

Result<AppContext> generate_on_own_thread() {
    // std::thread cannot choose its stack size; pthread can.
    struct Slot {
        // Optional because there is no result until the thread has stored one.
        std::optional<Result<AppContext>> result;
    } slot;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    pthread_t thread;
    // Returns the error number itself, so rc and not errno goes to strerror. The slot lives on
    // this function's stack, which is sound only because the join below outlasts the thread's use
    // of it.
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            static_cast<Slot*>(p)->result.emplace(generate());
            return nullptr;
        },
        &slot);
    pthread_attr_destroy(&attr);
    // Without a started thread there is nothing to join and the slot stays empty, so this must
    // return first.
    if (rc != 0)
        return fail(std::string("无法启动配置线程: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    return std::move(*slot.result);
}

}  // namespace harbex_desktop::app_context
