// Writes a property list over and over, for the test that kills it mid-write.
//   atomic_writer_child <path> <first generation> <payload bytes>
// Before each write it prints "writing <n>", after each commit "committed <n>".
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const qint64 first = std::atoll(argv[2]);
    const qsizetype payloadBytes = qsizetype(std::atoll(argv[3]));
    for (qint64 generation = first;; ++generation) {
        // Alternating fill, so a file mixing two writes shows in its bytes.
        const char fill = generation % 2 ? 'N' : 'O';
        const QVariantMap value {
            { QStringLiteral("generation"), generation },
            { QStringLiteral("payload"), QByteArray(payloadBytes, fill) },
            { QStringLiteral("written"), QDateTime::currentDateTimeUtc() },
        };
        const auto bytes = tavrin::plist::serialize(value, tavrin::plist::Format::Xml);
        if (!bytes)
            return 3;
        std::printf("writing %lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
        if (!tavrin::writeFileAtomically(path, *bytes))
            return 4;
        std::printf("committed %lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}
