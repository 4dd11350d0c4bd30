#pragma once

#include "platform/Clock.h"
#include "platform/Expected.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "protocol/Dispatcher.h"
#include "protocol/NetServerProtocal.h"
#include "server/ConnectedUsers.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class Connection;
class ConnectionListener;
class DnsServicePublisher;
class ServiceDataSource;
class TcpListener;

// What the process fixes about its data service; tests change the name, the
// ports and the address so that services can run side by side.
struct ServerControllerOptions {
    // The name the service registers on this machine (numbered when taken).
    QString serviceName = QStringLiteral("TavrinServer");
    // The first of the TCP ports tried by createAndSetUpService.
    quint16 basePort = 5345;
    QHostAddress listenAddress = QHostAddress::Any;
    // How long a push or a ping waits for a client over TCP.
    int tcpReplyTimeoutMs = 7000;
    // The edition is the standalone one: no liveness ping runs.
    bool singleUserVersion = false;
};

// The data service of every edition: one per process, the root object of
// NetServerProtocal on its links, and the caller of NetClientProtocal on each
// registered client. It makes itself reachable either under a name on this
// machine (the standalone edition's in-process client) or on a TCP port
// published by DNS-SD (the server edition), keeps the connected-clients table
// and the connected-users list, pushes changes to the clients and pings them.
//
// Everything runs on the main thread. Later operations add their methods here
// and their lines to NetServerProtocalTable; they reach clients through
// pushToConnectedClient (the requester, during its own call) and
// pushToAllConnectedClients.
class ServerController final : public QObject, public NetServerProtocal {
    Q_OBJECT

public:
    static constexpr int TcpPortTries = 5;
    static constexpr int SameMachineNameTries = 50;
    static constexpr double DefaultPingIntervalSeconds = 240.0;
    // The frame cap of links that come in over TCP. The largest payload the
    // service takes is a project with its job events: 5,000 events archive to
    // 3.3 MB (and 20,000 to 13.4 MB), so this leaves room for several times
    // the largest real project while a stranger's frame stays a quarter of
    // the link layer's default.
    static constexpr qsizetype TcpMaxFrameBytes = qsizetype(16) << 20;

    using Options = ServerControllerOptions;

    explicit ServerController(Options options = Options(), QObject *parent = nullptr);
    ~ServerController() override;

    // The process's service, made on first use with the options last given to
    // configureSharedInstance (the defaults otherwise).
    static ServerController &sharedInstance();
    static void configureSharedInstance(const Options &options);
    // Tests: destroys the shared service.
    static void resetSharedInstance();

    // The model seam: the data the client-list and custom-job-event pushes
    // read. Not owned; null until the launch-time load sets it.
    void setDataSource(ServiceDataSource *source) { _clientList = source; }

    // Vending.
    void setupSameMachineService();
    // The port, socket and address are not used: the service always starts on the base port.
    void setupServiceWithPort(const QString &port, const QString &socket, const QString &ip);
    void createAndSetUpService();
    void createAndSetUpServiceOnPort(quint16 basePort);
    void startServiceForDomainTypeNamePort(
        const QString &domain, const QString &type, const QString &name, int port);
    void toggleService(bool on);
    // Withdraws the names, the publication and the links. The connected-clients
    // table and the ping timer stay.
    void stopService();

    // Queries.
    const QString &serverName() const { return _serverName; }
    void setServerName(const QString &name) { _serverName = name; }
    const QString &currentPort() const { return _currentPort; }
    void setCurrentPort(const QString &port) { _currentPort = port; }
    bool isSingleUserVersion() const { return _isSingleUserVersion; }
    bool isOnline() const;
    void setReplyTimeout(double seconds);
    // Pings every client first, so only live clients are named.
    QStringList getConnectedClientNames();
    int getNumberOfConnectedClients() const { return int(_connectedClientIds.size()); }
    // A placeholder kept for the callers that ask it; the host's addresses are
    // answered by addresses().
    QString IPAddress() const { return QStringLiteral("test"); }
    // The data-version steps run with the launch-time load; this one has
    // nothing left to do.
    void runUpdateToTavrin4() { }
    const Options &options() const { return m_options; }

    // NetServerProtocal.
    bool validConnection() override { return true; }
    bool registerConnectedClientWithInfoData(NetClientProxy client, RegistrationInfoData infoData) override;
    Expected<QStringList> addresses() override;
    Expected<bool> passwordRequiredForConnection() override;
    Expected<bool> queryConnectedClient(QString clientId) override;
    // From a peer: a client may sign only itself off.
    Expected<bool> unregisterConnectedClientWithId(QString clientId) override;
    // The service's own removal (a client gone, the administration); false
    // when no such client is registered.
    bool removeConnectedClientWithId(const QString &clientId);
    Expected<bool> clientOnline(NetClientProxy client) override;

    // Registration.
    bool canRegisterUser(const QVariantMap &info) const;
    ConnectedUsers &connectedUsers() { return m_connectedUsers; }
    // A registered client's info (without its password), or none.
    std::optional<QVariantMap> connectedClientInfo(const QString &clientId) const;
    std::optional<NetClientProxy> connectedClientProxy(const QString &clientId) const;

    // Pushes. A client whose link is gone or that does not answer within the
    // reply time-out is unregistered and the others are still served; any
    // other failure of a client is logged, the others are still served, and
    // the first such failure is answered.
    using ClientPush = std::function<Expected<void>(const QString &clientId, const NetClientProxy &proxy)>;
    Expected<void> pushToAllConnectedClients(const ClientPush &push);
    // Only that client; an id that is not registered is an error.
    Expected<void> pushToConnectedClient(const QString &clientId, const ClientPush &push);

    // YES when at least one client was called.
    bool insertClientToAllUsersAtIndex(const ObjectPtr &clientSpec, qint32 index);
    Expected<void> refreshClientForAllConnectedUsers(const ObjectPtr &clientSpec);
    Expected<void> refreshClientsOfAllConnectedUsers();
    // Sends that client its client list; NO when it is not registered or the
    // list cannot be sent.
    bool allClientsForClient(const QString &clientId);
    Expected<void> updateConnectedClientsPermissions();
    Expected<void> connectedUsersUseToDoItems(const Notification &notification);
    Expected<void> connectedUsersUseCustomJobEvents(const Notification &notification);
    Expected<void> setRestrictedPermissionsForConnectedUserWithId(bool restricted, const QString &clientId);
    // A keyed archive of the rules of that client's user; nil when it has none.
    QByteArray permissionSettingsForConnectedUserId(const QString &clientId) const;

    // Liveness.
    float pingConnectedClientsFrequency() const;
    void timerClick();
    void pingConnectedClientTimerChanged();
    void pingConnectedClients();

private:
    struct ConnectedClient {
        QVariantMap info;
        NetClientProxy proxy;
    };

    void observeNotifications();
    void armPingTimer();
    void adoptListener(ConnectionListener *listener);
    void dropListener();
    void connectionInitialized(Connection *connection);
    void connectionDidDie(Connection *connection, const QString &reason);
    bool tryTcpPort(TcpListener &listener, quint16 port, const QString &name);

    Expected<QVariantMap> openRegistrationInfo(const RegistrationInfoData &infoData) const;
    bool passwordRuleApplies(const NetClientProxy &client, const QVariantMap &info) const;
    bool credentialsMatch(const QVariantMap &info) const;
    bool isStandaloneClient(const NetClientProxy &client, const QVariantMap &info) const;
    void storeConnectedClient(const QVariantMap &info, const NetClientProxy &client);

    // One client of a walk: answers whether it is still registered afterwards.
    bool pushOne(const QString &clientId, const ClientPush &push, std::optional<Error> &firstFailure);
    bool linkIsGone(const NetClientProxy &proxy, const Error &error) const;
    // How console lines name a client: its protocol and its link.
    static QString describeClient(const NetClientProxy &proxy);
    Expected<void> sendClientList(const NetClientProxy &proxy) const;

    Options m_options;
    std::shared_ptr<Dispatcher<NetServerProtocalTable>> m_root;

    // The connected-clients table: client id -> info and proxy, in registration order.
    QHash<QString, ConnectedClient> _connectedClients;
    QStringList _connectedClientIds;
    ConnectedUsers m_connectedUsers;
    ServiceDataSource *_clientList = nullptr;

    std::unique_ptr<DnsServicePublisher> _service;
    QString _serverName;
    bool _isSingleUserVersion = false;
    QPointer<ConnectionListener> _theConnection;
    // The "<name><i>" a TCP service registered for its port.
    QString m_portName;
    ClockTimer _pingTimer;
    QString _currentPort;

    bool m_pinging = false;
    bool m_pingQueued = false;
    ObserverHandle m_toDoItemsObserver;
    ObserverHandle m_customJobEventsObserver;
    ObserverHandle m_pingValueObserver;
};

} // namespace tavrin
