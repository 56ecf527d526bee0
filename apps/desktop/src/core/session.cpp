/*
 * Holds the token pair in memory and carries tokens and the remembered login between their
 * structs, a small JSON text and the credential store. Saving runs from to_json through pair_json
 * to write_item; loading runs from read_item through read_pair back to a struct. Both directions
 * reach the store through store(), whose mutex covers only the shared pointer, so a slow store
 * call does not hold it. While reading, an absent item and an unusable one both become an empty
 * optional, and a locked store stays an error.
 */
#include "core/session.hpp"

#include <cstdio>

#include "core/strict_json.hpp"
#include "core/text.hpp"
#include "platform/sys/secret_store.hpp"

namespace harbex_desktop::session {

namespace {

constexpr const char* kSessionAccount = "session";
constexpr const char* kLoginAccount = "login";

// Guards current_store alone, not the calls made on the store it points to.
std::mutex store_mutex;
std::shared_ptr<CredentialStore> current_store;

void print_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// {"<first>":"…","<second>":"…"} with the members in this order, nothing else.
Result<std::string> pair_json(const char* first, const std::string& a, const char* second,
                              const std::string& b) {
    // The writer's own message would quote the offending byte of a token or password.
    if (!text::valid_utf8(a) || !text::valid_utf8(b))
        return fail("text is not valid UTF-8");
    try {
        // The member names go in unescaped, so they have to be plain literals; dump() quotes and
        // escapes the values. An access token a"b becomes "a\"b" in the text.
        return "{\"" + std::string(first) + "\":" + nlohmann::json(a).dump() + ",\"" + second +
               "\":" + nlohmann::json(b).dump() + "}";
    } catch (const nlohmann::json::exception&) {
        return fail("JSON writer failed");
    }
}

// The two string members of a stored record, from the object or the two-element array form.
std::optional<std::pair<std::string, std::string>> read_pair(std::string_view text,
                                                             const char* first,
                                                             const char* second) {
    auto value = strict_json::parse(text);
    if (!value)
        return std::nullopt;
    // Both pointers lead into `value` and are good only while it lives, which is why the strings
    // are copied out at the end.
    const nlohmann::json* a = nullptr;
    const nlohmann::json* b = nullptr;
    if (value->is_object()) {
        auto i = value->find(first), j = value->find(second);
        if (i == value->end() || j == value->end())
            return std::nullopt;
        a = &*i;
        b = &*j;
    } else if (value->is_array() && value->size() == 2) {
        // In the array form position replaces the names: ["x","y"] read as tokens gives access x
        // and refresh y.
        a = &(*value)[0];
        b = &(*value)[1];
    } else {
        return std::nullopt;
    }
    if (!a->is_string() || !b->is_string())
        return std::nullopt;
    return std::pair{a->get<std::string>(), b->get<std::string>()};
}

// Creates or replaces the account's item; `write_failure` words a failed write.
Status write_item(const std::string& service, const char* account, const std::string& text,
                  const char* write_failure) {
    auto entry = store()->open(service, account);
    if (!entry)
        return fail(text::format("无法打开系统安全存储: {}", entry.error()));
    // `write_failure` is a pattern whose {} takes the store's own message.
    if (auto written = (*entry)->write(text); !written)
        return fail(text::format(write_failure, written.error()));
    return {};
}

// The stored text of an account; nullopt when there is none or it cannot be had. A failed
// read is printed with `prefix`; only a locked store, the user's to mend, is a failure here.
Result<std::optional<std::string>> read_item(const std::string& service, const char* account,
                                             const char* prefix) {
    auto entry = store()->open(service, account);
    if (!entry)
        return std::optional<std::string>{};
    auto text = (*entry)->read();
    if (!text) {
        print_line(text::format(prefix, text.error()));
        // The locked case is recognised by its message text, so a store has to answer exactly
        // kKeyringLocked for callers to tell it from other failures.
        if (text.error() == kKeyringLocked)
            return fail(text.error());
        return std::optional<std::string>{};
    }
    return *text;
}

}  // namespace

// Each caller draws a ticket and sleeps until serving_ reaches it. Three callers draw 0, 1 and 2;
// serving_ starts at 0, so the first passes at once and each unlock admits the next. The lock is
// not recursive: a thread locking twice would wait for its own unlock.
void FifoLock::lock() {
    std::unique_lock guard(mutex_);
    std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
}

// Nothing checks who calls this, so only the holder may, once for each lock(); an extra call would
// let the next ticket in early.
void FifoLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        ++serving_;
    }
    // All waiters are woken because only one holds the matching ticket. Waking a single thread
    // could pick the wrong one, which would sleep again while the right one was never told.
    turn_.notify_all();
}

void Vault::set(Tokens tokens) {
    tokens_.with([&](std::optional<Tokens>& slot) { slot = std::move(tokens); });
}

void Vault::clear() {
    tokens_.with([](std::optional<Tokens>& slot) { slot.reset(); });
}

// Answers a copy, which may already be outdated when another thread sets or clears the slot.
std::optional<Tokens> Vault::current() const {
    return tokens_.with([](const std::optional<Tokens>& slot) { return slot; });
}

// Copies just the access token, so callers that only need it do not handle the refresh token too.
std::optional<std::string> Vault::access() const {
    return tokens_.with([](const std::optional<Tokens>& slot) -> std::optional<std::string> {
        if (!slot)
            return std::nullopt;
        return slot->access;
    });
}

// The default store is made on the first call that finds no store, which includes the first one
// after set_store(nullptr). Callers share ownership, so replacing the store does not destroy one
// still in use.
std::shared_ptr<CredentialStore> store() {
    std::lock_guard lock(store_mutex);
    if (!current_store)
        current_store = std::make_shared<platform::SecretServiceStore>();
    return current_store;
}

void set_store(std::shared_ptr<CredentialStore> store) {
    std::lock_guard lock(store_mutex);
    current_store = std::move(store);
}

Result<std::string> to_json(const Tokens& tokens) {
    return pair_json("access", tokens.access, "refresh", tokens.refresh);
}

Result<std::string> to_json(const SavedLogin& login) {
    return pair_json("email", login.email, "password", login.password);
}

std::optional<Tokens> tokens_from_json(std::string_view text) {
    auto pair = read_pair(text, "access", "refresh");
    if (!pair)
        return std::nullopt;
    return Tokens{std::move(pair->first), std::move(pair->second)};
}

std::optional<SavedLogin> login_from_json(std::string_view text) {
    auto pair = read_pair(text, "email", "password");
    if (!pair)
        return std::nullopt;
    return SavedLogin{std::move(pair->first), std::move(pair->second)};
}

// A locked store looks the same as no session here; callers that have to tell them apart use
// load_checked.
std::optional<Tokens> load(const std::string& service) {
    auto loaded = load_checked(service);
    return loaded ? *loaded : std::nullopt;
}

Result<std::optional<Tokens>> load_checked(const std::string& service) {
    auto text = read_item(service, kSessionAccount, "读取系统安全存储失败: {}");
    if (!text)
        return fail(text.error());
    // Two layers are told apart: a failed result means the store is locked, an empty optional
    // inside a good one means there is no text to read.
    if (!*text)
        return std::optional<Tokens>{};
    // An unreadable item is left as it is: the next stored session replaces it.
    return tokens_from_json(**text);
}

Status save(const std::string& service, const Tokens& tokens) {
    auto json = to_json(tokens);
    if (!json)
        return fail(text::format("会话序列化失败: {}", json.error()));
    return write_item(service, kSessionAccount, *json, "无法写入系统安全存储: {}");
}

void remove(const std::string& service) {
    auto entry = store()->open(service, kSessionAccount);
    if (!entry)
        return;
    (void)(*entry)->remove();
}

std::optional<SavedLogin> load_login(const std::string& service) {
    auto found = find_login(service);
    return found ? *found : std::nullopt;
}

Result<std::optional<SavedLogin>> find_login(const std::string& service) {
    auto text = read_item(service, kLoginAccount, "读取已记住的账号失败: {}");
    if (!text)
        return fail(text.error());
    if (!*text)
        return std::optional<SavedLogin>{};
    // A stored record can parse and still be useless for filling in a form, so a blank address or
    // an empty password counts as no login.
    auto login = login_from_json(**text);
    if (!login || text::trim(login->email).empty() || login->password.empty())
        return std::optional<SavedLogin>{};
    return login;
}

Status save_login(const std::string& service, std::string_view email, std::string_view password) {
    SavedLogin login{text::trim(email), std::string(password)};
    if (login.email.empty() || login.password.empty())
        return fail("没有可记住的账号");
    // The sizes are bytes, not characters, and the address is measured after trimming: 320 bytes
    // pass, 321 fail. The store is not touched when a check fails.
    if (login.email.size() > kMaxRememberedEmail || login.password.size() > kMaxRememberedPassword)
        return fail(std::string(kLoginTooLong));
    auto json = to_json(login);
    if (!json)
        return fail(text::format("账号序列化失败: {}", json.error()));
    return write_item(service, kLoginAccount, *json, "无法记住账号: {}");
}

}  // namespace harbex_desktop::session
