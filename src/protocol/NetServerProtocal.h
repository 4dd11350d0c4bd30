#pragma once

#include "foundation/QRNEncrypt.h"
#include "platform/Expected.h"
#include "protocol/Enciphered.h"
#include "protocol/NetClientProtocal.h"
#include "protocol/OperationTable.h"
#include "protocol/Proxy.h"

#include <QString>
#include <QStringList>

namespace tavrin {

using RegistrationInfoData = Enciphered<QRNEncrypt::Kind::RegistrationInfo>;

// What clients call on the data service. Each later operation adds its method
// here and its line to the table. An operation that a service object does not
// take over is refused, the same answer an unknown selector gets.
class NetServerProtocal {
public:
    virtual ~NetServerProtocal();

    // Lets a client test the link.
    virtual bool validConnection() = 0;
    // A client hands over its own root object (NetClientProxy::senderRoot()
    // at the caller) with its enciphered registration info.
    virtual bool registerConnectedClientWithInfoData(NetClientProxy client, RegistrationInfoData infoData)
        = 0;

    // The addresses of the service's host.
    virtual Expected<QStringList> addresses();
    // Whether clients must send a user name and password to register.
    virtual Expected<bool> passwordRequiredForConnection();
    virtual Expected<bool> queryConnectedClient(QString clientId);
    virtual Expected<bool> unregisterConnectedClientWithId(QString clientId);
    // Pings `client`; NO when it does not answer.
    virtual Expected<bool> clientOnline(NetClientProxy client);
};

using NetServerProtocalTable = OperationTable<NetServerProtocal, "NetServerProtocal",
    Operation<"validConnection", &NetServerProtocal::validConnection>,
    Operation<"registerConnectedClient:withInfoData:",
        &NetServerProtocal::registerConnectedClientWithInfoData>,
    Operation<"addresses", &NetServerProtocal::addresses>,
    Operation<"passwordRequiredForConnection", &NetServerProtocal::passwordRequiredForConnection>,
    Operation<"queryConnectedClient:", &NetServerProtocal::queryConnectedClient>,
    Operation<"unregisterConnectedClientWithId:", &NetServerProtocal::unregisterConnectedClientWithId>,
    Operation<"clientOnline:", &NetServerProtocal::clientOnline>>;

using NetServerProxy = Proxy<NetServerProtocalTable>;

} // namespace tavrin
