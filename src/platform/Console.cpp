#include "platform/Console.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <utility>

namespace tavrin {

namespace {

std::mutex &sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

ConsoleSink &installedSink()
{
    static ConsoleSink sink;
    return sink;
}

void writeToStandardError(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes += '\n';
    // One write per line, so lines from several threads never interleave.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void consoleLine(const QString &line)
{
    ConsoleSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = installedSink();
    }
    // Called outside the lock: a sink may itself write console lines.
    if (sink)
        sink(line);
    else
        writeToStandardError(line);
}

ConsoleSink setConsoleSink(ConsoleSink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(installedSink(), std::move(sink));
}

} // namespace tavrin
