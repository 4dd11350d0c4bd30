#pragma once

// A small pair of protocols for exercising the links without the real
// service: the "service" side echoes, adds, pushes to its registered client
// and nests calls back through it; the "client" side records pushes and can
// call the service again from inside a push.

#include "protocol/Dispatcher.h"
#include "protocol/OperationTable.h"
#include "protocol/Proxy.h"

#include <QStringList>

#include <atomic>
#include <functional>

namespace tavrin::test {

class TestClientProtocol {
public:
    virtual ~TestClientProtocol() = default;
    virtual bool note(QString text) = 0;
    virtual Expected<qint64> nest(qint64 depth) = 0;
};

using TestClientTable = OperationTable<TestClientProtocol, "TestClientProtocol",
    Operation<"note:", &TestClientProtocol::note>, Operation<"nest:", &TestClientProtocol::nest>>;
using TestClientProxy = Proxy<TestClientTable>;

class TestServiceProtocol {
public:
    virtual ~TestServiceProtocol() = default;
    virtual QVariant echo(QVariant value) = 0;
    virtual qint64 addTo(qint64 a, qint64 b) = 0;
    virtual bool registerClient(TestClientProxy client) = 0;
    virtual Expected<QString> pushNote(QString text) = 0;
    virtual Expected<qint64> nestThrough(qint64 depth) = 0;
    virtual bool stall() = 0;
    virtual bool dieDuringCall() = 0;
    virtual Expected<bool> refuse(QString why) = 0;
};

using TestServiceTable = OperationTable<TestServiceProtocol, "TestServiceProtocol",
    Operation<"echo:", &TestServiceProtocol::echo>, Operation<"add:to:", &TestServiceProtocol::addTo>,
    Operation<"registerClient:", &TestServiceProtocol::registerClient>,
    Operation<"pushNote:", &TestServiceProtocol::pushNote>,
    Operation<"nestThrough:", &TestServiceProtocol::nestThrough>,
    Operation<"stall", &TestServiceProtocol::stall>,
    Operation<"dieDuringCall", &TestServiceProtocol::dieDuringCall>,
    Operation<"refuse:", &TestServiceProtocol::refuse>>;
using TestServiceProxy = Proxy<TestServiceTable>;

// The service object. What "stall" and "die" do depends on where it runs, so
// the harness supplies them.
class TestService final : public TestServiceProtocol {
public:
    std::function<void()> onStall;
    std::function<void()> onDie;
    TestClientProxy client;
    std::atomic<int> calls { 0 };

    QVariant echo(QVariant value) override
    {
        ++calls;
        return value;
    }
    qint64 addTo(qint64 a, qint64 b) override
    {
        ++calls;
        return a + b;
    }
    bool registerClient(TestClientProxy proxy) override
    {
        ++calls;
        client = proxy;
        return proxy.isValid();
    }
    Expected<QString> pushNote(QString text) override
    {
        ++calls;
        auto delivered = client.call<&TestClientProtocol::note>(text);
        if (!delivered)
            return delivered.error();
        return QStringLiteral("%1 pushed, client answered %2").arg(text, *delivered ? "yes" : "no");
    }
    Expected<qint64> nestThrough(qint64 depth) override
    {
        ++calls;
        auto nested = client.call<&TestClientProtocol::nest>(depth);
        if (!nested)
            return nested.error();
        return *nested + 1;
    }
    bool stall() override
    {
        ++calls;
        if (onStall)
            onStall();
        return true;
    }
    bool dieDuringCall() override
    {
        ++calls;
        if (onDie)
            onDie();
        return true;
    }
    Expected<bool> refuse(QString why) override
    {
        ++calls;
        return makeError(why);
    }
};

// The client object: records pushes; a nest: push at depth > 0 calls the
// service again from inside the push.
class TestClient final : public TestClientProtocol {
public:
    TestServiceProxy service;
    QStringList notes;
    int deepestNest = -1;

    bool note(QString text) override
    {
        notes.append(text);
        return true;
    }
    Expected<qint64> nest(qint64 depth) override
    {
        deepestNest = int(depth);
        if (depth <= 0)
            return 0;
        auto inner = service.call<&TestServiceProtocol::nestThrough>(depth - 1);
        if (!inner)
            return inner.error();
        return *inner + 1;
    }
};

} // namespace tavrin::test
