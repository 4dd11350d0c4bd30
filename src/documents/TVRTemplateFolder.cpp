// Template folders in "Templates", their support files, and the display copy
// in the temporary folder.

#include "documents/RtfdPackage.h"
#include "documents/StoredNames.h"
#include "documents/TVRTemplate.h"
#include "documents/TVRTemplateList.h"
#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace tavrin {

namespace {

// File names inside a template folder, and the two keys of each entry in a support-file archive.
const QString kAttributes = QStringLiteral("Attributes");
const QString kData = QStringLiteral("data");
const QString kFileName = QStringLiteral("fileName");
// Support files are images and style sheets; a larger file is not one.
constexpr qint64 MaxSupportFileBytes = qint64(64) << 20;

// Every writer returns this when folderPath() is null, after logging the same message it returns.
Error refusedIdentifier(const QString &identifier)
{
    const QString message = QStringLiteral("template identifier \"%1\" cannot name a folder").arg(identifier);
    consoleLine(message);
    return makeError(message);
}

// The temporary folder is shared by every user of the machine, so the display
// copies live in a folder of this user's own that no one else can swap.
Expected<QString> privateTempFolder()
{
    const QString path = TVRTemplateList::tempSavePath();
    // Created with owner-only permissions. If the folder already exists, mkdir fails quietly and
    // only the checks below decide whether it may be used.
    QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(path);
    // Rejects a link, a non-folder, or a folder owned by another user id sitting under the same
    // per-user name.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != uint(::getuid()))
        return makeError(QStringLiteral("the temporary folder %1 is not this user's own").arg(path));
    return path;
}

} // namespace

// The identifier must pass isBaseFileName both alone and with the extension added. A null result
// is the signal that every writer and both URL builders check.
QString TVRTemplate::folderPath() const
{
    if (!StoredNames::isBaseFileName(_uniqueIdentifier)
        || !StoredNames::isBaseFileName(_uniqueIdentifier + QLatin1Char('.') + pathExtension()))
        return QString();
    return TVRTemplateList::savePath() + QLatin1Char('/') + _uniqueIdentifier + QLatin1Char('.')
        + pathExtension();
}

// Runs the same check as folderPath(), so the stored and temporary locations accept exactly the
// same identifiers.
QString TVRTemplate::tempFolderPath() const
{
    if (folderPath().isNull())
        return QString();
    return TVRTemplateList::tempSavePath() + QLatin1Char('/') + _uniqueIdentifier + QLatin1Char('.')
        + pathExtension();
}

// Support files go into the folder before the attributes are written, because dictionary() embeds
// whatever plain files the folder holds at that moment. writeFileDataToPath creates the folder
// when there is an archive.
Expected<void> TVRTemplate::writeToDisk()
{
    const QString folder = folderPath();
    if (folder.isNull())
        return refusedIdentifier(_uniqueIdentifier);
    QDir().mkpath(TVRTemplateList::savePath());
    if (!_supportingFilesData.isEmpty())
        (void)writeSupportingFilesToDisk();
    updateURLRequest();
    return writeToDiskAtPath(folder);
}

Expected<void> TVRTemplate::writeToDiskAtPath(const QString &path) const
{
    const QString attributesPath = path + QLatin1Char('/') + kAttributes;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(path)) {
        consoleLine(QStringLiteral("Couldn't write template to path %1").arg(attributesPath));
        return makeError(QStringLiteral("cannot create the folder %1").arg(path));
    }
    // A failed Attributes write becomes the result, but the source file is still attempted.
    auto result = plist::writeFile(attributesPath, dictionary());
    if (!result)
        consoleLine(QStringLiteral("Couldn't write template to path %1").arg(attributesPath));
    if (_templateFormat == RichTextFormat && !_RTFData.isEmpty()) {
        const auto written = RtfdPackage::write(_RTFData, path + QLatin1String("/RichText.rtfd"));
        if (!written) {
            consoleLine(QStringLiteral("Couldn't write template data %1 to disk").arg(_uniqueIdentifier));
            // The result is replaced only while it still holds success, so the first failure is
            // what the caller sees.
            if (result)
                result = written;
        }
    } else if (_templateFormat == HTMLFormat && !_HTMLString.isNull()) {
        const auto written = writeFileAtomically(path + QLatin1String("/index.html"), _HTMLString.toUtf8());
        if (!written && result)
            result = written;
    }
    return result;
}

Expected<void> TVRTemplate::writeSupportingFilesToDisk() const
{
    const QString folder = folderPath();
    if (folder.isNull())
        return refusedIdentifier(_uniqueIdentifier);
    // Writes the in-memory archive into the stored folder; empty data writes nothing and succeeds.
    return writeFileDataToPath(_supportingFilesData, folder);
}

Expected<void> TVRTemplate::writeToDeleteDirectory() const
{
    const QString folder = folderPath();
    if (folder.isNull())
        return refusedIdentifier(_uniqueIdentifier);
    // Qt's removeRecursively also returns true when the folder does not exist, so deleting a
    // template that was never written succeeds.
    if (!QDir(folder).removeRecursively()) {
        consoleLine(QStringLiteral("couldn't delete template at path %1").arg(folder));
        return makeError(QStringLiteral("cannot remove the folder %1").arg(folder));
    }
    return {};
}

Expected<void> TVRTemplate::writeLocalFilesToDisk()
{
    // Ownership of the private folder is checked before anything is written into it. The returned
    // path itself is not used, since tempFolderPath() builds the same location from
    // tempSavePath().
    const auto temp = privateTempFolder();
    if (!temp) {
        consoleLine(temp.errorMessage());
        return temp.error();
    }
    const QString folder = tempFolderPath();
    if (folder.isNull())
        return refusedIdentifier(_uniqueIdentifier);
    // Copying the HTML source in makes updateURLRequest point at temp.html afterwards. An RTF
    // template whose HTML string is null writes no temp.html and keeps pointing at index.html.
    if (_tempHTMLString.isNull())
        _tempHTMLString = _HTMLString;
    auto result = writeFileDataToPath(_supportingFilesData, folder);
    if (!_tempHTMLString.isNull()) {
        // Needed because writeFileDataToPath creates the folder only when there is a support-file
        // archive.
        QDir().mkpath(folder);
        const auto written
            = writeFileAtomically(folder + QLatin1String("/temp.html"), _tempHTMLString.toUtf8());
        if (!written && result)
            result = written;
    }
    updateURLRequest();
    return result;
}

Expected<void> TVRTemplate::writeTempIndexFileLocallyUpdateURLRequest(bool updateRequest)
{
    const QString folder = tempFolderPath();
    if (folder.isNull())
        return refusedIdentifier(_uniqueIdentifier);
    // Writes whatever the temporary string holds; a null string gives an empty file. No folder is
    // created here.
    auto result = writeFileAtomically(folder + QLatin1String("/temp.html"), _tempHTMLString.toUtf8());
    if (updateRequest)
        updateURLRequest();
    return result;
}

// Example: identifier "A1" with a temporary string gives a file URL to
// <temp>/Tavrin-templates-<uid>/A1.tvrtemplate/temp.html. Without the string it points to
// index.html there, and a refused identifier clears the URL.
void TVRTemplate::updateURLRequest()
{
    const QString folder = tempFolderPath();
    if (folder.isNull()) {
        _URLRequest = QUrl();
        return;
    }
    const QString file
        = _tempHTMLString.isNull() ? QStringLiteral("/index.html") : QStringLiteral("/temp.html");
    _URLRequest = QUrl::fromLocalFile(folder + file);
}

// Support files

QByteArray TVRTemplate::archivedSupportFiles() const
{
    // RTF templates carry no support files, so they get empty bytes rather than an archive.
    if (_templateFormat == RichTextFormat)
        return QByteArray();
    const QString folder = folderPath();
    // A refused identifier passes an empty path, which yields an archive of an empty list.
    return archivedSupportFilesFromPath(folder.isNull() ? QString() : folder);
}

// Only regular files are taken: a link in the folder must not carry a file
// from elsewhere on the machine to every connected client.
QByteArray TVRTemplate::archivedSupportFilesFromPath(const QString &folder)
{
    QVariantList files;
    if (!folder.isEmpty()) {
        // Hidden files are included; links and sub-folders are not. Sorting by name keeps the
        // archive order the same from run to run.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.fileName() == kAttributes)
                continue;
            // Files that cannot be read within the 64 MiB cap are skipped without an error.
            auto bytes = readWholeFile(entry.filePath(), MaxSupportFileBytes);
            if (!bytes)
                continue;
            files.append(QVariantMap { { kData, bytes.value() }, { kFileName, entry.fileName() } });
        }
    }
    // Always an archive, even of an empty list, never empty bytes.
    return KeyedArchiver::archivedDataWithRootValue(files);
}

Expected<void> TVRTemplate::writeFileDataToPath(const QByteArray &archive, const QString &folder)
{
    // No data means no folder is created and success is returned.
    if (archive.isEmpty())
        return {};
    const auto files = KeyedUnarchiver::unarchiveValue(archive);
    // The archive's root must be a list; anything else fails before the folder is made.
    if (!files || files->typeId() != QMetaType::QVariantList) {
        consoleLine(QStringLiteral("couldn't write supporting file for HTML template"));
        return makeError(QStringLiteral("the support files of a template cannot be read"));
    }
    if (!QDir().mkpath(folder))
        return makeError(QStringLiteral("cannot create the folder %1").arg(folder));
    // Starts as success; every element is still tried after a failure, and only the first failure
    // is kept.
    Expected<void> result;
    for (const QVariant &element : files->toList()) {
        // An element that is not a map reads as an empty map, whose empty name is then refused.
        const QVariantMap file = element.toMap();
        const QString fileName = file.value(kFileName).toString();
        const QVariant data = file.value(kData);
        // Starts as a refusal and is replaced only when the name, the reserved-name check and the
        // data type all pass.
        Expected<void> written = makeError(QStringLiteral("support file \"%1\" refused").arg(fileName));
        // Names come from another machine: each must stay inside the folder.
        if (StoredNames::isBaseFileName(fileName) && fileName != kAttributes
            && data.typeId() == QMetaType::QByteArray)
            written = writeFileAtomically(folder + QLatin1Char('/') + fileName, data.toByteArray());
        if (!written) {
            consoleLine(QStringLiteral("couldn't write supporting file for HTML template"));
            if (result)
                result = written;
        }
    }
    return result;
}

} // namespace tavrin
