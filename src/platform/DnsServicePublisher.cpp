/*
 * Publishes one service instance through an Avahi entry group owned by this object. publish()
 * checks the port, name and type, stores them and registers at once when the shared session has a
 * client; otherwise daemonRunning triggers register_(). Group states come back through
 * onGroupState: ESTABLISHED emits published with the name actually used, and a collision renames
 * and registers again. daemonLost and stop() free the group, and only a still wanted publication
 * is made again.
 */
#include "platform/DnsServicePublisher.h"

#include "platform/DnsService.h"
#include "platform/DnsServiceDiscovery.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace tavrin {

namespace {

// Without a client the error reads as a lost connection.
QString avahiError(AvahiClient *client)
{
    return QString::fromUtf8(avahi_strerror(client ? avahi_client_errno(client) : AVAHI_ERR_DISCONNECTED));
}

} // namespace

struct DnsServicePublisherCallbacks {
    static void groupState(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata)
    {
        static_cast<DnsServicePublisher *>(userdata)->onGroupState(group, int(state));
    }
};

DnsServicePublisher::DnsServicePublisher(QObject *parent)
    : QObject(parent)
{
    auto &session = DnsServiceDiscovery::shared();
    connect(&session, &DnsServiceDiscovery::daemonRunning, this, [this] {
        if (m_wanted && !m_group)
            register_();
    });
    connect(&session, &DnsServiceDiscovery::daemonLost, this, [this] {
        // Withdrawn now and made again once the daemon runs (it is lost
        // before the client goes, so the group is still ours to free).
        dropGroup();
    });
}

DnsServicePublisher::~DnsServicePublisher()
{
    dropGroup();
}

Expected<void> DnsServicePublisher::publish(
    const QString &name, const QString &type, const QString &domain, int port)
{
    // A port that could not be bound (-1) or none at all is never announced:
    // clients would be sent nowhere.
    if (port <= 0 || port > 65535)
        return makeError(QStringLiteral("DNS-SD: will not publish %1 on port %2").arg(name).arg(port));
    // The limit counts UTF-8 bytes, not characters, as DNS labels allow 63 bytes.
    if (name.isEmpty() || name.toUtf8().size() > 63)
        return makeError(QStringLiteral("DNS-SD: the service name \"%1\" is empty or too long").arg(name));
    const QString normalized = DnsService::normalizedType(type);
    if (!normalized.startsWith(QLatin1Char('_')))
        return makeError(QStringLiteral("DNS-SD: \"%1\" is not a service type").arg(type));
    // Any earlier publication is withdrawn before the new settings take its place.
    dropGroup();
    m_name = name;
    m_type = normalized;
    m_domain = domain;
    m_port = quint16(port);
    m_wanted = true;
    if (DnsServiceDiscovery::shared().client())
        register_();
    return {};
}

void DnsServicePublisher::stop()
{
    // stopped() fires only when a publication was wanted, so a second stop() is silent.
    const bool was = m_wanted;
    m_wanted = false;
    dropGroup();
    if (was)
        Q_EMIT stopped();
}

void DnsServicePublisher::dropGroup()
{
    if (m_group)
        avahi_entry_group_free(m_group);
    m_group = nullptr;
    // m_published is true only between ESTABLISHED and the next drop, collision or failure.
    m_published = false;
}

void DnsServicePublisher::register_()
{
    AvahiClient *client = DnsServiceDiscovery::shared().client();
    if (!client)
        return;
    // A group reset after a collision is reused; otherwise a fresh one is made.
    if (!m_group) {
        m_group = avahi_entry_group_new(client, DnsServicePublisherCallbacks::groupState, this);
        if (!m_group) {
            Q_EMIT failed(QStringLiteral("DNS-SD: could not publish %1: %2").arg(m_name, avahiError(client)));
            return;
        }
    }
    // Each collision takes the next alternative name and tries again until Avahi accepts the
    // service or answers another error.
    for (;;) {
        // Kept in a local so its pointer outlives the call; an empty domain passes null for the
        // default domains.
        const QByteArray domain = m_domain.toUtf8();
        const int result = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
            AvahiPublishFlags(0), m_name.toUtf8().constData(), m_type.toUtf8().constData(),
            m_domain.isEmpty() ? nullptr : domain.constData(), nullptr, m_port, nullptr);
        if (result == AVAHI_ERR_COLLISION) {
            renameAfterCollision();
            continue;
        }
        if (result < 0) {
            const QString why = QString::fromUtf8(avahi_strerror(result));
            dropGroup();
            Q_EMIT failed(QStringLiteral("DNS-SD: could not publish %1: %2").arg(m_name, why));
            return;
        }
        break;
    }
    // Adding only stages the entry; commit sends it to the daemon, and the outcome arrives through
    // onGroupState.
    const int committed = avahi_entry_group_commit(m_group);
    if (committed < 0) {
        const QString why = QString::fromUtf8(avahi_strerror(committed));
        dropGroup();
        Q_EMIT failed(QStringLiteral("DNS-SD: could not publish %1: %2").arg(m_name, why));
    }
}

void DnsServicePublisher::renameAfterCollision()
{
    // Avahi derives the next name, such as "Shop #2" after "Shop"; the string it returns must be
    // freed with avahi_free.
    char *next = avahi_alternative_service_name(m_name.toUtf8().constData());
    m_name = QString::fromUtf8(next);
    avahi_free(next);
}

void DnsServicePublisher::onGroupState(AvahiEntryGroup *group, int state)
{
    // avahi_entry_group_new calls back before it returns.
    m_group = group;
    switch (AvahiEntryGroupState(state)) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        m_published = true;
        // The name may differ from the one given to publish() after collisions.
        Q_EMIT published(m_name);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Someone on the network took the name meanwhile: take the next one.
        m_published = false;
        renameAfterCollision();
        // The reset empties the group so register_() adds the service again under the new name
        // into the same group.
        avahi_entry_group_reset(group);
        register_();
        break;
    // The group is kept; the message takes its text from the group's client.
    case AVAHI_ENTRY_GROUP_FAILURE:
        m_published = false;
        Q_EMIT failed(QStringLiteral("DNS-SD: could not publish %1: %2")
                          .arg(m_name, avahiError(avahi_entry_group_get_client(group))));
        break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

} // namespace tavrin
