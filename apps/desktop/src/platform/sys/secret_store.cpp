#include "platform/sys/secret_store.hpp"

#include <libsecret/secret.h>

namespace harbex_desktop::platform {

namespace {

const SecretSchema* schema() {
    // Built once and kept for the process; libsecret reads it on every call.
    static const SecretSchema* s = secret_schema_new(
        "cn.morvale.harbex.desktop.Credential", SECRET_SCHEMA_NONE, "service",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return s;
}

std::string take_message(GError* error, const char* fallback) {
    if (!error)
        return fallback;
    std::string text = error->message ? error->message : fallback;
    g_error_free(error);
    return text;
}

class SecretEntry : public session::CredentialEntry {
  public:
    SecretEntry(std::string service, std::string account)
        : service_(std::move(service)), account_(std::move(account)) {}

    Result<std::optional<std::string>> read() override {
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
