#include "platform/LocalTimeZone.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The workloads write data folders, settings and names: all of it goes to a
// temporary HOME and XDG folders, never to the user's own.
bool isolateHomeAndXdg(const QTemporaryDir &root)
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
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-no-system-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-no-session-bus");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    if (!isolateHomeAndXdg(root))
        return 2;
    QCoreApplication app(argc, argv);
    // As the programs do, so the figures are the ones a user gets.
    tavrin::LocalTimeZone::pin();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
