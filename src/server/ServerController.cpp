/*
 * Runs the service. It owns the dispatcher that serves the protocol, and vends it either through
 * an in-process listener or through a TCP listener with a registered name and a DNS service
 * publication, tearing these down again on stop. Listener signals report links starting and dying;
 * a death queues a ping of the connected clients, and outside the single-user version a timer does
 * the same at intervals. One process-wide instance is created on demand from options set
 * beforehand.
 */
#include "server/ServerController.h"

#include "platform/Console.h"
#include "platform/DnsServicePublisher.h"
#include "platform/NameRegistry.h"
#include "platform/UserDefaults.h"
#include "protocol/Connection.h"
#include "protocol/SameMachineListener.h"
#include "protocol/TcpListener.h"
#include "server/ServerNotifications.h"
#include "server/TVRPermissionsManager.h"

#include <QCoreApplication>
#include <QNetworkInterface>

namespace tavrin {

namespace {

const QString kServiceType = QStringLiteral("_tavrin._tcp.");

// The options are kept beside the instance, so configureSharedInstance must run before the first
// sharedInstance call for them to take effect.
struct SharedService {
    ServerController::Options options;
    std::unique_ptr<ServerController> service;
};

SharedService &sharedService()
{
    static SharedService shared;
    return shared;
}

} // namespace

ServerController::ServerController(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_root(makeDispatcher<NetServerProtocalTable>(this))
    , m_connectedUsers(this)
    , _serverName(m_options.serviceName)
{
    TVRPermissionsManager::installUserSettingPermissions();
    observeNotifications();
    // The single-user version never arms the ping timer and does not follow changes of its
    // interval.
    if (!m_options.singleUserVersion) {
        armPingTimer();
        m_pingValueObserver
            = NotificationCenter::defaultCenter().observe(kPingConnectedUsersValueChangedNotification,
                nullptr, [this](const Notification &) { pingConnectedClientTimerChanged(); });
    }
    consoleLine(QStringLiteral("finished init"));
}

ServerController::~ServerController()
{
    // Cut off before stopping, so the listener closing its links cannot call back into a
    // controller that is being destroyed.
    if (_theConnection)
        _theConnection->disconnect(this);
    stopService();
    m_root->detach();
}

ServerController &ServerController::sharedInstance()
{
    auto &shared = sharedService();
    // Created lazily with the stored options; after resetSharedInstance, the next call builds a
    // fresh one.
    if (!shared.service)
        shared.service = std::make_unique<ServerController>(shared.options);
    return *shared.service;
}

void ServerController::configureSharedInstance(const Options &options)
{
    sharedService().options = options;
}

void ServerController::resetSharedInstance()
{
    sharedService().service.reset();
}

void ServerController::observeNotifications()
{
    // The service stops with the application; its observers of the
    // administration's switches stay for the life of the service, so a
    // stopped and restarted service still serves them.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ServerController::stopService);
    m_toDoItemsObserver = NotificationCenter::defaultCenter().observe(kUsersUseToDoItemsNotification, nullptr,
        [this](const Notification &notification) { connectedUsersUseToDoItems(notification); });
    m_customJobEventsObserver
        = NotificationCenter::defaultCenter().observe(kUsersUseCustomJobEventsNotification, nullptr,
            [this](const Notification &notification) { connectedUsersUseCustomJobEvents(notification); });
}

// Vending

void ServerController::setupSameMachineService()
{
    _isSingleUserVersion = true;
    // A TCP listener is stopped and replaced, while an in-process listener is kept and only gives
    // up its name so that it can register again below.
    if (_theConnection && !qobject_cast<SameMachineListener *>(_theConnection.data()))
        stopService();
    if (_theConnection) {
        _theConnection->withdrawName();
    } else {
        auto *listener = new SameMachineListener(this);
        listener->setRootObject(m_root);
        adoptListener(listener);
    }
    // "Creating connection..." and "done." make one line, written when the
    // names are settled: a line left open would merge with lines that other
    // threads write meanwhile.
    QString name = m_options.serviceName;
    // Each failure appends the attempt number to the name tried, e.g. "svc", then "svc0", then
    // "svc01"; the first success becomes the server name.
    for (int attempt = 0; attempt < SameMachineNameTries; ++attempt) {
        if (_theConnection->registerName(name)) {
            _serverName = name;
            break;
        }
        consoleLine(QStringLiteral("Failed to register name %1").arg(name));
        name += QString::number(attempt);
    }
    consoleLine(QStringLiteral("Creating connection...done."));
}

// All three arguments are ignored; the TCP service always starts from the options' base port.
void ServerController::setupServiceWithPort(const QString &, const QString &, const QString &)
{
    consoleLine(QStringLiteral("Creating connection..."));
    _isSingleUserVersion = false;
    createAndSetUpService();
}

void ServerController::createAndSetUpService()
{
    createAndSetUpServiceOnPort(m_options.basePort);
}

void ServerController::createAndSetUpServiceOnPort(quint16 basePort)
{
    // The DNS publisher also marks a running TCP service; stopService clears it, which lets a new
    // one start.
    if (_service) {
        consoleLine(
            QStringLiteral("server: net service already exists, did not try to create or publish a service"));
        return;
    }
    consoleLine(QStringLiteral("server: will try setting service on port %1").arg(basePort));
    // Any earlier listener, in-process ones included, is closed before the new one is made.
    dropListener();

    auto *listener = new TcpListener(this);
    listener->setRootObject(m_root);
    listener->setReplyTimeoutMs(m_options.tcpReplyTimeoutMs);
    listener->setMaxFrameBytes(TcpMaxFrameBytes);
    int portInUse = -1;
    // Attempt n tries port basePort + n under the name serviceName + n; for example, base 5000 and
    // attempt 2 give port 5002 named "svc2". Ports past 65535 are skipped but still count as
    // attempts.
    for (int attempt = 0; attempt < TcpPortTries; ++attempt) {
        const int port = int(basePort) + attempt;
        _serverName = m_options.serviceName + QString::number(attempt);
        if (port <= 65535 && tryTcpPort(*listener, quint16(port), _serverName)) {
            portInUse = listener->serverPort();
            consoleLine(
                QStringLiteral("server: Successfully registered with NSSocketPortNameServer, name = %1, "
                               "port = %2")
                    .arg(_serverName)
                    .arg(portInUse));
            break;
        }
        consoleLine(
            QStringLiteral("server: Error registering with NSSocketPortNameServer, name = %1, port = %2")
                .arg(_serverName)
                .arg(port));
    }
    if (portInUse < 0)
        consoleLine(QStringLiteral("server: can't register with NSSocketPortNameServer...giving up"));
    // This stays "-1" when no port could be taken.
    _currentPort = QString::number(portInUse);

    // A listener that holds no port has no endpoint to name.
    if (portInUse < 0 || !listener->registerName(m_options.serviceName))
        consoleLine(QStringLiteral("server: Failed to register name"));
    // The listener is adopted and the service published even when no port was taken.
    adoptListener(listener);
    startServiceForDomainTypeNamePort(QString(), kServiceType, _serverName, portInUse);
    consoleLine(QStringLiteral("done."));
}

bool ServerController::tryTcpPort(TcpListener &tcp, quint16 port, const QString &name)
{
    if (!tcp.listen(m_options.listenAddress, port))
        return false;
    // The numbered name points at the listener with its port; if it cannot be registered, the port
    // is released so the next attempt starts clean.
    if (!NameRegistry::shared().registerName(
            name, &tcp, { { QStringLiteral("tcpPort"), int(tcp.serverPort()) } })) {
        tcp.close();
        return false;
    }
    // Remembered so that stopService removes exactly this name.
    m_portName = name;
    return true;
}

void ServerController::startServiceForDomainTypeNamePort(
    const QString &domain, const QString &type, const QString &name, int port)
{
    _service = std::make_unique<DnsServicePublisher>();
    // Publishing failures that come later arrive by signal, while those found at once come back
    // from publish; both are logged the same way.
    connect(_service.get(), &DnsServicePublisher::failed, this, [name](const QString &message) {
        consoleLine(QStringLiteral("server: Could not publish the service %1. Error dictionary follows...")
                        .arg(name));
        consoleLine(message);
    });
    connect(_service.get(), &DnsServicePublisher::stopped, this,
        [name] { consoleLine(QStringLiteral("server: Stopping service %1").arg(name)); });
    consoleLine(QStringLiteral("server: Publishing service %1").arg(name));
    auto published = _service->publish(name, type, domain, port);
    if (!published) {
        consoleLine(QStringLiteral("server: Could not publish the service %1. Error dictionary follows...")
                        .arg(name));
        consoleLine(published.errorMessage());
    }
}

void ServerController::toggleService(bool on)
{
    if (on)
        setupServiceWithPort(QString(), QString(), QString());
    else
        stopService();
}

// Each step checks its own state, so a call with nothing running finds nothing to undo.
void ServerController::stopService()
{
    if (!m_portName.isEmpty()) {
        NameRegistry::shared().removeName(m_portName);
        m_portName.clear();
    }
    _serverName = QString();
    if (_service) {
        _service->stop();
        _service.reset();
    }
    dropListener();
}

void ServerController::adoptListener(ConnectionListener *listener)
{
    _theConnection = listener;
    connect(
        listener, &ConnectionListener::connectionInitialized, this, &ServerController::connectionInitialized);
    connect(listener, &ConnectionListener::connectionDied, this, &ServerController::connectionDidDie);
}

void ServerController::dropListener()
{
    if (!_theConnection)
        return;
    ConnectionListener *listener = _theConnection.data();
    // Cleared before close, so anything that runs during close sees no listener.
    _theConnection = nullptr;
    listener->close();
    // One of its links may be serving the call that stops the service.
    listener->deleteLater();
}

// Connection delegate and queries

void ServerController::connectionInitialized(Connection *)
{ }

void ServerController::connectionDidDie(Connection *connection, const QString &)
{
    for (const QString &key : { QStringLiteral("reason"), QStringLiteral("peer") })
        consoleLine(QLatin1Char('\t') + key);
    // Pinged from the event loop, not from inside the call (or the push walk)
    // during which the link died; several deaths at once make one ping.
    if (m_pingQueued)
        return;
    // For example, three links dying in one pass queue a single ping; the flag is cleared when the
    // ping runs, so later deaths queue another.
    m_pingQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pingQueued = false;
            pingConnectedClients();
        },
        Qt::QueuedConnection);
}

bool ServerController::isOnline() const
{
    if (!_theConnection)
        return false;
    // A TCP listener counts as online while it listens, and an in-process one while it holds a
    // registered name.
    if (auto *tcp = qobject_cast<TcpListener *>(_theConnection.data()))
        return tcp->isListening();
    return !_theConnection->registeredName().isEmpty();
}

void ServerController::setReplyTimeout(double seconds)
{
    if (!_theConnection)
        return;
    // Seconds become whole milliseconds, truncated, e.g. 2.5 gives 2500; the value goes to the
    // listener and to every link it holds now.
    const int ms = int(seconds * 1000.0);
    _theConnection->setReplyTimeoutMs(ms);
    for (Connection *link : _theConnection->connections())
        link->setReplyTimeoutMs(ms);
}

QStringList ServerController::getConnectedClientNames()
{
    // A ping pass runs before the stored identifiers are returned.
    pingConnectedClients();
    return _connectedClientIds;
}

Expected<QStringList> ServerController::addresses()
{
    QStringList texts;
    // Every address of every interface, loopback included, as text; this never answers an error.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        texts.append(address.toString());
    return texts;
}

Expected<bool> ServerController::passwordRequiredForConnection()
{
    return UserDefaults::standard().boolForKey(kPasswordRequiredDefault);
}

Expected<bool> ServerController::queryConnectedClient(QString clientId)
{
    // True only for an identifier present in the connected-clients table.
    return _connectedClients.contains(clientId);
}

// Liveness

float ServerController::pingConnectedClientsFrequency() const
{
    const QVariant minutes = UserDefaults::standard().objectForKey(kPingConnectedUsersValueDefault);
    bool ok = false;
    const double value = minutes.toDouble(&ok);
    // A zero, negative or unreadable interval would ping without pause.
    if (!minutes.isValid() || !ok || !(value > 0.0) || !qIsFinite(value))
        return float(DefaultPingIntervalSeconds);
    return float(value * 60.0);
}

void ServerController::armPingTimer()
{
    // Converts seconds to milliseconds: 150 seconds arms the timer at 150000 ms.
    const auto intervalMs = qint64(double(pingConnectedClientsFrequency()) * 1000.0);
    _pingTimer = Clock::current().startTimer(intervalMs, true, [this] { timerClick(); });
}

void ServerController::timerClick()
{
    // The list is discarded; only the ping matters here.
    getConnectedClientNames();
}

void ServerController::pingConnectedClientTimerChanged()
{
    // Stopped and armed again so that the new interval takes effect at once.
    _pingTimer.stop();
    armPingTimer();
}

} // namespace tavrin
