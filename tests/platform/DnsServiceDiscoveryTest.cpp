// DNS-SD against a real Avahi daemon. scripts/test starts one of its own in a
// network namespace that has only a loopback interface, on a private system
// bus, and says so with TAVRIN_TEST_AVAHI=1; without that these tests skip,
// so a test never publishes on a real network.

#include "platform/DnsServiceDiscovery.h"

#include "platform/DnsServiceBrowser.h"
#include "platform/DnsServicePublisher.h"
#include "platform/DnsServiceResolver.h"
#include "support/ConsoleCapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUuid>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

// Published with a trailing dot; the browser reports the type without it.
const QString kType = QStringLiteral("_tavrin._tcp.");
// Upper bound for each wait on daemon traffic, in milliseconds.
constexpr int WaitMs = 15000;

QString uniqueName(const char *stem)
{
    // Eight hex digits of a random UUID keep names from different runs and tests apart on the
    // shared daemon.
    return QString::fromLatin1(stem) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

bool privateDaemonRuns()
{
    // Only the exact value "1" counts as having the private daemon.
    return qEnvironmentVariable("TAVRIN_TEST_AVAHI") == QLatin1String("1");
}

// Waits until `browser` has reported `name`.
bool waitForService(DnsServiceBrowser &browser, const QString &name, DnsService *found)
{
    // Each serviceFound emission wakes the loop to scan the browser's list again; once the
    // deadline passes, the list is checked one last time.
    QSignalSpy spy(&browser, &DnsServiceBrowser::serviceFound);
    auto look = [&] {
        for (const DnsService &s : browser.services()) {
            if (s.name == name) {
                *found = s;
                return true;
            }
        }
        return false;
    };
    QDeadlineTimer deadline(WaitMs);
    while (!look()) {
        if (deadline.hasExpired() || !spy.wait(int(deadline.remainingTime())))
            return look();
    }
    return true;
}

// Waits until `spy` (of a signal carrying a DnsService) has seen `name`;
// other tests' services may come and go meanwhile.
bool waitForNamed(QSignalSpy &spy, const QString &name)
{
    auto seen = [&] {
        // The spy keeps every emission, so a matching one recorded before this call also counts.
        for (const QList<QVariant> &arguments : spy) {
            if (arguments.first().value<DnsService>().name == name)
                return true;
        }
        return false;
    };
    QDeadlineTimer deadline(WaitMs);
    while (!seen()) {
        if (deadline.hasExpired() || !spy.wait(int(deadline.remainingTime())))
            return seen();
    }
    return true;
}

class DnsServiceDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests are skipped, not failed, when the private daemon is absent, so they can never
        // publish on a real network.
        if (!privateDaemonRuns())
            GTEST_SKIP() << "no private Avahi daemon (scripts/test starts one when it runs as root)";
        auto &session = DnsServiceDiscovery::shared();
        // The shared session may already be running from an earlier test; otherwise wait for
        // daemonRunning, and show the reason on failure.
        if (!session.isRunning()) {
            QSignalSpy running(&session, &DnsServiceDiscovery::daemonRunning);
            ASSERT_TRUE(running.wait(WaitMs)) << qPrintable(session.unavailableReason());
        }
    }
};

TEST_F(DnsServiceDiscoveryTest, APublishedServiceIsSeenByAvahiBrowseAndByOurBrowserAndResolves)
{
    QTcpServer endpoint;
    // Port 0 lets the system choose a free port, which is then published and compared after
    // resolving.
    ASSERT_TRUE(endpoint.listen(QHostAddress::LocalHost, 0));
    const QString name = uniqueName("TavrinServer");
    DnsServicePublisher publisher;
    QSignalSpy published(&publisher, &DnsServicePublisher::published);
    ASSERT_TRUE(publisher.publish(name, kType, QString(), endpoint.serverPort()).hasValue());
    ASSERT_TRUE(published.wait(WaitMs));
    EXPECT_EQ(published.first().first().toString(), name);

    QProcess browse;
    // -p gives parseable lines and -t exits after the current list, so waitForFinished returns.
    browse.start(QStringLiteral("avahi-browse"), { QStringLiteral("-pt"), QStringLiteral("_tavrin._tcp") });
    ASSERT_TRUE(browse.waitForFinished(WaitMs));
    EXPECT_THAT(
        QString::fromUtf8(browse.readAllStandardOutput()).toStdString(), HasSubstr(name.toStdString()));

    DnsServiceBrowser browser;
    ASSERT_TRUE(browser.browse(kType).hasValue());
    DnsService service;
    ASSERT_TRUE(waitForService(browser, name, &service));
    EXPECT_EQ(service.type, QStringLiteral("_tavrin._tcp"));

    DnsServiceResolver resolver;
    QSignalSpy resolved(&resolver, &DnsServiceResolver::resolved);
    ASSERT_TRUE(resolver.resolve(service, WaitMs).hasValue());
    ASSERT_TRUE(resolved.wait(WaitMs));
    const auto result = resolved.first().first().value<DnsResolvedService>();
    // Only the loopback interface exists, so the resolved address must be IPv4 loopback.
    EXPECT_EQ(result.address.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_TRUE(result.address.isLoopback()) << qPrintable(result.address.toString());
    EXPECT_EQ(result.port, endpoint.serverPort());
}

TEST_F(DnsServiceDiscoveryTest, OnlyTheRemovalOfTheConnectedServiceDropsTheConnection)
{
    const QString connectedName = uniqueName("Connected");
    const QString otherName = uniqueName("Other");
    DnsServicePublisher connectedPublisher;
    DnsServicePublisher otherPublisher;
    QSignalSpy connectedUp(&connectedPublisher, &DnsServicePublisher::published);
    QSignalSpy otherUp(&otherPublisher, &DnsServicePublisher::published);
    // These ports are only advertised; no connection is made to them.
    ASSERT_TRUE(connectedPublisher.publish(connectedName, kType, QString(), 5345).hasValue());
    ASSERT_TRUE(otherPublisher.publish(otherName, kType, QString(), 5346).hasValue());
    // The published signal may already have been recorded before waiting, so a nonzero count
    // counts as published.
    ASSERT_TRUE(connectedUp.count() || connectedUp.wait(WaitMs));
    ASSERT_TRUE(otherUp.count() || otherUp.wait(WaitMs));

    DnsServiceBrowser browser;
    ASSERT_TRUE(browser.browse(kType).hasValue());
    DnsService connected;
    DnsService other;
    ASSERT_TRUE(waitForService(browser, connectedName, &connected));
    ASSERT_TRUE(waitForService(browser, otherName, &other));
    browser.setConnectedService(connected);
    QSignalSpy removed(&browser, &DnsServiceBrowser::serviceRemoved);
    QSignalSpy connectedRemoved(&browser, &DnsServiceBrowser::connectedServiceRemoved);

    // Removing the other service must emit serviceRemoved only, leaving the connected service set.
    otherPublisher.stop();
    ASSERT_TRUE(waitForNamed(removed, otherName));
    EXPECT_EQ(connectedRemoved.count(), 0);
    EXPECT_TRUE(browser.connectedService().has_value());

    connectedPublisher.stop();
    // Removing the connected service emits connectedServiceRemoved once and clears
    // connectedService.
    ASSERT_TRUE(waitForNamed(connectedRemoved, connectedName));
    EXPECT_EQ(connectedRemoved.count(), 1);
    EXPECT_FALSE(browser.connectedService().has_value());
}

TEST(DnsServicePublisher, NeverAnnouncesAPortThatWasNotBound)
{
    DnsServicePublisher publisher;
    // Ports outside 1 to 65535 are refused before anything is published.
    for (int port : { -1, 0, 65536 }) {
        auto result = publisher.publish(QStringLiteral("TavrinServer"), kType, QString(), port);
        ASSERT_FALSE(result.hasValue()) << port;
        EXPECT_THAT(result.errorMessage().toStdString(), HasSubstr("will not publish"));
    }
    EXPECT_FALSE(publisher.isPublished());
}

// Run in a child process whose system bus leads nowhere, so this process's
// session (which may have found the private daemon) is not in the way.
TEST(DnsServiceDiscoveryWithoutDaemon, KeepsWorkingAndSaysSoOnce)
{
    // The child branch: publishing and browsing still report success without a daemon, resolving
    // fails, and after pending events run exactly one "DNS-SD unavailable" line has been written.
    if (qEnvironmentVariable("TAVRIN_DNSSD_CHILD") == QLatin1String("1")) {
        ConsoleCapture console;
        DnsServicePublisher first;
        DnsServicePublisher second;
        DnsServiceBrowser browser;
        EXPECT_TRUE(first.publish(QStringLiteral("A"), kType, QString(), 5345).hasValue());
        EXPECT_TRUE(second.publish(QStringLiteral("B"), kType, QString(), 5346).hasValue());
        EXPECT_TRUE(browser.browse(kType).hasValue());
        DnsServiceResolver resolver;
        auto resolved = resolver.resolve(DnsService { QStringLiteral("A"), kType, QStringLiteral("local") });
        EXPECT_FALSE(resolved.hasValue());
        QCoreApplication::processEvents();
        EXPECT_FALSE(DnsServiceDiscovery::shared().isRunning());
        const QStringList lines = console.lines().filter(QStringLiteral("DNS-SD unavailable"));
        EXPECT_EQ(lines.size(), 1) << qPrintable(console.lines().join(QLatin1Char('\n')));
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_DNSSD_CHILD"), QStringLiteral("1"));
    // A system bus socket path that does not exist keeps the child from reaching any daemon.
    environment.insert(
        QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tavrin-no-bus"));
    child.setProcessEnvironment(environment);
    // Merged channels put the child's test output in one stream, shown when its exit code is not
    // 0.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same test binary runs again, filtered to this one test, with the child flag set.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=DnsServiceDiscoveryWithoutDaemon.KeepsWorkingAndSaysSoOnce") });
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

} // namespace
} // namespace tavrin
