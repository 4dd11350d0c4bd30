#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tavrin::test {

// Points HOME and the XDG folders into `root`, so a test or benchmark process
// never touches the user's data, and processes can run side by side. The
// machine's D-Bus buses are out of reach too: nothing is published on the real
// network or stored in the user's keyring. A private system bus set up by the
// test command (TAVRIN_TEST_AVAHI=1) is kept. Header-only, so the benchmark
// program can use it without the test libraries.
inline bool isolateEnvironment(const QTemporaryDir &root)
{
    if (!root.isValid())
        return false;
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        { "HOME", "home" },
        { "XDG_CONFIG_HOME", "config" },
        { "XDG_DATA_HOME", "data" },
        { "XDG_CACHE_HOME", "cache" },
        { "XDG_RUNTIME_DIR", "runtime" },
    };
    for (const auto &f : folders) {
        const QString path = root.path() + QLatin1Char('/') + QLatin1String(f.folder);
        if (!QDir().mkpath(path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(f.variable, QFile::encodeName(path));
    }
    if (qEnvironmentVariable("TAVRIN_TEST_AVAHI") != QLatin1String("1"))
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-no-system-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS",
        "unix:path=" + QFile::encodeName(root.path()) + "/runtime/no-session-bus");
    return true;
}

} // namespace tavrin::test
