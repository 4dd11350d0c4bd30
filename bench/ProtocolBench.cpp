// Round trips of the remote-object links beside a bare QTcpSocket ping-pong
// of the same bytes: the ratio of the two is the link's own cost.

#include "platform/KeyedArchiver.h"
#include "protocol/Dispatcher.h"
#include "protocol/InProcessConnection.h"
#include "protocol/OperationTable.h"
#include "protocol/ProtocolFrame.h"
#include "protocol/Proxy.h"
#include "protocol/TcpConnection.h"
#include "protocol/TcpListener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace tavrin {
namespace {

class BenchService {
public:
    virtual ~BenchService() = default;
    virtual qint64 addTo(qint64 a, qint64 b) { return a + b; }
    virtual QByteArray echo(QByteArray data) { return data; }
};
using BenchTable = OperationTable<BenchService, "BenchService", Operation<"add:to:", &BenchService::addTo>,
    Operation<"echo:", &BenchService::echo>>;

// 2^20 = 1,048,576 bytes.
constexpr qsizetype PayloadBytes = qsizetype(1) << 20;

// The service side on a thread of its own, as a peer process would be.
class ServiceThread {
public:
    // The thread starts first, then the parentless context object moves onto it. Work sent to
    // run() executes in that thread's event loop.
    ServiceThread()
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~ServiceThread()
    {
        // The owned object lives on the service thread, so it is destroyed there before the thread
        // quits. The context is deleted only after wait() returns.
        run([this] { m_owned.reset(); });
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
    void run(const std::function<void()> &work)
    {
        // Blocks the caller until the work has finished on the service thread. Calling it from
        // that thread itself would deadlock.
        QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
    }
    // Takes ownership; an earlier owned object is destroyed.
    void own(QObject *object) { m_owned.reset(object); }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    std::unique_ptr<QObject> m_owned;
};

// The bytes one call puts on the wire, so the bare ping-pong moves as many.
qsizetype wireBytesOf(const QString &operation, const QVariantList &arguments)
{
    // A call frame with id 1 and the archived argument list. The size is taken after withPrefix,
    // as the frame is sent, so the bare ping-pong moves the same count.
    ProtocolFrame frame { ProtocolFrame::Kind::Call, 1, operation,
        KeyedArchiver::archivedDataWithRootValue(QVariant(arguments)), {} };
    return ProtocolFrameReader::withPrefix(frame.encode()).size();
}

void runInProcess(benchmark::State &state, bool payload)
{
    BenchService service;
    // Both ends are deleted at the end, the client end first.
    auto [serviceEnd, clientEnd] = InProcessConnection::makePair(QStringLiteral("bench"));
    serviceEnd->setRootObject(makeDispatcher<BenchTable>(&service));
    Proxy<BenchTable> proxy(clientEnd);
    const QByteArray data(PayloadBytes, 'p');
    for (auto _ : state) {
        if (payload)
            benchmark::DoNotOptimize(proxy.call<&BenchService::echo>(data));
        else
            benchmark::DoNotOptimize(proxy.call<&BenchService::addTo>(20, 22));
    }
    delete clientEnd;
    delete serviceEnd;
}

void runTcp(benchmark::State &state, bool payload)
{
    BenchService service;
    ServiceThread thread;
    quint16 port = 0;
    // Runs on the service thread, so the listener and its sockets belong to that thread. Listening
    // on port 0 lets the system pick a free port. If listening fails, valueOr leaves port 0, and
    // the connect below fails and skips the run.
    thread.run([&] {
        auto *listener = new TcpListener;
        listener->setRootObject(makeDispatcher<BenchTable>(&service));
        port = listener->listen(QHostAddress::LocalHost, 0).valueOr(0);
        thread.own(listener);
    });
    auto connection = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), port, 5000);
    if (!connection) {
        state.SkipWithError(qPrintable(connection.errorMessage()));
        return;
    }
    // link is declared after thread, so it is destroyed before the service thread shuts down.
    std::unique_ptr<Connection> link(*connection);
    Proxy<BenchTable> proxy(link.get());
    const QByteArray data(PayloadBytes, 'p');
    for (auto _ : state) {
        if (payload)
            benchmark::DoNotOptimize(proxy.call<&BenchService::echo>(data));
        else
            benchmark::DoNotOptimize(proxy.call<&BenchService::addTo>(20, 22));
    }
}

// A QTcpSocket echo: the peer sends back whatever arrives; the client writes
// its bytes and waits for as many to return.
void runBarePingPong(benchmark::State &state, qsizetype bytes)
{
    ServiceThread thread;
    quint16 port = 0;
    thread.run([&] {
        auto *server = new QTcpServer;
        // The lambda runs on the server's thread and sets up an echo for each pending connection;
        // whatever arrives is written straight back.
        QObject::connect(server, &QTcpServer::newConnection, server, [server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                // Turns off Nagle's algorithm, so small echoes are sent at once instead of waiting
                // to be grouped.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            }
        });
        // Port 0 again lets the system choose; the port is read back for the client.
        server->listen(QHostAddress::LocalHost, 0);
        port = server->serverPort();
        thread.own(server);
    });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no echo peer");
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray data(bytes, 'p');
    for (auto _ : state) {
        socket.write(data);
        socket.flush();
        qsizetype received = 0;
        // The echo can come back in pieces; a 1 MiB payload may take many reads before all of it
        // is counted.
        while (received < bytes) {
            // Waits only when nothing is buffered, with a 5000 ms limit.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000)) {
                state.SkipWithError("the echo peer stopped answering");
                return;
            }
            // Asks only for what is still missing, so a read never goes past this round's bytes.
            received += socket.read(bytes - received).size();
        }
    }
}

void BM_InProcessSmallCall(benchmark::State &state)
{
    runInProcess(state, false);
}
void BM_InProcess1MBPayload(benchmark::State &state)
{
    runInProcess(state, true);
}
void BM_TcpSmallCall(benchmark::State &state)
{
    runTcp(state, false);
}
void BM_Tcp1MBPayload(benchmark::State &state)
{
    runTcp(state, true);
}
void BM_BareTcpPingPongSmallCallBytes(benchmark::State &state)
{
    // Sized to the wire bytes of the matching add:to: call, so the bare figure compares directly
    // with BM_TcpSmallCall.
    runBarePingPong(state, wireBytesOf(QStringLiteral("add:to:"), { 20, 22 }));
}
void BM_BareTcpPingPong1MBPayloadBytes(benchmark::State &state)
{
    runBarePingPong(state, wireBytesOf(QStringLiteral("echo:"), { QByteArray(PayloadBytes, 'p') }));
}

// Without a unit, this run reports in the default nanoseconds.
BENCHMARK(BM_InProcessSmallCall);
BENCHMARK(BM_InProcess1MBPayload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TcpSmallCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTcpPingPongSmallCallBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tcp1MBPayload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTcpPingPong1MBPayloadBytes)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavrin
