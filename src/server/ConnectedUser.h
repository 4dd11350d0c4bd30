#pragma once

#include "platform/Object.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace tavrin {

class KeyTable;

// One connected user as the connected-users list shows it. The list's table
// reads it by key ("clientName", "uniqueIdentifier", "restrictedPermission").
class ConnectedUser : public Object {
public:
    // A fresh identifier, not restricted.
    ConnectedUser();
    // From a client's registration info: "clientName", "clientId", "restrictedPermission".
    static std::shared_ptr<ConnectedUser> initRemoteConnectionDictionary(const QVariantMap &info);

    QString className() const override { return QStringLiteral("ConnectedUser"); }
    const KeyTable *keyTable() const override;
    static const KeyTable &staticKeyTable();

    const QString &clientName() const { return _clientName; }
    void setClientName(const QString &name) { _clientName = name; }
    const QString &uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    int restrictedPermission() const { return _restrictedPermission; }
    // Announces the change by key, so a table showing the user redraws it.
    void setRestrictedPermission(int restricted);

private:
    QString _clientName;
    QString _uniqueIdentifier;
    int _restrictedPermission = 0;
};

using ConnectedUserPtr = std::shared_ptr<ConnectedUser>;

} // namespace tavrin
