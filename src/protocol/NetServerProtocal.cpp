/*
 * Default bodies for the service operations a service object may leave out; each answers an error
 * naming its selector. validConnection and registerConnectedClientWithInfoData stay pure, so every
 * service must write them.
 */
#include "protocol/NetServerProtocal.h"

namespace tavrin {

namespace {

Error notTakenOver(const char *selector)
{
    // For example, "addresses" gives "addresses: not an operation this service takes".
    return makeError(QLatin1String(selector) + QStringLiteral(": not an operation this service takes"));
}

} // namespace

NetServerProtocal::~NetServerProtocal() = default;

Expected<QStringList> NetServerProtocal::addresses()
{
    return notTakenOver("addresses");
}

Expected<bool> NetServerProtocal::passwordRequiredForConnection()
{
    return notTakenOver("passwordRequiredForConnection");
}

Expected<bool> NetServerProtocal::queryConnectedClient(QString)
{
    return notTakenOver("queryConnectedClient:");
}

Expected<bool> NetServerProtocal::unregisterConnectedClientWithId(QString)
{
    return notTakenOver("unregisterConnectedClientWithId:");
}

Expected<bool> NetServerProtocal::clientOnline(NetClientProxy)
{
    return notTakenOver("clientOnline:");
}

} // namespace tavrin
