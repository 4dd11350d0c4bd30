#pragma once

#include "platform/AvahiQtPoll.h"

#include <QObject>
#include <QString>

struct AvahiClient;

namespace tavrin {

// This process's one link to the Avahi daemon, on the main thread's event
// loop. DNS-SD is optional: without a daemon (or without a system bus) the
// program goes on, says so once on the console, and picks the daemon up when
// it appears. Publishers, browsers and resolvers hang off this session; when
// the daemon goes away they are told (daemonLost), always before the client
// itself is freed, and free their Avahi objects then.
class DnsServiceDiscovery : public QObject {
    Q_OBJECT

public:
    static DnsServiceDiscovery &shared();
    ~DnsServiceDiscovery() override;

    // True while the daemon is reachable and its host name is established.
    bool isRunning() const { return m_running; }
    // The client while the daemon is reachable, else null.
    AvahiClient *client() const { return m_running ? m_client : nullptr; }
    // The last reason DNS-SD is not available, for messages.
    const QString &unavailableReason() const { return m_unavailableReason; }

Q_SIGNALS:
    void daemonRunning();
    // The daemon is gone or re-registering: drop every Avahi object now.
    void daemonLost();

private:
    DnsServiceDiscovery();
    void start();
    void restart();
    void onClientState(AvahiClient *client, int state);
    void markUnavailable(const QString &reason);
    friend struct DnsServiceDiscoveryCallbacks;

    AvahiQtPoll m_poll;
    AvahiClient *m_client = nullptr;
    bool m_running = false;
    bool m_saidUnavailable = false;
    QString m_unavailableReason;
};

} // namespace tavrin
