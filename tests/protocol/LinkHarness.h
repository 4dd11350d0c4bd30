#pragma once

// The two links under one face, so each behaviour is tested on both: the
// in-process link (service and client on one stack, time moved by a manual
// clock) and the TCP link (the service on a thread of its own, as a peer
// process would be).

#include "TestProtocols.h"
#include "protocol/Connection.h"
#include "support/ScopedManualClock.h"

#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>

namespace tavrin::test {

class LinkHarness {
public:
    virtual ~LinkHarness() = default;

    virtual Connection *clientEnd() const = 0;
    // Lets a stalled service call finish (it answers late).
    virtual void releaseStall() { }
    // Sets how long the client end waits for an answer.
    void setClientTimeoutMs(int ms) { clientEnd()->setReplyTimeoutMs(ms); }
    int serviceCalls() const { return service.calls.load(); }

    // The client end serves `client` and calls through `proxy`; the service
    // knows the client by registration, as the real service does.
    void registerClient()
    {
        clientEnd()->setRootObject(makeDispatcher<TestClientTable>(&client));
        proxy = TestServiceProxy(clientEnd());
        client.service = proxy;
        auto registered = proxy.call<&TestServiceProtocol::registerClient>(TestClientProxy::senderRoot());
        registeredOk = registered && *registered;
    }

    TestService service;
    TestClient client;
    TestServiceProxy proxy;
    bool registeredOk = false;
};

class InProcessHarness final : public LinkHarness {
public:
    InProcessHarness();
    ~InProcessHarness() override;
    Connection *clientEnd() const override { return m_client; }
    static const char *name() { return "InProcess"; }

private:
    ScopedManualClock m_clock;
    std::unique_ptr<QObject> m_listener;
    Connection *m_client = nullptr;
};

class TcpHarness final : public LinkHarness {
public:
    TcpHarness();
    ~TcpHarness() override;
    Connection *clientEnd() const override { return m_client; }
    void releaseStall() override { m_stall.release(); }
    static const char *name() { return "Tcp"; }

    // Runs `work` on the service's thread and waits for it.
    void onServiceThread(const std::function<void()> &work);
    // The frame cap of links accepted from now on.
    void setServiceMaxFrameBytes(qsizetype bytes);
    void setServiceMaxConnections(int count);
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    QObject *m_listener = nullptr;
    quint16 m_port = 0;
    QSemaphore m_stall;
    Connection *m_client = nullptr;
};

} // namespace tavrin::test
