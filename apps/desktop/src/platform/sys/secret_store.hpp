#pragma once
// The credential store of the Linux desktop: the Secret Service (gnome-keyring, KeePassXC, ...)
// through libsecret. Items live in the default collection, found by the attributes "service"
// and "account". There is no fallback: without a reachable Secret Service every operation
// fails with session::kKeyringUnavailable (libsecret's description goes to standard error),
// and nothing is ever written to a file.
//
// The calls are libsecret's synchronous ones: they block the calling thread for at most the
// D-Bus call timeout, unless the default collection is locked: then the service is asked to
// unlock it and shows its own prompt, which waits for the user (never on the window's thread,
// where a locked collection simply stays locked). One that stays locked fails every operation
// with session::kKeyringLocked.

#include "core/credential_store.hpp"

namespace harbex_desktop::platform {

class SecretServiceStore : public session::CredentialStore {
  public:
    // Fails when no Secret Service answers on the session bus.
    Result<std::unique_ptr<session::CredentialEntry>> open(const std::string& service,
                                                           const std::string& account) override;
};

}  // namespace harbex_desktop::platform
