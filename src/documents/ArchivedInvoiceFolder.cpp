// The folders of archived records and the class-wide registry of live ones.

#include "documents/ArchivedInvoice.h"
#include "documents/ArchivedStatement.h"
#include "documents/DocumentsContext.h"
#include "documents/InvoiceReminder.h"
#include "documents/RtfdPackage.h"
#include "documents/StoredNames.h"
#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

namespace {

// Appended to the identifier to name a record's folder under savePath(); a folder without it is
// read as older data.
const QString kExtension = QStringLiteral(".invoice");
// The property list of stored values inside a record folder, written from dictionary() and read
// back by loadArchivedInvoiceWithId.
const QString kAttributes = QStringLiteral("/Attributes");

// Creates the folder with any missing parents, and an existing folder counts as success, so
// callers may call this before every write.
Expected<void> makeFolder(const QString &path)
{
    if (QDir().mkpath(path))
        return {};
    return makeError(QStringLiteral("cannot create the folder %1").arg(path));
}

// Logs the refusal and also answers it as an error, so writers can return it while loading can
// drop it.
Error refusedIdentifier(const QString &identifier)
{
    const QString message
        = QStringLiteral("server: invoice identifier \"%1\" is not a record name").arg(identifier);
    consoleLine(message);
    return makeError(message);
}

} // namespace

QString ArchivedInvoice::savePath()
{
    return dataFolderPath() + QLatin1String("/Invoices");
}

QString ArchivedInvoice::deletedPath()
{
    return savePath() + QLatin1String("/Deleted");
}

// Answers a null QString, not an empty one, for an identifier StoredNames does not take as
// UUID-shaped, and callers test isNull(). Otherwise the path is parent, a slash, the identifier
// and ".invoice".
QString ArchivedInvoice::folderPathForIdentifier(const QString &identifier, const QString &parent)
{
    if (!StoredNames::isUuidShaped(identifier))
        return QString();
    return parent + QLatin1Char('/') + identifier + kExtension;
}

Expected<void> ArchivedInvoice::writeToDisk() const
{
    // The identifier is checked before any folder is created, so a refused record leaves nothing
    // on disk.
    const QString path = folderPathForIdentifier(_uniqueIdentifier, savePath());
    if (path.isNull())
        return refusedIdentifier(_uniqueIdentifier);
    if (auto made = makeFolder(savePath()); !made)
        return made;
    return writeToDiskAtPath(path);
}

// Every file is attempted even when an earlier one fails; the first failure
// is answered.
Expected<void> ArchivedInvoice::writeToDiskAtPath(const QString &path) const
{
    if (auto made = makeFolder(path); !made) {
        consoleLine(QStringLiteral("Couldn't write invoice with cliend ID %1 to path %2")
                        .arg(_clientIdentifier, path + kAttributes));
        return made;
    }
    // The result starts as success, and keepFirstError replaces it only while it still holds
    // success, so a later failure never hides the first one.
    Expected<void> result;
    const auto keepFirstError = [&result](const Expected<void> &written) {
        if (!written && result)
            result = written.error();
    };

    const auto attributes = plist::writeFile(path + kAttributes, dictionary());
    if (!attributes)
        consoleLine(QStringLiteral("Couldn't write invoice with cliend ID %1 to path %2")
                        .arg(_clientIdentifier, path + kAttributes));
    keepFirstError(attributes);

    const auto richText = RtfdPackage::write(_invoiceData, path + QLatin1String("/RichText.rtfd"));
    if (!richText)
        consoleLine(QStringLiteral("Couldn't write invoice data %1 to disk").arg(_clientIdentifier));
    keepFirstError(richText);

    // A null string skips the XML file, but an empty non-null one is still written as an empty
    // file.
    if (!_XMLString.isNull()) {
        const auto xml = writeFileAtomically(path + QLatin1String("/Invoice.xml"), _XMLString.toUtf8());
        if (!xml)
            consoleLine(QStringLiteral("Couldn't write invoice XML: %1").arg(xml.errorMessage()));
        keepFirstError(xml);
    }
    // The PDF is written only when there are bytes, while the attributes and rich text are written
    // every time.
    if (!_persistentPDFData.isEmpty()) {
        const auto pdf = writeFileAtomically(path + QLatin1String("/PDF.pdf"), _persistentPDFData);
        if (!pdf)
            consoleLine(QStringLiteral("Couldn't write invoice PDF: %1").arg(pdf.errorMessage()));
        keepFirstError(pdf);
    }
    return result;
}

// The live folder is removed only once the copy in "Deleted" is written, so a
// failed copy never loses the record.
Expected<void> ArchivedInvoice::writeToDeleteDirectory() const
{
    const QString deleted = folderPathForIdentifier(_uniqueIdentifier, deletedPath());
    if (deleted.isNull())
        return refusedIdentifier(_uniqueIdentifier);
    if (auto made = makeFolder(deletedPath()); !made)
        return made;
    if (auto written = writeToDiskAtPath(deleted); !written) {
        consoleLine(
            QStringLiteral("deleted an invoice, couldn't write it to %1; the original is kept").arg(deleted));
        return written;
    }
    // A record read from an older folder without the extension leaves that one.
    const QString live = folderPathForIdentifier(_uniqueIdentifier, savePath());
    const QString legacy = savePath() + QLatin1Char('/') + _uniqueIdentifier;
    // removeRecursively also answers true when the folder is already gone, so a record kept only
    // in the legacy folder still counts as removed once that folder goes.
    bool removed = QDir(live).removeRecursively();
    // The legacy folder is removed only when it is a real directory and not a symbolic link;
    // either removal failing makes the whole call fail.
    if (QFileInfo(legacy).isDir() && !QFileInfo(legacy).isSymLink())
        removed = QDir(legacy).removeRecursively() && removed;
    if (!removed) {
        consoleLine(QStringLiteral("deleted an invoice, couldn't remove original file"));
        return makeError(QStringLiteral("cannot remove the folder %1").arg(live));
    }
    return {};
}

// Registry

void ArchivedInvoice::addArchivedInvoice(const ArchivedInvoicePtr &record)
{
    // Keyed by uniqueIdentifier, so a second record with the same identifier replaces the first; a
    // null record is ignored.
    if (record)
        DocumentsContext::current().archivedInvoices.insert(record->uniqueIdentifier(), record);
}

void ArchivedInvoice::removeArchivedInvoice(const ArchivedInvoicePtr &record)
{
    if (!record)
        return;
    (void)record->writeToDeleteDirectory();
    // The entry leaves the registry even when the copy to "Deleted" failed, because that result is
    // dropped above.
    DocumentsContext::current().archivedInvoices.remove(record->uniqueIdentifier());
}

ArchivedInvoicePtr ArchivedInvoice::archivedInvoiceForId(const QString &identifier)
{
    // A registered record wins over the stored one, and a record loaded from disk here is not
    // added to the registry.
    if (ArchivedInvoicePtr registered = DocumentsContext::current().archivedInvoices.value(identifier))
        return registered;
    return loadArchivedInvoiceWithId(identifier);
}

void ArchivedInvoice::removeAllInvoices()
{
    // The records are moved into a local first, so they are released when the function returns,
    // after the registry already stands empty.
    auto invoices = std::move(DocumentsContext::current().archivedInvoices);
    DocumentsContext::current().archivedInvoices.clear();
}

// Loading

ArchivedInvoicePtr ArchivedInvoice::loadArchivedInvoiceWithId(const QString &identifier)
{
    // An empty identifier answers null without logging, unlike a refused one.
    if (identifier.isEmpty())
        return nullptr;
    QString path = folderPathForIdentifier(identifier, savePath());
    if (path.isNull()) {
        (void)refusedIdentifier(identifier);
        return nullptr;
    }
    // Folders of older data carry no extension.
    if (!QFileInfo::exists(path))
        path = savePath() + QLatin1Char('/') + identifier;

    const auto stored = plist::readFile(path + kAttributes);
    // A missing file, an unreadable one, or one whose top level is not a dictionary all answer
    // null after logging.
    if (!stored || stored->typeId() != QMetaType::QVariantMap) {
        consoleLine(QStringLiteral("server: dictionary in invoice file %1 appears to be bad or missing")
                        .arg(identifier));
        return nullptr;
    }
    return recordWithDictionary(stored->toMap());
}

ArchivedInvoicePtr ArchivedInvoice::recordWithDictionary(const QVariantMap &dictionary)
{
    // Only these two exact names choose a reminder or a statement; a missing or unknown type falls
    // through to a plain ArchivedInvoice.
    const QString type = dictionary.value(QStringLiteral("activityType")).toString();
    ArchivedInvoicePtr record;
    if (type == QLatin1String("activityTypeInvoiceReminder"))
        record = std::make_shared<InvoiceReminder>();
    else if (type == QLatin1String("activityTypeStatement"))
        record = std::make_shared<ArchivedStatement>();
    else
        record = std::make_shared<ArchivedInvoice>();
    // loadWithDictionary is virtual, so a kind that overrides it loads with its own version.
    record->loadWithDictionary(dictionary);
    return record;
}

} // namespace tavrin
