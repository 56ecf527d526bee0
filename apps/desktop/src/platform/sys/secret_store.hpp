#pragma once
// The credential store of the Linux desktop: the Secret Service (gnome-keyring, KeePassXC, ...)
// through libsecret. Items live in the default collection, found by the attributes "service"
// and "account". There is no fallback: without a reachable Secret Service every operation
// fails with libsecret's description, and nothing is ever written to a file.
//
// The calls are libsecret's synchronous ones: they block the calling thread for at most the
// D-Bus call timeout (unless the service shows an unlock prompt, which waits for the user).

#include "core/credential_store.hpp"

namespace harbex_desktop::platform {

class SecretServiceStore : public session::CredentialStore {
  public:
    // Fails when no Secret Service answers on the session bus.
    Result<std::unique_ptr<session::CredentialEntry>> open(const std::string& service,
                                                           const std::string& account) override;
};

}  // namespace harbex_desktop::platform
