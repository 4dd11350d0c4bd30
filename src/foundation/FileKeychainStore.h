#pragma once

#include "foundation/KeychainStore.h"

#include <QList>
#include <QString>

namespace tavrin {

// Generic passwords in one JSON file that only its owner may read or write (the
// file 0600 in a folder 0700), used when no Secret Service runs. Every change is
// a locked read-modify-write replaced atomically, so the client and the server
// on one machine can share the file. A file that does not parse is reported and
// kept, never overwritten.
class FileKeychainStore : public KeychainStore {
public:
    explicit FileKeychainStore(QString path);

    // The XDG data folder + "QRN Software/Keychain/passwords.json".
    static QString defaultPath();
    const QString &path() const { return m_path; }

    QString storeDescription() const override;
    Expected<int> countItems(const KeychainItemKey &key) override;
    Expected<std::optional<QString>> firstPassword(const KeychainItemKey &key) override;
    Expected<void> addItem(const KeychainItemKey &key, const QString &password) override;
    Expected<bool> modifyFirstItem(const KeychainItemKey &key, const QString &password) override;
    Expected<bool> deleteLastItem(const KeychainItemKey &key) override;

private:
    struct Item {
        KeychainItemKey key;
        QString password;
    };

    Expected<QList<Item>> readItems() const;
    Expected<void> writeItems(const QList<Item> &items) const;
    Expected<void> ensureFolder() const;
    // Runs `change` on the items under the file's lock and writes them when it answers true.
    Expected<bool> update(const std::function<bool(QList<Item> &)> &change);

    QString m_path;
};

} // namespace tavrin
