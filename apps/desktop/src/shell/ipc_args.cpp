/*
 * Turns the JSON arguments of a page call into the typed Args a command body reads. The walk
 * follows the command table: each listed key is looked up, its value is read according to its
 * declared type, and the first failure ends the reading with a message naming the key and the
 * command. The two account records share one reader that accepts an object or a positional array.
 * Values repeated in error texts are shortened first.
 */
#include "shell/ipc_args.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace harbex_desktop::commands {
namespace {

using json = nlohmann::ordered_json;

// How the reader names a value it did not expect, in the words of the page-facing messages.
std::string found(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + echoed(v.dump()) + "`";
        case json::value_t::number_float:
            return "floating point `" + echoed(v.dump()) + "`";
        case json::value_t::string:
            // The replace handler keeps dump from throwing on invalid UTF-8. The cut applies to
            // the dumped text, so the opening quote and escapes count: 50 plain letters come back
            // as the quote, 39 letters and "…", with no closing quote.
            return "string " + echoed(v.dump(-1, ' ', false, json::error_handler_t::replace));
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string invalid_type(const json& v, std::string_view expected) {
    return "invalid type: " + found(v) + ", expected " + std::string(expected);
}

Result<std::string> read_string(const json& v) {
    if (!v.is_string())
        return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
}

// One string member of a record being filled. The slot points into the caller's record, which must
// outlive the read.
struct Field {
    const char* name;
    bool required;
    std::string* slot;
};

// One record read from an object or an array, with the fields in declaration order.
Status read_record(const json& value, std::string_view type_name, std::vector<Field> fields) {
    const std::string expected = "struct " + std::string(type_name);
    if (value.is_object()) {
        for (auto& field : fields) {
            auto it = value.find(field.name);
            if (it == value.end()) {
                if (field.required)
                    return fail(text::format("missing field `{}`", field.name));
                // An absent optional field leaves its slot as the record was constructed. One that
                // is present but null is not absent and fails as a wrong type.
                continue;
            }
            auto s = read_string(*it);
            if (!s)
                return fail(s.error());
            *field.slot = std::move(*s);
        }
        return {};
    }
    if (value.is_array()) {
        const std::size_t n = fields.size();
        if (value.size() > n)
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected fewer elements in array");
        // Walks the fields rather than the elements, so a short array passes only if the fields it
        // leaves out are optional. For PasswordBody, two elements stop at the third field, the
        // required password: "invalid length 2, expected struct PasswordBody with 3 elements".
        for (std::size_t i = 0; i < n; ++i) {
            if (i >= value.size()) {
                if (fields[i].required)
                    return fail("invalid length " + std::to_string(value.size()) + ", expected " +
                                expected + " with " + std::to_string(n) + " elements");
                continue;
            }
            auto s = read_string(value[i]);
            if (!s)
                return fail(s.error());
            *fields[i].slot = std::move(*s);
        }
        return {};
    }
    return fail(invalid_type(value, expected));
}

// The type declared in the table picks the variant alternative stored, and the getters of Args
// rely on it: asking for another type than the declared one throws from std::get.
Result<Args::Value> read_value(const ArgSpec& arg, const json& v) {
    switch (arg.type) {
        case ArgType::text: {
            auto s = read_string(v);
            if (!s)
                return fail(s.error());
            return Args::Value{std::move(*s)};
        }
        case ArgType::boolean:
            if (!v.is_boolean())
                return fail(invalid_type(v, "a boolean"));
            return Args::Value{v.get<bool>()};
        case ArgType::paths: {
            if (!v.is_array())
                return fail(invalid_type(v, "a sequence"));
            std::vector<std::string> out;
            for (const auto& item : v) {
                auto s = read_string(item);
                if (!s)
                    return fail(s.error());
                out.push_back(std::move(*s));
            }
            return Args::Value{std::move(out)};
        }
        case ArgType::register_body: {
            auto body = read_register_body(v);
            if (!body)
                return fail(body.error());
            return Args::Value{std::move(*body)};
        }
        case ArgType::password_body: {
            auto body = read_password_body(v);
            if (!body)
                return fail(body.error());
            return Args::Value{std::move(*body)};
        }
    }
    return fail("unknown argument type");
}

}  // namespace

std::string echoed(std::string_view value) {
    std::size_t at = 0, count = 0;
    while (at < value.size() && count < kEchoLimit) {
        const auto lead = static_cast<unsigned char>(value[at]);
        // Steps over a whole UTF-8 sequence, so the cut never splits a character.
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
        // The lead byte may promise more bytes than are left, so the step is held to the end of
        // the text.
        at = std::min(value.size(), at + len);
        ++count;
    }
    // Exactly 40 characters end here and come back whole; with 41 ASCII letters the loop stops at
    // byte 40 and the mark is added.
    if (at >= value.size())
        return std::string(value);
    return std::string(value.substr(0, at)) + "…";
}

Result<RegisterBody> read_register_body(const json& value) {
    RegisterBody b;
    // The order of this list is the order of elements in the array form, so moving an entry
    // changes what such a call means.
    auto read = read_record(value, "RegisterBody",
                            {{"email", true, &b.email},
                             {"code", true, &b.code},
                             {"password", true, &b.password},
                             {"name", false, &b.name}});
    if (!read)
        return fail(read.error());
    return b;
}

Result<PasswordBody> read_password_body(const json& value) {
    PasswordBody b;
    auto read = read_record(value, "PasswordBody",
                            {{"old_password", false, &b.old_password},
                             {"code", false, &b.code},
                             {"password", true, &b.password}});
    if (!read)
        return fail(read.error());
    return b;
}

Result<Args> read_args(const CommandSpec& spec, const json& args) {
    Args out;
    for (const auto& arg : spec.args) {
        auto invalid = [&](const std::string& why) {
            return fail("invalid args `" + arg.key + "` for command `" + spec.name + "`: " + why);
        };
        // Arguments that are not an object are reported as the first listed key missing, while a
        // command that lists no keys accepts them unread.
        auto it = args.is_object() ? args.find(arg.key) : args.end();
        if (!args.is_object() || it == args.end())
            return invalid(text::format("command {} missing required key {}", spec.name, arg.key));
        auto value = read_value(arg, *it);
        if (!value)
            return invalid(value.error());
        // Stored under the table's key. Args looks keys up without checking for a miss, so a body
        // may ask only for keys its command lists.
        out.put(arg.key, std::move(*value));
    }
    return out;
}

}  // namespace harbex_desktop::commands
