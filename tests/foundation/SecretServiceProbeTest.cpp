/*
 * Tests SecretServiceKeychainStore::isOnSessionBus, which reports whether some connection owns
 * org.freedesktop.secrets on a D-Bus session bus. Given no arguments it reads
 * DBUS_SESSION_BUS_ADDRESS; otherwise it takes a timeout in milliseconds and an explicit address.
 * ScopedEnvironment changes environment variables only for the scope that holds it. PrivateBus
 * starts a dbus-daemon of its own for each test, reads the bus address from the daemon's first
 * line of output, and stops the daemon in TearDown. The last test owns the name without serving
 * any call, routes console output into a list, and expects every AGKeychain operation to fail, log
 * and return.
 */
#include "foundation/AGKeychain.h"
#include "support/ScopedEnvironment.h"
#include "foundation/SecretServiceKeychainStore.h"
#include "platform/Console.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <libsecret/secret.h>

namespace tavrin {
namespace {

TEST(SecretServiceProbe, NoSessionBusMeansNoSecretService)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // With the address empty and the runtime folder an empty temporary one, no bus socket can be
    // found there, so the probe must say no.
    const ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_FALSE(SecretServiceKeychainStore::isOnSessionBus());

    // An address that names a socket file which does not exist must also give false rather than an
    // error.
    const ScopedEnvironment deadAddress(
        "DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime.path() + "/no-such-socket").toLocal8Bit());
    EXPECT_FALSE(SecretServiceKeychainStore::isOnSessionBus());
}

TEST(SecretServiceProbe, BusThatNeverAnswersIsGivenUpAtTheTimeout)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The server listens on a Unix socket but never reads or writes, so a D-Bus client's handshake
    // waits forever; only the 200 ms limit passed below ends the probe.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folder.path() + QStringLiteral("/silent-bus")));
    // The kernel accepts the connection, but nobody ever answers the handshake.
    EXPECT_FALSE(SecretServiceKeychainStore::isOnSessionBus(
        200, QStringLiteral("unix:path=") + silent.fullServerName()));
}

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // GTEST_SKIP skips the test body when no daemon is found; TearDown checks the process
        // state first so it has nothing to stop in that case.
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus.start(daemon,
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        ASSERT_TRUE(bus.waitForStarted(5000));
        // Waits until a whole line is buffered; a 5 s wait that brings no data ends the loop, and
        // the empty-address assert then fails the setup.
        while (!bus.canReadLine() && bus.waitForReadyRead(5000)) { }
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override
    {
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }

    QProcess bus;
    QString address;
};

TEST_F(PrivateBus, SecretServiceIsSeenOnlyWhileItsNameIsOwned)
{
    // A fresh private bus has no owner for the secrets name yet.
    EXPECT_FALSE(SecretServiceKeychainStore::isOnSessionBus(2000, address));

    // A separate named connection owns the name, so the probe's own connection sees the name
    // appear and disappear.
    QDBusConnection owner = QDBusConnection::connectToBus(address, QStringLiteral("secret-service-stand-in"));
    ASSERT_TRUE(owner.isConnected());
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.secrets")));
    EXPECT_TRUE(SecretServiceKeychainStore::isOnSessionBus(2000, address));

    ASSERT_TRUE(owner.unregisterService(QStringLiteral("org.freedesktop.secrets")));
    EXPECT_FALSE(SecretServiceKeychainStore::isOnSessionBus(2000, address));
    // Qt keeps named connections per process, so this one is dropped before the daemon is stopped.
    QDBusConnection::disconnectFromBus(QStringLiteral("secret-service-stand-in"));
}

TEST_F(PrivateBus, ServiceThatFailsEveryCallGivesNoAndLogsWithoutHanging)
{
    QDBusConnection owner = QDBusConnection::connectToBus(address, QStringLiteral("broken-secret-service"));
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.secrets")));
    const ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // Checks that the no-argument probe reads the address just set and sees the owned name, so the
    // keychain calls below go to a service that answers no call.
    ASSERT_TRUE(SecretServiceKeychainStore::isOnSessionBus());

    QStringList console;
    // The sink in place before is kept and put back at the end, so later tests log as before.
    const ConsoleSink previous = setConsoleSink([&](const QString &line) { console.append(line); });
    AGKeychain::setStore(chooseKeychainStore());
    const QString name = QStringLiteral("TavrinSecurity");
    const QString kind = QStringLiteral("TavrinServerPassword");
    EXPECT_FALSE(AGKeychain::addKeychainItemWithItemKindForUsernameWithPassword(name, kind, "ann", "secret"));
    // On failure the existence check gives 0 and the password lookup the text "error" rather than
    // an empty string.
    EXPECT_EQ(AGKeychain::checkForExistanceOfKeychainItemWithItemKindForUsername(name, kind, "ann"), 0);
    EXPECT_EQ(AGKeychain::getPasswordFromKeychainItemWithItemKindForUsername(name, kind, "ann"), "error");
    EXPECT_FALSE(AGKeychain::findPassword(name, kind, "ann"));
    EXPECT_FALSE(
        AGKeychain::modifyKeychainItemWithItemKindForUsernameWithNewPassword(name, kind, "ann", "x"));
    EXPECT_FALSE(AGKeychain::deleteKeychainItemWithItemKindForUsername(name, kind, "ann"));
    AGKeychain::resetStore();
    // Drops libsecret's cached service and with it the process's connection to
    // this private bus, which is about to go away.
    secret_service_disconnect();
    setConsoleSink(previous);
    QDBusConnection::disconnectFromBus(QStringLiteral("broken-secret-service"));

    const QString log = console.join(QLatin1Char('\n'));
    // Each failing operation must log its own message naming the Secret Service; one searching
    // message covers the lookups.
    for (const char *line :
        { "Error creating new item: Secret Service", "Error searching keychain: Secret Service",
            "Error modifying item: Secret Service", "Error deleting item: Secret Service" })
        EXPECT_THAT(log.toStdString(), ::testing::HasSubstr(line));
}

} // namespace
} // namespace tavrin
