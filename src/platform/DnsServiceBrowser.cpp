/*
 * Runs one Avahi service browser for the wanted type and turns its callbacks into Qt signals and
 * the list of live instances. browse() records type and domain and starts at once when the shared
 * session has a client, or later on daemonRunning. Avahi events reach found() and removed()
 * through DnsServiceBrowserCallbacks::event. When the daemon is lost the browser is freed and
 * every known instance is reported removed.
 */
#include "platform/DnsServiceBrowser.h"

#include "platform/DnsServiceDiscovery.h"

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

namespace tavrin {

struct DnsServiceBrowserCallbacks {
    static void event(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
        AvahiLookupResultFlags, void *userdata);
};

DnsServiceBrowser::DnsServiceBrowser(QObject *parent)
    : QObject(parent)
{
    auto &session = DnsServiceDiscovery::shared();
    // Only a browse still wanted and not already running is started, so a repeated daemonRunning
    // never makes a second browser.
    connect(&session, &DnsServiceDiscovery::daemonRunning, this, [this] {
        if (m_wanted && !m_browser)
            startBrowser();
    });
    connect(&session, &DnsServiceDiscovery::daemonLost, this, [this] {
        dropBrowser();
        // What was found can no longer be vouched for.
        const auto gone = m_services;
        for (const DnsService &service : gone)
            removed(service);
    });
}

DnsServiceBrowser::~DnsServiceBrowser()
{
    dropBrowser();
}

Expected<void> DnsServiceBrowser::browse(const QString &type, const QString &domain)
{
    const QString normalized = DnsService::normalizedType(type);
    if (!normalized.startsWith(QLatin1Char('_')))
        return makeError(QStringLiteral("DNS-SD: \"%1\" is not a service type").arg(type));
    // The old browser and its results go silently, so events for an earlier type never land in the
    // new list.
    dropBrowser();
    m_services.clear();
    m_type = normalized;
    m_domain = domain;
    m_wanted = true;
    if (DnsServiceDiscovery::shared().client())
        startBrowser();
    return {};
}

void DnsServiceBrowser::stop()
{
    m_wanted = false;
    dropBrowser();
    m_services.clear();
}

void DnsServiceBrowser::dropBrowser()
{
    if (m_browser)
        avahi_service_browser_free(m_browser);
    m_browser = nullptr;
}

void DnsServiceBrowser::startBrowser()
{
    AvahiClient *client = DnsServiceDiscovery::shared().client();
    if (!client)
        return;
    // Held in a local so the domain pointer stays valid through the call; an empty domain passes
    // null for the default domains.
    const QByteArray domain = m_domain.toUtf8();
    m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
        m_type.toUtf8().constData(), m_domain.isEmpty() ? nullptr : domain.constData(), AvahiLookupFlags(0),
        DnsServiceBrowserCallbacks::event, this);
    if (!m_browser)
        Q_EMIT failed(QStringLiteral("DNS-SD: could not browse for %1: %2")
                          .arg(m_type, QString::fromUtf8(avahi_strerror(avahi_client_errno(client)))));
}

void DnsServiceBrowser::found(const DnsService &service)
{
    // A repeated report with all five fields equal keeps one entry and one signal.
    if (m_services.contains(service))
        return;
    m_services.append(service);
    Q_EMIT serviceFound(service);
}

void DnsServiceBrowser::removed(const DnsService &service)
{
    // Removing something never found, or already removed, emits nothing.
    if (!m_services.removeOne(service))
        return;
    Q_EMIT serviceRemoved(service);
    // The connected instance is forgotten before the signal, so it fires once per
    // setConnectedService().
    if (m_connected && *m_connected == service) {
        m_connected.reset();
        Q_EMIT connectedServiceRemoved(service);
    }
}

void DnsServiceBrowserCallbacks::event(AvahiServiceBrowser *browser, AvahiIfIndex interface,
    AvahiProtocol protocol, AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
    AvahiLookupResultFlags, void *userdata)
{
    // userdata is the this pointer given to avahi_service_browser_new in startBrowser().
    auto *self = static_cast<DnsServiceBrowser *>(userdata);
    // Built lazily, so only the NEW and REMOVE events read the name, type and domain strings.
    const auto service = [&] {
        return DnsService { QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain),
            interface, protocol };
    };
    switch (event) {
    case AVAHI_BROWSER_NEW:
        self->found(service());
        break;
    case AVAHI_BROWSER_REMOVE:
        self->removed(service());
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        Q_EMIT self->allForNow();
        break;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    // The browser is kept; the message takes its text from the browser's client.
    case AVAHI_BROWSER_FAILURE:
        Q_EMIT self->failed(QStringLiteral("DNS-SD: browsing for %1 failed: %2")
                                .arg(self->m_type,
                                    QString::fromUtf8(avahi_strerror(
                                        avahi_client_errno(avahi_service_browser_get_client(browser))))));
        break;
    }
}

} // namespace tavrin
