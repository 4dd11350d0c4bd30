#pragma once

#include "platform/Expected.h"

#include <QObject>
#include <QString>

struct AvahiEntryGroup;

namespace tavrin {

// Publishes one service instance through Avahi. publish() answers at once
// whether the request is sound; the outcome arrives as published() (with the
// name in use: a name taken on the network is replaced by Avahi's next
// alternative) or failed(). Without a daemon the request waits for one.
class DnsServicePublisher : public QObject {
    Q_OBJECT

public:
    explicit DnsServicePublisher(QObject *parent = nullptr);
    ~DnsServicePublisher() override;

    // `domain` empty means the default domains; `type` may end in a dot.
    Expected<void> publish(const QString &name, const QString &type, const QString &domain, int port);
    void stop();

    bool isPublished() const { return m_published; }
    const QString &name() const { return m_name; }

Q_SIGNALS:
    void published(const QString &name);
    void failed(const QString &message);
    void stopped();

private:
    void register_();
    void dropGroup();
    void renameAfterCollision();
    void onGroupState(AvahiEntryGroup *group, int state);
    friend struct DnsServicePublisherCallbacks;

    AvahiEntryGroup *m_group = nullptr;
    bool m_wanted = false;
    bool m_published = false;
    QString m_name;
    QString m_type;
    QString m_domain;
    quint16 m_port = 0;
};

} // namespace tavrin
