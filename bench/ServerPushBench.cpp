// The data service's fan-out: one changed client pushed to every connected
// client over loopback TCP, per push, for 1, 10 and 50 clients. The clients
// answer from a thread of their own, as clients in other processes would.

#include "platform/Console.h"
#include "platform/KeyedArchiver.h"
#include "platform/Object.h"
#include "protocol/TcpConnection.h"
#include "server/ServerController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QThread>

#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace tavrin {
namespace {

// A mirror of the size of a small client record.
class BenchClientSpec final : public Object {
public:
    QString className() const override { return QStringLiteral("BenchClientSpec"); }
    // Writes the same four keyed values every time, so every push carries an identical record.
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(
            QStringLiteral("9F0C2D1E-5B7A-4C3D-8E6F-0A1B2C3D4E5F"), QStringLiteral("uniqueIdentifier"));
        coder.encodeString(QStringLiteral("Example Client Ltd."), QStringLiteral("clientName"));
        coder.encodeDouble(1234.56, QStringLiteral("clientBalance"));
        coder.encodeInt(4, QStringLiteral("clientStatus"));
    }
};

// Binds the name that className reports to a factory for a fresh BenchClientSpec, once at static
// initialisation.
const KeyedClassRegistrar registrar(
    QStringLiteral("BenchClientSpec"), [] { return std::make_shared<BenchClientSpec>(); });

// Opens each mirror as a real client would.
class CountingClient final : public NetClientProtocal {
public:
    bool stillThere() override { return true; }
    // Counts a mirror only once openObject succeeds; a failed open hands its error back instead of
    // true.
    Expected<bool> clientChanged(ClientListPayload mirror) override
    {
        auto opened = mirror.openObject();
        if (!opened)
            return opened.error();
        received.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    // Atomic because clientChanged runs on the client thread, not on the thread that owns this
    // object.
    std::atomic<qint64> received { 0 };
};

void pushFanOut(benchmark::State &state)
{
    const int clientCount = int(state.range(0));
    // The service's console lines would swamp the report.
    const ConsoleSink previousSink = setConsoleSink([](const QString &) {});
    ServerControllerOptions options;
    options.serviceName = QStringLiteral("PushBench%1").arg(clientCount);
    options.listenAddress = QHostAddress::LocalHost;
    options.basePort = 0; // any free port
    options.singleUserVersion = true; // no ping timer in the way
    ServerController service(options);
    // Port 0 lets the system choose; the port actually bound is read back just below.
    service.createAndSetUpServiceOnPort(0);
    const auto port = quint16(service.currentPort().toInt());

    QThread thread;
    thread.start();
    // Work queued on context runs on the client thread, so the connections and their answers live
    // there while this thread's event loop serves the controller.
    auto *context = new QObject;
    context->moveToThread(&thread);
    std::vector<std::unique_ptr<CountingClient>> clients;
    // Sized up front so each client's lambda writes only its own slot; a slot left null by a
    // failed connect is deleted harmlessly at the end.
    std::vector<Connection *> links(std::size_t(clientCount), nullptr);
    std::atomic<int> answered { 0 };
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<CountingClient>());
        // The lambda reads clients[i] by reference; that holds because the wait below keeps the
        // next push_back from running until this lambda is done.
        QMetaObject::invokeMethod(context, [&, i] {
            auto link = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), port, 5000);
            if (link) {
                links[std::size_t(i)] = *link;
                (*link)->setRootObject(makeDispatcher<NetClientProtocalTable>(clients[std::size_t(i)].get()));
                auto sealed = RegistrationInfoData::sealValue(
                    QVariantMap { { QStringLiteral("clientId"), QStringLiteral("bench-%1").arg(i) } });
                NetServerProxy(*link).call<&NetServerProtocal::registerConnectedClientWithInfoData>(
                    NetClientProxy::senderRoot(), *sealed);
            }
            // Counted even when the connect failed, so the wait below ends either way and the
            // shortfall shows up in the count check.
            answered.fetch_add(1);
        });
        const QDeadlineTimer deadline(20000);
        // This thread pumps its own events in 10 ms slices so the controller can accept and
        // register the client; it stops once answered exceeds i, or after 20 s.
        while (answered.load() <= i && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (service.getNumberOfConnectedClients() != clientCount) {
        state.SkipWithError("not every client registered");
    } else {
        const ObjectPtr spec = std::make_shared<BenchClientSpec>();
        // One iteration is one refresh pushed to every connected client.
        for (auto _ : state)
            benchmark::DoNotOptimize(service.refreshClientForAllConnectedUsers(spec));
        state.counters["clients"] = clientCount;
    }
    // The connections are deleted on the thread that made them, and the blocking call waits for
    // that before the thread is stopped.
    QMetaObject::invokeMethod(
        context,
        [&] {
            for (Connection *link : links)
                delete link;
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    delete context;
}

// Real time is measured because the clients answer on another thread.
BENCHMARK(pushFanOut)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace tavrin
