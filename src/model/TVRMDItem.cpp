/*
 * One property list is kept per item, named after the item's identifier, in a "Metadata/Tavrin"
 * folder under the user's cache directory. Nil values are dropped before writing. Identifiers that
 * could name a path outside that folder are refused both when writing and when deleting, and a
 * failed write logs the whole info dictionary.
 */
#include "model/TVRMDItem.h"

#include "platform/Console.h"
#include "platform/PropertyList.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin {

namespace {

// The identifier names the item's file; anything that could reach outside the
// item folder is no identifier.
bool isUsableIdentifier(const QString &identifier)
{
    // "abc" passes. "", ".", "..", "a/b" and any text containing a NUL character are refused.
    return !identifier.isEmpty() && identifier != QLatin1String(".") && identifier != QLatin1String("..")
        && !identifier.contains(QLatin1Char('/')) && !identifier.contains(QChar(0));
}

// Nil as the model's values know it: nothing, a null text, an invalid date.
bool isNil(const QVariant &value)
{
    // A null string is nil, but an empty "" is kept. An invalid date is nil. For other types,
    // QVariant's own null test decides.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return true;
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return value.isNull();
    }
}

QVariantMap withoutNilValues(const QVariantMap &info)
{
    QVariantMap kept;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) {
        if (!isNil(it.value()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

QString describe(const QVariantMap &info)
{
    QString text;
    // QDebug prints into text, so the info reads the same as in debug output, without added spaces
    // or quotes.
    QDebug(&text).nospace().noquote() << info;
    return text;
}

Expected<void> reportWriteFailure(const QVariantMap &info, const QString &reason)
{
    consoleLine(QStringLiteral("coudn't write TVRMDItem with info=%1 to disk").arg(describe(info)));
    return makeError(reason);
}

} // namespace

QString TVRMDItem::pathExtension()
{
    return QStringLiteral("tavrinmditem");
}

QString TVRMDItem::rootSavePath()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // Only an absolute XDG_CACHE_HOME is used, as the XDG spec asks. Otherwise the path is
    // ~/.cache.
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    // The trailing slash lets savePath append "Tavrin" directly.
    return QDir::cleanPath(cache) + QStringLiteral("/Metadata/");
}

QString TVRMDItem::savePath()
{
    const QString path = rootSavePath() + QStringLiteral("Tavrin");
    // The whole chain is made: a fresh cache folder has no "Metadata" yet.
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString TVRMDItem::itemPathForId(const QString &identifier)
{
    // Example: identifier "abc" gives <cache>/Metadata/Tavrin/abc.tavrinmditem.
    return savePath() + QLatin1Char('/') + identifier + QLatin1Char('.') + pathExtension();
}

Expected<void> TVRMDItem::writeToDiskWithInfo(const QVariantMap &info)
{
    const QString identifier = info.value(QStringLiteral("uniqueIdentifier")).toString();
    // A missing "uniqueIdentifier" reads as empty and is refused here.
    if (!isUsableIdentifier(identifier))
        return reportWriteFailure(info, QStringLiteral("unusable item identifier \"%1\"").arg(identifier));
    const QString path = itemPathForId(identifier);
    const Expected<void> written = plist::writeFile(path, withoutNilValues(info));
    if (!written)
        return reportWriteFailure(info, written.errorMessage());
    return {};
}

bool TVRMDItem::deleteItemFromDiskWithId(const QString &identifier)
{
    if (!isUsableIdentifier(identifier))
        return false;
    const QString path = itemPathForId(identifier);
    // exists() follows links, so a dangling link reads as absent. The isSymLink check still lets
    // that link be removed. An item that is already gone counts as deleted.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    return QFile::remove(path);
}

} // namespace tavrin
