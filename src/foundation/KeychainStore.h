#pragma once

#include "platform/Expected.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// What identifies a generic-password item: several items may share it.
struct KeychainItemKey {
    QString name; // the item name ("TavrinSecurity")
    QString kind; // the item kind ("TavrinClientPassword", "TavrinServerPassword")
    QString user; // the account's user name
};

// A store of generic passwords. Matching items are ordered by when they were
// added: "first" is the oldest match, "last" the newest.
class KeychainStore {
public:
    virtual ~KeychainStore();

    virtual QString storeDescription() const = 0;
    virtual Expected<int> countItems(const KeychainItemKey &key) = 0;
    // No value when nothing matches; an error when the store or the item cannot be read.
    virtual Expected<std::optional<QString>> firstPassword(const KeychainItemKey &key) = 0;
    virtual Expected<void> addItem(const KeychainItemKey &key, const QString &password) = 0;
    // Answer whether an item matched (and was changed or deleted).
    virtual Expected<bool> modifyFirstItem(const KeychainItemKey &key, const QString &password) = 0;
    virtual Expected<bool> deleteLastItem(const KeychainItemKey &key) = 0;
};

// The Secret Service when one is on the session bus (the probe tells), else
// the owner-only file in the XDG data folder.
std::shared_ptr<KeychainStore> chooseKeychainStore(const std::function<bool()> &secretServiceProbe);
std::shared_ptr<KeychainStore> chooseKeychainStore();

} // namespace tavrin
