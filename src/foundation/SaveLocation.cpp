/*
 * Compares paths by the device and inode that stat reports. Ancestry is tested by comparing a path
 * against each parent of another, found by trimming the string rather than by asking the
 * filesystem.
 */
#include "foundation/SaveLocation.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace tavrin::SaveLocation {

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

// On failure, error gets the path and the system's reason; on success it is cleared, so a later
// successful call wipes an earlier message.
std::optional<FileIdentity> identityOf(const QString &path, QString *error)
{
    struct stat info { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (error) {
            const char *why = path.isEmpty() ? "empty path" : std::strerror(errno);
            *error = QStringLiteral("cannot read the attributes of \"%1\": %2")
                         .arg(path, QString::fromLocal8Bit(why));
        }
        return std::nullopt;
    }
    if (error)
        error->clear();
    return FileIdentity { info.st_dev, info.st_ino };
}

// For example, /a/b/ gives /a, /a gives /, and a name with no slash gives the empty string, which
// ends the walk.
QString withoutLastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    QString parent = trimmed.left(slash);
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

bool isWalkEnd(const QString &path)
{
    return path.isEmpty() || path == QLatin1String("/");
}

} // namespace

bool qrnfIsPathEquivalentToPathError(const QString &path, const QString &other, QString *error)
{
    // other is read first, so when it fails, path is never read and error names other.
    const std::optional<FileIdentity> otherIdentity = identityOf(other, error);
    if (!otherIdentity)
        return false;
    const std::optional<FileIdentity> pathIdentity = identityOf(path, error);
    return pathIdentity && pathIdentity->device == otherIdentity->device
        && pathIdentity->inode == otherIdentity->inode;
}

bool qrnfIsPathAnsestorOfPathError(const QString &path, const QString &other, QString *error)
{
    // For example, other /home/u/docs/f tests itself, then /home/u/docs, /home/u and /home. A
    // candidate that cannot be read simply fails to match, and error ends up describing the last
    // comparison.
    for (QString candidate = other; !isWalkEnd(candidate); candidate = withoutLastComponent(candidate)) {
        if (qrnfIsPathEquivalentToPathError(path, candidate, error))
            return true;
    }
    return false;
}

} // namespace tavrin::SaveLocation
