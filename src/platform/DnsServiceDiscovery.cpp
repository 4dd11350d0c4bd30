/*
 * Owns the process-wide Avahi client, polled through AvahiQtPoll, and turns its state changes into
 * daemonRunning and daemonLost. onClientState keeps m_running so each signal fires only on a
 * change; on failure the client is recreated from the event loop by restart(). markUnavailable
 * keeps the latest reason but prints only once per process.
 */
#include "platform/DnsServiceDiscovery.h"

#include "platform/Console.h"

#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-common/error.h>

namespace tavrin {

struct DnsServiceDiscoveryCallbacks {
    static void clientState(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        static_cast<DnsServiceDiscovery *>(userdata)->onClientState(client, int(state));
    }
};

DnsServiceDiscovery &DnsServiceDiscovery::shared()
{
    // Allocated on first use and never deleted, so the destructor does not run at exit.
    static DnsServiceDiscovery *session = new DnsServiceDiscovery;
    return *session;
}

DnsServiceDiscovery::DnsServiceDiscovery()
{
    start();
}

DnsServiceDiscovery::~DnsServiceDiscovery()
{
    if (m_client)
        avahi_client_free(m_client);
}

void DnsServiceDiscovery::start()
{
    int error = 0;
    // NO_FAIL: without a daemon the client waits for one instead of failing.
    AvahiClient *client = avahi_client_new(
        m_poll.api(), AVAHI_CLIENT_NO_FAIL, DnsServiceDiscoveryCallbacks::clientState, this, &error);
    // Only a failure to create the client at all lands here; later failures arrive through
    // onClientState.
    if (!client) {
        markUnavailable(QString::fromUtf8(avahi_strerror(error)));
        return;
    }
    m_client = client;
}

void DnsServiceDiscovery::restart()
{
    // Freed outside any client callback, since restart() runs from a queued timer.
    if (m_client) {
        avahi_client_free(m_client);
        m_client = nullptr;
    }
    start();
}

void DnsServiceDiscovery::onClientState(AvahiClient *client, int state)
{
    // avahi_client_new calls back before it returns: keep the pointer from here.
    m_client = client;
    switch (AvahiClientState(state)) {
    case AVAHI_CLIENT_S_RUNNING:
        // Re-entering RUNNING without a loss in between emits nothing.
        if (!m_running) {
            m_running = true;
            Q_EMIT daemonRunning();
        }
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // Published entries must be withdrawn and made again once running.
        if (m_running) {
            m_running = false;
            Q_EMIT daemonLost();
        }
        break;
    case AVAHI_CLIENT_CONNECTING:
        // CONNECTING records the reason but leaves m_running alone.
        markUnavailable(QStringLiteral("no Avahi daemon is running"));
        break;
    case AVAHI_CLIENT_FAILURE: {
        // Read before markUnavailable and the restart, while the failed client still holds its
        // error.
        const QString why = QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
        if (m_running) {
            m_running = false;
            Q_EMIT daemonLost();
        }
        markUnavailable(why);
        // The client cannot be freed from inside its own callback.
        QTimer::singleShot(0, this, &DnsServiceDiscovery::restart);
        break;
    }
    }
}

void DnsServiceDiscovery::markUnavailable(const QString &reason)
{
    m_unavailableReason = reason;
    // The reason is always updated, but the console line is written once.
    if (m_saidUnavailable)
        return;
    m_saidUnavailable = true;
    consoleLine(QStringLiteral("DNS-SD unavailable (%1): the service is neither published nor found on the "
                               "network until an Avahi daemon runs")
                    .arg(reason));
}

} // namespace tavrin
