/*
 * Supplies default bodies for the optional client operations. Each answers an error naming its
 * selector, so a client object refuses every operation it does not override.
 */
#include "protocol/NetClientProtocal.h"

namespace tavrin {

namespace {

Error notTakenOver(const char *selector)
{
    // The selector and a fixed phrase are joined as they stand: "setClients:" gives "setClients::
    // not an operation this client takes".
    return makeError(QLatin1String(selector) + QStringLiteral(": not an operation this client takes"));
}

} // namespace

NetClientProtocal::~NetClientProtocal() = default;

// The arguments are left unnamed because the default refuses without reading them.
Expected<bool> NetClientProtocal::insertInClientSpecsAtIndex(QByteArray, qint32)
{
    return notTakenOver("insertInClientSpecs:atIndex:");
}

Expected<bool> NetClientProtocal::clientChanged(ClientListPayload)
{
    return notTakenOver("clientChanged:");
}

Expected<bool> NetClientProtocal::setClients(ClientListPayload)
{
    return notTakenOver("setClients:");
}

Expected<void> NetClientProtocal::setPermissionSettingsData(QByteArray)
{
    return notTakenOver("setPermissionSettingsData:");
}

Expected<void> NetClientProtocal::setRestrictedPermission(bool)
{
    return notTakenOver("setRestrictedPermission:");
}

Expected<void> NetClientProtocal::setUsesServerToDoItems(bool)
{
    return notTakenOver("setUsesServerToDoItems:");
}

Expected<void> NetClientProtocal::setUsesServerJobEventsArchivedCustomJobEvents(bool, QByteArray)
{
    return notTakenOver("setUsesServerJobEvents:archivedCustomJobEvents:");
}

} // namespace tavrin
