/*
 * Builds the two harnesses that put a TestService behind a listener and a client Connection to it.
 * The in-process harness registers a SameMachineListener under a unique name on a frozen manual
 * clock. The TCP harness runs its TcpListener on a thread of its own, reached only through
 * onServiceThread. Each harness sets what the service's stall and die hooks do, then calls
 * registerClient once the client end exists.
 */
#include "LinkHarness.h"

#include "protocol/SameMachineListener.h"
#include "protocol/TcpConnection.h"
#include "protocol/TcpListener.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace tavrin::test {

// The clock is frozen, so in process a reply timeout can expire only when onStall moves it.
InProcessHarness::InProcessHarness()
    : m_clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0)))
{
    auto listener = std::make_unique<SameMachineListener>();
    listener->setRootObject(makeDispatcher<TestServiceTable>(&service));
    // A random suffix gives each harness a name of its own, so tests never connect to one
    // another's listener.
    const QString name = QStringLiteral("LinkTest-") + QUuid::createUuid().toString(QUuid::Id128);
    EXPECT_TRUE(listener->registerName(name).hasValue());
    auto connection = SameMachineListener::connectToName(name);
    EXPECT_TRUE(connection.hasValue());
    m_client = connection.hasValue() ? *connection : nullptr;
    m_listener = std::move(listener);
    // In process the callee runs on the caller's stack: a "stall" is time
    // that passes while it runs, and a kill is the service closing the link.
    service.onStall = [this] { m_clock->advanceMs(clientEnd()->replyTimeoutMs() + 1); };
    // The service closes its own link to the client, which the client end sees as the peer dying
    // mid-call.
    service.onDie = [this] { service.client.connection()->invalidate(QStringLiteral("killed")); };
    registerClient();
}

InProcessHarness::~InProcessHarness()
{
    delete m_client;
    m_listener.reset();
}

TcpHarness::TcpHarness()
{
    // The thread must be running before onServiceThread is used, since a blocking queued call
    // waits for that thread's event loop to run it.
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    onServiceThread([this] {
        auto *listener = new TcpListener;
        listener->setRootObject(makeDispatcher<TestServiceTable>(&service));
        // Port 0 asks for any free port. If listening fails, m_port stays 0.
        m_port = listener->listen(QHostAddress::LocalHost, 0).valueOr(0);
        m_listener = listener;
    });
    // The service thread waits for the test to let a stall go, bounded so a
    // failing test cannot hang it.
    service.onStall = [this] { m_stall.tryAcquire(1, 20000); };
    service.onDie = [this] { service.client.connection()->invalidate(QStringLiteral("killed")); };
    auto connection = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), m_port, 5000);
    EXPECT_TRUE(connection.hasValue()) << (connection ? "" : qPrintable(connection.errorMessage()));
    m_client = connection.hasValue() ? *connection : nullptr;
    registerClient();
}

TcpHarness::~TcpHarness()
{
    delete m_client;
    // Frees any stall still waiting, so the blocking deletion of the listener below does not queue
    // behind it. The listener is deleted on its own thread before that thread is stopped and
    // joined, and only then is the context deleted.
    m_stall.release(100);
    onServiceThread([this] { delete m_listener; });
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void TcpHarness::onServiceThread(const std::function<void()> &work)
{
    // Runs work in m_context's thread and blocks until it returns. Calling this from the service
    // thread itself would deadlock.
    QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
}

} // namespace tavrin::test

namespace tavrin::test {

void TcpHarness::setServiceMaxFrameBytes(qsizetype bytes)
{
    // The cast holds because the constructor stores a TcpListener in m_listener. The setter runs
    // on the service thread that owns the listener.
    onServiceThread([this, bytes] { static_cast<TcpListener *>(m_listener)->setMaxFrameBytes(bytes); });
}

void TcpHarness::setServiceMaxConnections(int count)
{
    onServiceThread([this, count] { static_cast<TcpListener *>(m_listener)->setMaxConnections(count); });
}

} // namespace tavrin::test
