#include "platform/sys/secret_store.hpp"

#include <libsecret/secret.h>

#include <cstdio>
#include <string>

namespace harbex_desktop::platform {

namespace {

const SecretSchema* schema() {
    // Built once and kept for the process; libsecret reads it on every call.
    static const SecretSchema* s = secret_schema_new(
        "cn.morvale.harbex.desktop.Credential", SECRET_SCHEMA_NONE, "service",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return s;
}

// The page's text for a failed call; the library's description, which names D-Bus objects in
// English, is printed for whoever reads the log.
std::string take_message(GError* error, const char* fallback) {
    std::string said = error && error->message ? error->message : fallback;
    if (error)
        g_error_free(error);
    std::fprintf(stderr, "%s\n", ("系统安全存储出错: " + said).c_str());
    return std::string(session::kKeyringUnavailable);
}

// Asked afresh each time: the proxy's cached property follows the service only where a main loop
// runs, and another client may lock the collection at any moment.
bool collection_locked(SecretCollection* collection) {
    GDBusProxy* proxy = G_DBUS_PROXY(collection);
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy),
        g_dbus_proxy_get_object_path(proxy), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply)
        return secret_collection_get_locked(collection);
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool locked = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)
                            ? g_variant_get_boolean(value)
                            : secret_collection_get_locked(collection);
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
}

// The default collection, where the items live, unlocked: a locked one is handed to the
// service's Unlock, which asks the user with its own prompt. The window's thread never waits on
// a prompt: there a locked collection stays locked. Fails with kKeyringLocked when it stays so.
Status unlocked() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service)
        return fail(take_message(error, "Secret Service unavailable"));
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_clear_error(&error);
    if (!collection) {  // none yet: the service makes it when the first item is stored
        g_object_unref(service);
        return {};
    }
    bool locked = collection_locked(collection);
    if (locked && !g_main_context_is_owner(g_main_context_default())) {
        GList* objects = g_list_append(nullptr, collection);
        GList* opened = nullptr;
        const gint count = secret_service_unlock_sync(service, objects, nullptr, &opened, &error);
        g_clear_error(&error);  // a dismissed prompt, or none that could be shown
        locked = count <= 0;
        g_list_free(objects);
        g_list_free_full(opened, g_object_unref);
    }
    g_object_unref(collection);
    g_object_unref(service);
    if (locked)
        return fail(std::string(session::kKeyringLocked));
    return {};
}

class SecretEntry : public session::CredentialEntry {
  public:
    SecretEntry(std::string service, std::string account)
        : service_(std::move(service)), account_(std::move(account)) {}

    Result<std::optional<std::string>> read() override {
        if (auto open = unlocked(); !open)
            return fail(open.error());
        GError* error = nullptr;
        gchar* secret =
            secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                        "account", account_.c_str(), nullptr);
        if (error)
            return fail(take_message(error, "Secret Service lookup failed"));
        if (!secret)
            return std::optional<std::string>{};
        std::optional<std::string> text{std::string(secret)};
        secret_password_free(secret);  // wipes the copy libsecret made
        return text;
    }

    Status write(const std::string& text) override {
        if (auto open = unlocked(); !open)
            return open;
        GError* error = nullptr;
        std::string label = service_ + " " + account_;
        gboolean ok = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &error,
            "service", service_.c_str(), "account", account_.c_str(), nullptr);
        if (!ok || error)
            return fail(take_message(error, "Secret Service refused the item"));
        return {};
    }

    Status remove() override {
        if (auto open = unlocked(); !open)
            return open;
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                   "account", account_.c_str(), nullptr);
        if (error)
            return fail(take_message(error, "Secret Service delete failed"));
        return {};
    }

  private:
    std::string service_;
    std::string account_;
};

}  // namespace

Result<std::unique_ptr<session::CredentialEntry>> SecretServiceStore::open(
    const std::string& service, const std::string& account) {
    // Opening a session with the service (once per process; later calls find it open) is
    // what tells a missing Secret Service apart: the proxy alone is made even when nothing
    // owns the name. So a missing service reads as "no session" and saving fails with
    // libsecret's reason, before any item call.
    GError* error = nullptr;
    SecretService* connection =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!connection)
        return fail(take_message(error, "Secret Service unavailable"));
    g_object_unref(connection);
    return std::unique_ptr<session::CredentialEntry>(
        std::make_unique<SecretEntry>(service, account));
}

}  // namespace harbex_desktop::platform
