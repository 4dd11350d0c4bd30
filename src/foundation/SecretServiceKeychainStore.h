#pragma once

#include "foundation/KeychainStore.h"

#include <QString>

namespace tavrin {

// Generic passwords in the session's Secret Service through libsecret, under a
// schema of three string attributes: "name", "kind" and "user". Items are
// created in the default collection without replacing an existing match, so
// several items may share one key, as in any keychain.
class SecretServiceKeychainStore : public KeychainStore {
public:
    static constexpr const char *SchemaName = "com.qrnsoftware.Tavrin.Password";
    static constexpr int DefaultProbeTimeoutMs = 1000;

    // Whether a Secret Service owns its name on the session bus. Answers false
    // at once when there is no session bus, and within about `timeoutMs` when the
    // bus does not answer. `busAddress` empty means the session bus of this
    // process's environment.
    static bool isOnSessionBus(int timeoutMs = DefaultProbeTimeoutMs, const QString &busAddress = QString());

    QString storeDescription() const override;
    Expected<int> countItems(const KeychainItemKey &key) override;
    Expected<std::optional<QString>> firstPassword(const KeychainItemKey &key) override;
    Expected<void> addItem(const KeychainItemKey &key, const QString &password) override;
    Expected<bool> modifyFirstItem(const KeychainItemKey &key, const QString &password) override;
    Expected<bool> deleteLastItem(const KeychainItemKey &key) override;
};

} // namespace tavrin
