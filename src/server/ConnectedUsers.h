#pragma once

#include "server/ConnectedUser.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tavrin {

class ServerController;

// The users connected to one service, in order of registration: one entry per
// entry of the service's connected-clients table, added and removed with it.
// It is what the connected-users table of the server edition shows; each
// change of the list posts "connectedUsersChanged" with the list as sender,
// and each user announces its own changes by key.
class ConnectedUsers {
public:
    explicit ConnectedUsers(ServerController *service);
    ConnectedUsers(const ConnectedUsers &) = delete;
    ConnectedUsers &operator=(const ConnectedUsers &) = delete;

    // The list of the process's service.
    static ConnectedUsers &sharedInstance();

    // From a client's registration info (see ConnectedUser).
    void addConnectedUser(const QVariantMap &info);
    // Removes the user whose identifier is the info's "clientId".
    void removeConnectedUser(const QVariantMap &info);
    const QList<ConnectedUserPtr> &connectedUsers() const { return _connectedUsers; }

    // The table's data: one row per user, one column per ConnectedUser key.
    int numberOfRows() const;
    QVariant objectValueForKeyAtRow(const QString &key, int row) const;
    // Only "restrictedPermission" can be edited: the user takes the value and
    // the service sends the new flag to that user's client alone.
    void setObjectValueForKeyAtRow(const QVariant &value, const QString &key, int row);

private:
    void postChanged();

    ServerController *m_service;
    QList<ConnectedUserPtr> _connectedUsers;
};

} // namespace tavrin
