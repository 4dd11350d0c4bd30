// Pushes to connected clients and the liveness ping.

#include "platform/Console.h"
#include "platform/KeyedArchiver.h"
#include "protocol/Connection.h"
#include "server/ServerController.h"
#include "server/ServerNotifications.h"
#include "server/ServiceDataSource.h"
#include "server/TVRPermissionsManager.h"

#include <QScopedValueRollback>

namespace tavrin {

namespace {

template <typename T> Expected<void> withoutValue(const Expected<T> &answer)
{
    if (!answer)
        return answer.error();
    return {};
}

} // namespace

// A failed call means the client is gone when its link is closed or when it
// did not answer in time. A refusal is an answer, whatever its words: the
// client is there.
bool ServerController::linkIsGone(const NetClientProxy &proxy, const Error &error) const
{
    if (!proxy.isValid())
        return true;
    return error.kind == ErrorKind::TimedOut || error.kind == ErrorKind::LinkDead;
}

QString ServerController::describeClient(const NetClientProxy &proxy)
{
    const QString protocol = NetClientProtocalTable::protocolName();
    if (const Connection *link = proxy.connection())
        return protocol + QStringLiteral(" via ") + link->description();
    return protocol + QStringLiteral(" (no link)");
}

bool ServerController::pushOne(
    const QString &clientId, const ClientPush &push, std::optional<Error> &firstFailure)
{
    const auto found = _connectedClients.constFind(clientId);
    if (found == _connectedClients.constEnd())
        return false;
    const NetClientProxy proxy = found->proxy;
    auto pushed = push(clientId, proxy);
    if (pushed)
        return true;
    if (linkIsGone(proxy, pushed.error())) {
        consoleLine(QStringLiteral("server: Client %1 no longer there, removing...").arg(clientId));
        removeConnectedClientWithId(clientId);
        return false;
    }
    consoleLine(
        QStringLiteral("server: Got an %1 exception while pinging %2").arg(pushed.errorMessage(), clientId));
    if (!firstFailure)
        firstFailure = pushed.error();
    return true;
}

// Each client is served once, in registration order. The ids are taken before
// the walk: a client that registers during it is not called, and one that is
// removed during it (by its own call, or found gone) is skipped.
Expected<void> ServerController::pushToAllConnectedClients(const ClientPush &push)
{
    std::optional<Error> firstFailure;
    const QStringList ids = _connectedClientIds;
    for (const QString &clientId : ids)
        pushOne(clientId, push, firstFailure);
    if (firstFailure)
        return *firstFailure;
    return {};
}

Expected<void> ServerController::pushToConnectedClient(const QString &clientId, const ClientPush &push)
{
    if (!_connectedClients.contains(clientId))
        return makeError(QStringLiteral("client %1 is not connected").arg(clientId));
    std::optional<Error> failure;
    if (!pushOne(clientId, push, failure))
        return makeError(QStringLiteral("client %1 is no longer there").arg(clientId));
    if (failure)
        return *failure;
    return {};
}

bool ServerController::insertClientToAllUsersAtIndex(const ObjectPtr &clientSpec, qint32 index)
{
    // One archive for every client: it is not enciphered.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(clientSpec);
    bool called = false;
    pushToAllConnectedClients([&](const QString &, const NetClientProxy &proxy) {
        called = true;
        return withoutValue(proxy.call<&NetClientProtocal::insertInClientSpecsAtIndex>(data, index));
    });
    return called;
}

Expected<void> ServerController::refreshClientForAllConnectedUsers(const ObjectPtr &clientSpec)
{
    return pushToAllConnectedClients([&](const QString &, const NetClientProxy &proxy) -> Expected<void> {
        // Sealed anew for each client: no two clients get the same ciphertext.
        auto sealed = ClientListPayload::sealObject(clientSpec);
        if (!sealed)
            return sealed.error();
        return withoutValue(proxy.call<&NetClientProtocal::clientChanged>(*sealed));
    });
}

Expected<void> ServerController::sendClientList(const NetClientProxy &proxy) const
{
    if (!_clientList)
        return makeError(QStringLiteral("setClients: the client list is not loaded"));
    QVariantList specs;
    for (const ObjectPtr &spec : _clientList->clientSpecs(!_isSingleUserVersion))
        specs.append(QVariant::fromValue(spec));
    auto sealed = ClientListPayload::sealValue(specs);
    if (!sealed)
        return sealed.error();
    return withoutValue(proxy.call<&NetClientProtocal::setClients>(*sealed));
}

bool ServerController::allClientsForClient(const QString &clientId)
{
    return pushToConnectedClient(clientId, [this](const QString &, const NetClientProxy &proxy) {
        return sendClientList(proxy);
    }).hasValue();
}

Expected<void> ServerController::refreshClientsOfAllConnectedUsers()
{
    return pushToAllConnectedClients(
        [this](const QString &, const NetClientProxy &proxy) { return sendClientList(proxy); });
}

QByteArray ServerController::permissionSettingsForConnectedUserId(const QString &clientId) const
{
    const auto info = connectedClientInfo(clientId);
    if (!info)
        return QByteArray();
    const auto rules = TVRPermissionsManager::permissionSettingsForConnectedUserInfo(*info);
    if (!rules)
        return QByteArray();
    return KeyedArchiver::archivedDataWithRootValue(*rules);
}

Expected<void> ServerController::updateConnectedClientsPermissions()
{
    return pushToAllConnectedClients([this](const QString &clientId, const NetClientProxy &proxy) {
        return proxy.call<&NetClientProtocal::setPermissionSettingsData>(
            permissionSettingsForConnectedUserId(clientId));
    });
}

Expected<void> ServerController::connectedUsersUseToDoItems(const Notification &notification)
{
    const bool uses = notification.userInfo.value(kUsersUseToDoItemsStateKey).toInt() == 1;
    return pushToAllConnectedClients([uses](const QString &, const NetClientProxy &proxy) {
        return proxy.call<&NetClientProtocal::setUsesServerToDoItems>(uses);
    });
}

Expected<void> ServerController::connectedUsersUseCustomJobEvents(const Notification &notification)
{
    const bool uses = notification.userInfo.value(kUsersUseCustomJobEventsStateKey).toInt() == 1;
    // One archive for every client; before the data is loaded there are no
    // shared presets to send, only the switch.
    const QByteArray archive = _clientList ? _clientList->serverCustomJobEvents() : QByteArray();
    return pushToAllConnectedClients([uses, &archive](const QString &, const NetClientProxy &proxy) {
        return proxy.call<&NetClientProtocal::setUsesServerJobEventsArchivedCustomJobEvents>(uses, archive);
    });
}

Expected<void> ServerController::setRestrictedPermissionsForConnectedUserWithId(
    bool restricted, const QString &clientId)
{
    return pushToConnectedClient(clientId, [restricted](const QString &, const NetClientProxy &proxy) {
        return proxy.call<&NetClientProtocal::setRestrictedPermission>(restricted);
    });
}

// Liveness

Expected<bool> ServerController::clientOnline(NetClientProxy client)
{
    if (!client.connection())
        return false;
    auto answer = client.call<&NetClientProtocal::stillThere>();
    if (answer)
        return true;
    if (!client.isValid()) {
        consoleLine(QStringLiteral("server: the link is gone, client didn't respond to ping"));
        return false;
    }
    if (linkIsGone(client, answer.error())) {
        consoleLine(QStringLiteral("server: time out exception, client didn't respond to ping"));
        return false;
    }
    consoleLine(QStringLiteral("server: Got an exception while pinging %1").arg(describeClient(client)));
    return answer.error();
}

void ServerController::pingConnectedClients()
{
    // A link that dies during the walk asks for another; this one covers it.
    if (m_pinging)
        return;
    QScopedValueRollback<bool> pinging(m_pinging, true);
    const QStringList ids = _connectedClientIds;
    for (const QString &clientId : ids) {
        const auto proxy = connectedClientProxy(clientId);
        if (!proxy)
            continue;
        // A client that answers with a refusal has answered: it is there.
        auto online = clientOnline(*proxy);
        if (online && !*online) {
            consoleLine(QStringLiteral("server: Client %1 no longer there, removing...").arg(clientId));
            removeConnectedClientWithId(clientId);
        }
    }
}

} // namespace tavrin
