// A service peer in a process of its own, for the tests that need a peer that
// really dies, or a name held by another process.
//   protocol_test_peer [--name NAME]
// Prints "ready <port>" once it listens on 127.0.0.1.

#include "TestProtocols.h"
#include "protocol/TcpListener.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTextStream>

#include <csignal>
#include <cstdio>

using namespace tavrin;
using namespace tavrin::test;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    TestService service;
    // Killed mid-call: the caller must see a dead link, not a reply.
    service.onDie = [] { std::raise(SIGKILL); };
    // Never answers in time; the test kills this process afterwards.
    service.onStall = [] { QSemaphore().tryAcquire(1, 60000); };

    TcpListener listener;
    listener.setRootObject(makeDispatcher<TestServiceTable>(&service));
    auto port = listener.listen(QHostAddress::LocalHost, 0);
    if (!port) {
        std::fprintf(stderr, "%s\n", qPrintable(port.errorMessage()));
        return 1;
    }
    const int nameAt = args.indexOf(QStringLiteral("--name"));
    if (nameAt > 0 && nameAt + 1 < args.size()) {
        auto registered = listener.registerName(args.at(nameAt + 1));
        if (!registered) {
            std::fprintf(stderr, "%s\n", qPrintable(registered.errorMessage()));
            return 1;
        }
    }
    std::printf("ready %u\n", unsigned(*port));
    std::fflush(stdout);
    return app.exec();
}
