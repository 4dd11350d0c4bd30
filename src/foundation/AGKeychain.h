#pragma once

#include "foundation/KeychainStore.h"
#include "platform/Expected.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrin {

// The network passwords of the client and of the server, kept as generic
// passwords identified by (item name, item kind, user name). Several items may
// match one triple: reads and changes take the first match, deletion the last.
class AGKeychain {
public:
    static constexpr const char *ItemName = "TavrinSecurity";
    static constexpr const char *ClientPasswordKind = "TavrinClientPassword";
    static constexpr const char *ServerPasswordKind = "TavrinServerPassword";
    // What getPasswordFromKeychainItemWithItemKindForUsername answers for a missing item.
    static constexpr const char *MissingItemText = "error";

    // The password of the first match; "error" when nothing matches (or the
    // search fails); a null string when the item cannot be read. Callers that
    // can should use findPassword, which never mistakes "error" for a password.
    static QString getPasswordFromKeychainItemWithItemKindForUsername(
        const QString &name, const QString &kind, const QString &user);
    // The first match's password; no value when nothing matches; an error when
    // the store or the item cannot be read.
    static Expected<std::optional<QString>> findPassword(
        const QString &name, const QString &kind, const QString &user);

    // The number of matching items (0 also when the search fails).
    static int checkForExistanceOfKeychainItemWithItemKindForUsername(
        const QString &name, const QString &kind, const QString &user);
    // true when a new item was added (an existing match is kept beside it).
    static bool addKeychainItemWithItemKindForUsernameWithPassword(
        const QString &name, const QString &kind, const QString &user, const QString &password);
    // true when the first match got the new password; false when nothing matches.
    static bool modifyKeychainItemWithItemKindForUsernameWithNewPassword(
        const QString &name, const QString &kind, const QString &user, const QString &password);
    // true when the last match was deleted, and when nothing matches.
    static bool deleteKeychainItemWithItemKindForUsername(
        const QString &name, const QString &kind, const QString &user);

    // The store in use: chosen on first use (Secret Service or the password
    // file), or the one set here.
    static std::shared_ptr<KeychainStore> store();
    static void setStore(std::shared_ptr<KeychainStore> store);
    // Forgets the store, so the next call chooses again.
    static void resetStore();
};

} // namespace tavrin
