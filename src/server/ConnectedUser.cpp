/*
 * Holds a connected user's name, identifier and restricted flag, readable and writable by key
 * through one shared table; of the setters, only the restricted flag's setter announces its
 * change.
 */
#include "server/ConnectedUser.h"

#include "foundation/ObjectUtils.h"
#include "platform/KeyValueCoding.h"

namespace tavrin {

ConnectedUser::ConnectedUser()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
{ }

std::shared_ptr<ConnectedUser> ConnectedUser::initRemoteConnectionDictionary(const QVariantMap &info)
{
    auto user = std::make_shared<ConnectedUser>();
    user->_clientName = info.value(QStringLiteral("clientName")).toString();
    // Replaces the generated identifier; info without "clientId" leaves an empty one.
    user->_uniqueIdentifier = info.value(QStringLiteral("clientId")).toString();
    // The flag is stored as 1 or 0, whatever type the info holds.
    user->_restrictedPermission = info.value(QStringLiteral("restrictedPermission")).toBool() ? 1 : 0;
    return user;
}

const KeyTable *ConnectedUser::keyTable() const
{
    return &staticKeyTable();
}

const KeyTable &ConnectedUser::staticKeyTable()
{
    // Built once on first use and shared by every ConnectedUser.
    static const KeyTable table = KeyTable::make<ConnectedUser>({
        { "clientName", &ConnectedUser::clientName, &ConnectedUser::setClientName },
        { "uniqueIdentifier", &ConnectedUser::uniqueIdentifier, &ConnectedUser::setUniqueIdentifier },
        { "restrictedPermission", &ConnectedUser::restrictedPermission,
            &ConnectedUser::setRestrictedPermission },
    });
    return table;
}

void ConnectedUser::setRestrictedPermission(int restricted)
{
    _restrictedPermission = restricted;
    // The notice follows the assignment, so observers that read the key get the new value.
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, QStringLiteral("restrictedPermission"));
}

} // namespace tavrin
