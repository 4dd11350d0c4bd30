#pragma once

#include "platform/DnsService.h"
#include "platform/Expected.h"

#include <QList>
#include <QObject>

#include <optional>

struct AvahiServiceBrowser;

namespace tavrin {

// Browses for instances of one service type over IPv4 (the links connect over
// IPv4 only). Besides each instance found and removed, it watches the one the
// caller connected to: connectedServiceRemoved() fires when that instance
// goes, and only then, so losing some other server never drops a working link.
class DnsServiceBrowser : public QObject {
    Q_OBJECT

public:
    explicit DnsServiceBrowser(QObject *parent = nullptr);
    ~DnsServiceBrowser() override;

    // `domain` empty means the default domains. Without a daemon the browse
    // starts when one appears.
    Expected<void> browse(const QString &type, const QString &domain = {});
    void stop();

    // Found and not removed since, in the order found.
    const QList<DnsService> &services() const { return m_services; }

    void setConnectedService(const DnsService &service) { m_connected = service; }
    void clearConnectedService() { m_connected.reset(); }
    const std::optional<DnsService> &connectedService() const { return m_connected; }

Q_SIGNALS:
    void serviceFound(const tavrin::DnsService &service);
    void serviceRemoved(const tavrin::DnsService &service);
    void connectedServiceRemoved(const tavrin::DnsService &service);
    // Everything known now has been reported.
    void allForNow();
    void failed(const QString &message);

private:
    void startBrowser();
    void dropBrowser();
    void found(const DnsService &service);
    void removed(const DnsService &service);
    friend struct DnsServiceBrowserCallbacks;

    AvahiServiceBrowser *m_browser = nullptr;
    bool m_wanted = false;
    QString m_type;
    QString m_domain;
    QList<DnsService> m_services;
    std::optional<DnsService> m_connected;
};

} // namespace tavrin
