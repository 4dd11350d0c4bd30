/*
 * Turns one browsed DNS-SD instance into a host name, IPv4 address and port by running an Avahi
 * service resolver on the shared discovery client. resolve() creates the resolver and arms a
 * single-shot timer. A request ends in one of three ways: the Avahi callback, the timer, or the
 * shared object's daemonLost signal. Each of them goes through drop(), so the resolver is freed
 * and the timer stopped before resolved() or failed() is emitted. A new resolve() first drops any
 * request still running, so one object runs at most one resolver and one timer.
 */
#include "platform/DnsServiceResolver.h"

#include "platform/DnsServiceDiscovery.h"

#include <QtEndian>

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

namespace tavrin {

struct DnsServiceResolverCallbacks {
    static void event(AvahiServiceResolver *, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
        const char *name, const char *, const char *, const char *hostName, const AvahiAddress *address,
        uint16_t port, AvahiStringList *, AvahiLookupResultFlags, void *userdata)
    {
        // userdata is the DnsServiceResolver that resolve() passed to avahi_service_resolver_new.
        auto *self = static_cast<DnsServiceResolver *>(userdata);
        // Failure events, a missing address and any address that is not IPv4 all end the request
        // through fail().
        if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) {
            self->fail(QStringLiteral("DNS-SD: could not resolve %1").arg(QString::fromUtf8(name)));
            return;
        }
        DnsResolvedService result;
        result.service = self->m_service;
        result.hostName = QString::fromUtf8(hostName);
        // Avahi keeps the IPv4 address in network byte order.
        result.address = QHostAddress(qFromBigEndian<quint32>(address->data.ipv4.address));
        result.port = port;
        // The resolver is freed and the timer stopped before the signal, so isResolving() is false
        // in any slot and a slot may start a new resolve().
        self->drop();
        Q_EMIT self->resolved(result);
    }
};

DnsServiceResolver::DnsServiceResolver(QObject *parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this,
        [this] { fail(QStringLiteral("DNS-SD: no answer while resolving %1").arg(m_service.name)); });
    // Every resolver hears daemonLost; only one with a request in flight reports it.
    connect(&DnsServiceDiscovery::shared(), &DnsServiceDiscovery::daemonLost, this, [this] {
        if (m_resolver)
            fail(QStringLiteral("DNS-SD: the daemon went away while resolving %1").arg(m_service.name));
    });
}

DnsServiceResolver::~DnsServiceResolver()
{
    drop();
}

Expected<void> DnsServiceResolver::resolve(const DnsService &service, int timeoutMs)
{
    drop();
    AvahiClient *client = DnsServiceDiscovery::shared().client();
    if (!client)
        return makeError(
            QStringLiteral("DNS-SD unavailable: ") + DnsServiceDiscovery::shared().unavailableReason());
    m_service = service;
    // The domain bytes are kept in a named QByteArray so the pointer given to Avahi outlives the
    // call; an empty domain passes null for the default domains.
    const QByteArray domain = service.domain.toUtf8();
    m_resolver = avahi_service_resolver_new(client, service.interfaceIndex, service.protocol,
        service.name.toUtf8().constData(), DnsService::normalizedType(service.type).toUtf8().constData(),
        service.domain.isEmpty() ? nullptr : domain.constData(), AVAHI_PROTO_INET, AvahiLookupFlags(0),
        DnsServiceResolverCallbacks::event, this);
    // On this path m_resolver stays null and no timer runs, so only the returned error reports the
    // failure.
    if (!m_resolver)
        return makeError(
            QStringLiteral("DNS-SD: could not resolve %1: %2")
                .arg(service.name, QString::fromUtf8(avahi_strerror(avahi_client_errno(client)))));
    m_timeout.start(timeoutMs);
    return {};
}

void DnsServiceResolver::cancel()
{
    drop();
}

void DnsServiceResolver::drop()
{
    m_timeout.stop();
    if (m_resolver)
        avahi_service_resolver_free(m_resolver);
    // Resetting to null lets the destructor, cancel() and fail() each call drop() more than once
    // without freeing twice.
    m_resolver = nullptr;
}

void DnsServiceResolver::fail(const QString &message)
{
    drop();
    Q_EMIT failed(message);
}

} // namespace tavrin
