#pragma once

#include "platform/DnsService.h"
#include "platform/Expected.h"

#include <QObject>
#include <QTimer>

struct AvahiServiceResolver;

namespace tavrin {

// Resolves one browsed instance to its host, first IPv4 address and port. An
// instance that has no IPv4 address fails to resolve: the links connect over
// IPv4 only. Each answer is resolved() or failed(), once per resolve().
class DnsServiceResolver : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 60000;

    explicit DnsServiceResolver(QObject *parent = nullptr);
    ~DnsServiceResolver() override;

    Expected<void> resolve(const DnsService &service, int timeoutMs = DefaultTimeoutMs);
    void cancel();
    bool isResolving() const { return m_resolver != nullptr; }

Q_SIGNALS:
    void resolved(const tavrin::DnsResolvedService &result);
    void failed(const QString &message);

private:
    void drop();
    void fail(const QString &message);
    friend struct DnsServiceResolverCallbacks;

    AvahiServiceResolver *m_resolver = nullptr;
    DnsService m_service;
    QTimer m_timeout;
};

} // namespace tavrin
