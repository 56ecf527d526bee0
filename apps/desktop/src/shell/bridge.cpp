#include "shell/bridge.hpp"

#include "core/text.hpp"
#include "shell/embedded.hpp"

namespace harbex_desktop::bridge {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kMethodsSlot = "__HARBEX_METHODS__";
constexpr std::string_view kDocumentsSlot = "__HARBEX_DOCUMENT_ORIGIN__";

constexpr std::string_view kUnreadable = "操作失败";

// The command of an over-long call, read from the head of the text the relay writes
// ({"cmd":"name",…}) without parsing the rest; "" when the head is not of that form.
std::string leading_command(std::string_view text) {
    constexpr std::string_view kHead = R"({"cmd":")";
    constexpr std::size_t kLongestName = 64;
    if (!text.starts_with(kHead))
        return {};
    text.remove_prefix(kHead.size());
    std::size_t end = 0;
    while (end < text.size() && end <= kLongestName &&
           (text::is_ascii_alnum(text[end]) || text[end] == '_'))
        ++end;
    if (end == 0 || end > kLongestName || end >= text.size() || text[end] != '"')
        return {};
    return std::string(text.substr(0, end));
}

}  // namespace

std::string page_script(const std::vector<commands::CommandSpec>& table,
                        std::string_view document_origin) {
    std::string script(embedded::file("bridge.js"));
    if (auto at = script.find(kMethodsSlot); at != std::string::npos)
        script.replace(at, kMethodsSlot.size(), commands::bridge_methods_json(table));
    if (auto at = script.find(kDocumentsSlot); at != std::string::npos)
        script.replace(at, kDocumentsSlot.size(), json(std::string(document_origin)).dump());
    return script;
}

Result<Call> read_call(std::string_view text) {
    if (text.size() > kMaxCallBytes) {
        const std::string command = leading_command(text);
        if (command.empty())
            return fail(std::string(kUnreadable));
        return fail(text::format("invalid args `args` for command `{}`: {}", command,
                                 "message of " + std::to_string(text.size()) +
                                     " bytes, expected at most " + std::to_string(kMaxCallBytes)));
    }
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object())
        return fail(std::string(kUnreadable));
    auto cmd = message.find("cmd");
    auto top = message.find("top");
    if (cmd == message.end() || top == message.end() || !top->is_boolean())
        return fail(std::string(kUnreadable));
    // A command that is not a name is called by its JSON text, which no command has, so the
    // dispatcher refuses it like any unknown name.
    std::string name = cmd->is_string() ? cmd->get<std::string>()
                                        : cmd->dump(-1, ' ', false, json::error_handler_t::replace);
    Call call{std::move(name), message.value("args", json::object()), top->get<bool>()};
    return call;
}

std::string answer_text(const commands::Answer& answer) {
    json out = answer ? json{{"ok", true}, {"value", *answer}}
                      : json{{"ok", false}, {"error", answer.error()}};
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string event_script(std::string_view event, const json& payload) {
    json message = {{"event", event}};
    if (!payload.is_null())
        message["payload"] = payload;
    const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    // Handed over as one string literal, so the payload is data and never script.
    return "window.__harbexRelay&&window.__harbexRelay.emit(" +
           json(text).dump(-1, ' ', true, json::error_handler_t::replace) + ")";
}

}  // namespace harbex_desktop::bridge
