#pragma once
// The page's arguments of one command, read under the keys and types of the command table
// before any body runs, and the two argument records of the account commands.

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "core/upstream.hpp"
#include "shell/command_table.hpp"

namespace harbex_desktop::commands {

// The argument `body` of shell_register (`name` optional) and of shell_change_password (only
// `password` required), as the account operations take them.
using RegisterBody = upstream::RegisterBody;
using PasswordBody = upstream::PasswordBody;

// Read as an object (exact keys, unknown keys ignored, present fields must be strings) or as
// an array of the fields in declaration order. The error is the reader's description.
Result<RegisterBody> read_register_body(const nlohmann::ordered_json& value);
Result<PasswordBody> read_password_body(const nlohmann::ordered_json& value);

class Args {
  public:
    using Value =
        std::variant<std::string, bool, std::vector<std::string>, RegisterBody, PasswordBody>;

    const std::string& text(std::string_view key) const { return get<std::string>(key); }
    bool flag(std::string_view key) const { return get<bool>(key); }
    const std::vector<std::string>& list(std::string_view key) const {
        return get<std::vector<std::string>>(key);
    }
    const RegisterBody& register_body() const { return get<RegisterBody>("body"); }
    const PasswordBody& password_body() const { return get<PasswordBody>("body"); }

    void put(std::string key, Value value) {
        values_.insert_or_assign(std::move(key), std::move(value));
    }

  private:
    template <class T>
    const T& get(std::string_view key) const {
        return std::get<T>(values_.find(key)->second);
    }
    std::map<std::string, Value, std::less<>> values_;
};

// A value from the page as an error text repeats it: the first 40 characters, then "…" when
// there were more, so that a huge argument never comes back whole.
inline constexpr std::size_t kEchoLimit = 40;
std::string echoed(std::string_view value);

// Reads every argument of the command in table order; the first that cannot be read gives
// "invalid args `{key}` for command `{command}`: {description}".
Result<Args> read_args(const CommandSpec& spec, const nlohmann::ordered_json& args);

}  // namespace harbex_desktop::commands
