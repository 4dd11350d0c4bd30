#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cstdlib>

namespace {

// Each test process gets its own HOME and XDG folders, so tests never touch the
// user's data and can run in parallel.
void isolateHomeAndXdg(const QTemporaryDir &root)
{
    const QString base = root.path();
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &f : folders) {
        const QString path = base + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(f.variable, path.toLocal8Bit());
    }
}

// Tests never reach the machine's buses: a test that publishes a service or
// stores a password must not do it on the real network or in the user's
// keyring. The test command exports a private system bus (with its own Avahi
// daemon on loopback) and says so with TAVRIN_TEST_AVAHI=1; tests that need a
// session bus start their own.
void isolateBuses(const QString &runtimeDir)
{
    if (qEnvironmentVariable("TAVRIN_TEST_AVAHI") != QLatin1String("1"))
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-no-system-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtimeDir + "/no-session-bus").toLocal8Bit());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    isolateHomeAndXdg(root);
    isolateBuses(root.path() + QStringLiteral("/runtime"));

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
