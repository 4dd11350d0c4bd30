/*
 * Keeps generic passwords as a JSON object whose "items" array lists every item, and carries out
 * the keychain operations on that one file. Reads go straight through readItems, which parses and
 * checks the whole file on each call. Every change goes through update: it makes the folder, takes
 * a sibling ".lock" file, reads, lets the caller's lambda edit the list, and writes only when the
 * lambda answers true. A write creates a new file next to the old one and renames it over. A
 * missing file reads as an empty list, while a file that fails to parse stops a change before
 * anything is written.
 */
#include "foundation/FileKeychainStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// Upper bound on the file's size: 16 shifted left by 20 is 16,777,216 bytes, and a larger file is
// refused rather than read.
constexpr qint64 LargestFile = qint64(16) << 20;
// How long update waits, in milliseconds, for another process to release the lock file before it
// gives up.
constexpr int LockWaitMs = 5000;

// Describes errno from the last failed system call, so it must be called before anything else can
// change errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Items match only when all three key fields are equal, case-sensitively; the password plays no
// part.
bool matches(const KeychainItemKey &a, const KeychainItemKey &b)
{
    return a.name == b.name && a.kind == b.kind && a.user == b.user;
}

// Writes all of `bytes` to `fd`, going on after short writes and interruptions.
bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // Asks to write only the bytes after `done`, so a short write is continued from where it
        // stopped.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it fails just like a negative result.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Flushes the directory entry so that the rename in writeItems is itself on disk. A folder that
// cannot be opened or synced is silently ignored.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileKeychainStore::FileKeychainStore(QString path)
    : m_path(std::move(path))
{ }

// The path is returned even when its folder does not exist yet; ensureFolder makes the folder on
// the first change.
QString FileKeychainStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/QRN Software/Keychain/passwords.json");
}

QString FileKeychainStore::storeDescription() const
{
    return QStringLiteral("password file ") + m_path;
}

// A missing file is an empty list, not an error, so the first addItem starts a new file.
Expected<QList<FileKeychainStore::Item>> FileKeychainStore::readItems() const
{
    QFile file(m_path);
    if (!file.exists())
        return QList<Item>();
    if (!file.open(QIODevice::ReadOnly))
        return makeError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()));
    if (file.size() > LargestFile)
        return makeError(QStringLiteral("cannot read %1: larger than %2 bytes").arg(m_path).arg(LargestFile));
    // Reading at most LargestFile + 1 bytes bounds memory even if the file grew after the size
    // check.
    const QByteArray bytes = file.read(LargestFile + 1);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QString damaged = QStringLiteral("cannot read %1: not a password file (%2)");
    if (parseError.error != QJsonParseError::NoError)
        return makeError(damaged.arg(m_path, parseError.errorString()));
    // The top level must be an object whose "items" value is an array; any other shape is reported
    // as damaged.
    if (!document.isObject() || !document.object().value(QStringLiteral("items")).isArray())
        return makeError(damaged.arg(m_path, QStringLiteral("no item list")));

    QList<Item> items;
    const QJsonArray list = document.object().value(QStringLiteral("items")).toArray();
    // One malformed entry, including one that is not an object at all, rejects the whole file
    // instead of being skipped. Because of this, update never rewrites a file it could not fully
    // read.
    for (const QJsonValue &entry : list) {
        const QJsonObject object = entry.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue kind = object.value(QStringLiteral("kind"));
        const QJsonValue user = object.value(QStringLiteral("user"));
        const QJsonValue password = object.value(QStringLiteral("password"));
        if (!name.isString() || !kind.isString() || !user.isString() || !password.isString())
            return makeError(damaged.arg(m_path, QStringLiteral("an item lacks a field")));
        // File order is kept, and addItem appends, so the list runs oldest first, as "first" and
        // "last" require.
        items.append(Item { { name.toString(), kind.toString(), user.toString() }, password.toString() });
    }
    return items;
}

// Only a folder this call creates is restricted to the owner; an existing folder keeps its
// permissions. mkpath may create several levels, but chmod touches only the last one.
Expected<void> FileKeychainStore::ensureFolder() const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (QFileInfo::exists(folder))
        return {};
    if (!QDir().mkpath(folder))
        return makeError(QStringLiteral("cannot make the folder %1").arg(folder));
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0)
        return makeError(QStringLiteral("cannot restrict the folder %1: %2").arg(folder, systemError()));
    return {};
}

// The temporary file comes from mkstemp, so the passwords are never readable
// by anyone but the owner, not even for a moment before a chmod.
Expected<void> FileKeychainStore::writeItems(const QList<Item> &items) const
{
    QJsonArray list;
    for (const Item &item : items) {
        list.append(QJsonObject { { QStringLiteral("name"), item.key.name },
            { QStringLiteral("kind"), item.key.kind }, { QStringLiteral("user"), item.key.user },
            { QStringLiteral("password"), item.password } });
    }
    const QByteArray bytes = QJsonDocument(QJsonObject { { QStringLiteral("items"), list } }).toJson();

    // mkostemp replaces the six X's in place, so `temporary` then holds the real name. The file
    // sits in the target's folder, so rename stays on one file system and replaces the target in
    // one step.
    QByteArray temporary = QFile::encodeName(m_path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return makeError(QStringLiteral("cannot write %1: %2").arg(m_path, systemError()));
    // The data is flushed to disk before the rename, so the name never points at contents that are
    // not yet written.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is captured before close can change it; this message is used only when the write or
    // the fsync failed.
    const QString writeError = systemError();
    ::close(fd);
    // On any failure the temporary file is unlinked and the old file is left as it was.
    if (!written || ::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const QString error = written ? systemError() : writeError;
        ::unlink(temporary.constData());
        return makeError(QStringLiteral("cannot write %1: %2").arg(m_path, error));
    }
    syncFolder(QFileInfo(m_path).absolutePath());
    return {};
}

Expected<bool> FileKeychainStore::update(const std::function<bool(QList<Item> &)> &change)
{
    // The folder must exist before the lock, because the lock file is created inside it.
    if (Expected<void> folder = ensureFolder(); !folder)
        return folder.error();
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // The lock is held through the whole read-modify-write and released when `lock` goes out of
    // scope.
    if (!lock.tryLock(LockWaitMs))
        return makeError(QStringLiteral("cannot lock %1").arg(m_path));

    Expected<QList<Item>> items = readItems();
    if (!items)
        return items.error();
    // The lambda edits the list in place. When it answers false, nothing is written and the result
    // is false, not an error.
    if (!change(items.value()))
        return false;
    if (Expected<void> written = writeItems(items.value()); !written)
        return written.error();
    return true;
}

// Reads without taking the lock: writers replace the file by rename, so a reader sees either the
// old file or the new one, whole.
Expected<int> FileKeychainStore::countItems(const KeychainItemKey &key)
{
    Expected<QList<Item>> items = readItems();
    if (!items)
        return items.error();
    return int(std::count_if(
        items->cbegin(), items->cend(), [&](const Item &item) { return matches(item.key, key); }));
}

// The oldest match wins because readItems keeps file order.
Expected<std::optional<QString>> FileKeychainStore::firstPassword(const KeychainItemKey &key)
{
    Expected<QList<Item>> items = readItems();
    if (!items)
        return items.error();
    for (const Item &item : items.value()) {
        if (matches(item.key, key))
            return std::optional<QString>(item.password);
    }
    return std::optional<QString>();
}

// Never refuses, because several items may share a key and the new one goes last. update's answer
// is always true here, so only its error is passed on.
Expected<void> FileKeychainStore::addItem(const KeychainItemKey &key, const QString &password)
{
    Expected<bool> added = update([&](QList<Item> &items) {
        items.append(Item { key, password });
        return true;
    });
    if (!added)
        return added.error();
    return {};
}

// Changes only the oldest match's password; later items with the same key keep theirs.
Expected<bool> FileKeychainStore::modifyFirstItem(const KeychainItemKey &key, const QString &password)
{
    return update([&](QList<Item> &items) {
        for (Item &item : items) {
            if (matches(item.key, key)) {
                item.password = password;
                return true;
            }
        }
        return false;
    });
}

Expected<bool> FileKeychainStore::deleteLastItem(const KeychainItemKey &key)
{
    return update([&](QList<Item> &items) {
        // Scans from the end so that the newest match is the one removed.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            if (matches(items.at(i).key, key)) {
                items.removeAt(i);
                return true;
            }
        }
        return false;
    });
}

} // namespace tavrin
