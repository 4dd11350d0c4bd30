#pragma once

#include <QHostAddress>
#include <QMetaType>
#include <QString>

namespace tavrin {

// One DNS-SD service instance as a browser reports it. Two reports name the
// same instance when all five fields agree.
struct DnsService {
    QString name;
    QString type;
    QString domain;
    int interfaceIndex = -1; // any
    int protocol = -1; // any

    bool operator==(const DnsService &other) const = default;

    // "_tavrin._tcp." and "_tavrin._tcp" are the same type; Avahi wants the latter.
    static QString normalizedType(const QString &type);
};

// Where a resolved instance listens: its host name, its first IPv4 address
// and its port.
struct DnsResolvedService {
    DnsService service;
    QString hostName;
    QHostAddress address;
    quint16 port = 0;
};

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::DnsService)
Q_DECLARE_METATYPE(tavrin::DnsResolvedService)
