#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

namespace {

Error writeError(const QString &path, const QString &reason)
{
    return makeError(QStringLiteral("Could not write \"%1\": %2").arg(path, reason));
}

Error readError(const QString &path, const QString &reason)
{
    return makeError(QStringLiteral("Could not read \"%1\": %2").arg(path, reason));
}

// The rename that replaced the file lives in the folder's entry, which is only
// durable once the folder itself is flushed.
Expected<void> syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return makeError(QString::fromLocal8Bit(std::strerror(errno)));
    const int result = ::fsync(fd);
    const int syncErrno = errno;
    ::close(fd);
    if (result != 0)
        return makeError(QString::fromLocal8Bit(std::strerror(syncErrno)));
    return {};
}

} // namespace

Expected<void> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (info.isDir())
        return writeError(path, QStringLiteral("a folder stands at that path"));
    if (!QDir().mkpath(folder))
        return writeError(path, QStringLiteral("the folder \"%1\" cannot be created").arg(folder));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return writeError(path, file.errorString());
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return writeError(path,
            QStringLiteral("only %1 of %2 bytes were written (%3)")
                .arg(written)
                .arg(bytes.size())
                .arg(reason));
    }
    if (!file.commit())
        return writeError(path, file.errorString());
    // A link at `path` is followed, and the rename happens in the folder of
    // the file it points to: that is the folder whose entry must be durable.
    const QString renamedIn = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    if (Expected<void> synced = syncFolder(renamedIn.isEmpty() ? folder : renamedIn); !synced)
        return writeError(path,
            QStringLiteral("the file was replaced but its folder could not be flushed to disk (%1)")
                .arg(synced.errorMessage()));
    return {};
}

Expected<QByteArray> readWholeFile(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.exists())
        return readError(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        return readError(path, QStringLiteral("it is a folder"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readError(path, file.errorString());
    const auto tooLarge = [&] {
        return readError(path, QStringLiteral("the file is larger than the %1 bytes allowed").arg(maxBytes));
    };
    if (file.size() > maxBytes)
        return tooLarge();

    // Read in steps rather than trusting size(): a file may grow while it is
    // read, and pipes or devices report no size at all.
    constexpr qint64 Step = qint64(1) << 20;
    QByteArray data;
    data.reserve(qsizetype(file.size()));
    for (;;) {
        const qint64 wanted = std::min(Step, maxBytes + 1 - data.size());
        const QByteArray chunk = file.read(wanted);
        if (file.error() != QFileDevice::NoError)
            return readError(path, file.errorString());
        if (chunk.isEmpty())
            break;
        data.append(chunk);
        if (data.size() > maxBytes)
            return tooLarge();
    }
    return data;
}

} // namespace tavrin
