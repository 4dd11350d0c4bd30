/*
 * Picks the keychain back end at the moment of the call: the Secret Service when the probe answers
 * true, otherwise the password file at its default path.
 */
#include "foundation/KeychainStore.h"

#include "foundation/FileKeychainStore.h"
#include "foundation/SecretServiceKeychainStore.h"

namespace tavrin {

KeychainStore::~KeychainStore() = default;

std::shared_ptr<KeychainStore> chooseKeychainStore(const std::function<bool()> &secretServiceProbe)
{
    // An empty probe counts as no Secret Service, so the file store is chosen.
    if (secretServiceProbe && secretServiceProbe())
        return std::make_shared<SecretServiceKeychainStore>();
    return std::make_shared<FileKeychainStore>(FileKeychainStore::defaultPath());
}

std::shared_ptr<KeychainStore> chooseKeychainStore()
{
    return chooseKeychainStore([] { return SecretServiceKeychainStore::isOnSessionBus(); });
}

} // namespace tavrin
