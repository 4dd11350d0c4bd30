/*
 * Keeps the user list behind the connected-users table. Registration info adds or removes users,
 * and each change posts a notification. Editing a row's restricted flag updates that user and asks
 * the service to send it.
 */
#include "server/ConnectedUsers.h"

#include "platform/NotificationCenter.h"
#include "server/ServerController.h"
#include "server/ServerNotifications.h"

namespace tavrin {

ConnectedUsers::ConnectedUsers(ServerController *service)
    : m_service(service)
{ }

ConnectedUsers &ConnectedUsers::sharedInstance()
{
    // Asking for the list creates the shared service if none exists yet.
    return ServerController::sharedInstance().connectedUsers();
}

void ConnectedUsers::addConnectedUser(const QVariantMap &info)
{
    _connectedUsers.append(ConnectedUser::initRemoteConnectionDictionary(info));
    postChanged();
}

void ConnectedUsers::removeConnectedUser(const QVariantMap &info)
{
    const QString clientId = info.value(QStringLiteral("clientId")).toString();
    const auto found = std::find_if(_connectedUsers.cbegin(), _connectedUsers.cend(),
        [&clientId](const ConnectedUserPtr &user) { return user->uniqueIdentifier() == clientId; });
    // An unknown identifier changes nothing and posts nothing; only the first match is removed.
    if (found == _connectedUsers.cend())
        return;
    _connectedUsers.erase(found);
    postChanged();
}

int ConnectedUsers::numberOfRows() const
{
    return int(_connectedUsers.size());
}

QVariant ConnectedUsers::objectValueForKeyAtRow(const QString &key, int row) const
{
    // A row out of range reads as an invalid QVariant.
    if (row < 0 || row >= _connectedUsers.size())
        return QVariant();
    return _connectedUsers.at(row)->valueForKey(key);
}

void ConnectedUsers::setObjectValueForKeyAtRow(const QVariant &value, const QString &key, int row)
{
    if (key != QLatin1String("restrictedPermission") || row < 0 || row >= _connectedUsers.size())
        return;
    // The service's push may drop users from the list; keep this one alive.
    const ConnectedUserPtr user = _connectedUsers.at(row);
    // Any value is converted to a bool first, so the stored flag is 1 or 0 and the service is sent
    // the same flag.
    user->setRestrictedPermission(value.toBool() ? 1 : 0);
    // Without a service, the change stays in the list only.
    if (m_service) {
        m_service->setRestrictedPermissionsForConnectedUserWithId(
            user->restrictedPermission() != 0, user->uniqueIdentifier());
    }
}

void ConnectedUsers::postChanged()
{
    NotificationCenter::defaultCenter().post(kConnectedUsersChangedNotification, this);
}

} // namespace tavrin
