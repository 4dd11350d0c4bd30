#pragma once

#include "foundation/QRNEncrypt.h"
#include "platform/Expected.h"
#include "protocol/Enciphered.h"
#include "protocol/OperationTable.h"
#include "protocol/Proxy.h"

#include <QByteArray>

namespace tavrin {

// Client mirrors and client lists travel enciphered under the client-list
// passphrase, sealed anew for each client.
using ClientListPayload = Enciphered<QRNEncrypt::Kind::ClientListData>;

// What the data service calls on each connected client (pushes and pings).
// Each later operation adds its method here and its line to the table. An
// operation that a client object does not take over is refused, the same
// answer an unknown selector gets.
class NetClientProtocal {
public:
    virtual ~NetClientProtocal();

    // The service's liveness ping; returning at all is what counts.
    virtual bool stillThere() = 0;

    // A new client's mirror (a keyed archive, not enciphered) for the client list at `index`.
    virtual Expected<bool> insertInClientSpecsAtIndex(QByteArray clientSpecData, qint32 index);
    // A fresh mirror of one client, which replaces the one the client holds.
    virtual Expected<bool> clientChanged(ClientListPayload clientSpecData);
    // The whole client list, which replaces the client's own.
    virtual Expected<bool> setClients(ClientListPayload clientSpecs);
    // A keyed archive of this user's rules dictionary, or nil when the user has none.
    virtual Expected<void> setPermissionSettingsData(QByteArray rulesData);
    virtual Expected<void> setRestrictedPermission(bool restricted);
    virtual Expected<void> setUsesServerToDoItems(bool usesServerToDoItems);
    // `archivedCustomJobEvents` is a keyed archive of the shared presets.
    virtual Expected<void> setUsesServerJobEventsArchivedCustomJobEvents(
        bool usesServerJobEvents, QByteArray archivedCustomJobEvents);
};

using NetClientProtocalTable = OperationTable<NetClientProtocal, "NetClientProtocal",
    Operation<"stillThere", &NetClientProtocal::stillThere>,
    Operation<"insertInClientSpecs:atIndex:", &NetClientProtocal::insertInClientSpecsAtIndex>,
    Operation<"clientChanged:", &NetClientProtocal::clientChanged>,
    Operation<"setClients:", &NetClientProtocal::setClients>,
    Operation<"setPermissionSettingsData:", &NetClientProtocal::setPermissionSettingsData>,
    Operation<"setRestrictedPermission:", &NetClientProtocal::setRestrictedPermission>,
    Operation<"setUsesServerToDoItems:", &NetClientProtocal::setUsesServerToDoItems>,
    Operation<"setUsesServerJobEvents:archivedCustomJobEvents:",
        &NetClientProtocal::setUsesServerJobEventsArchivedCustomJobEvents>>;

using NetClientProxy = Proxy<NetClientProtocalTable>;

} // namespace tavrin
