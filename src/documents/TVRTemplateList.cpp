/*
 * Keeps the ordered list of templates stored as ".tvrtemplate" folders under the data folder's
 * "Templates". Each DocumentsContext gets one shared list, created and loaded on first use.
 * Loading reads each folder's Attributes map through initWithDictionary, then takes the identifier
 * from the folder name and the sources from the folder's files. Insertion and removal keep
 * positions within the list's bounds. Installing defaults builds, appends and writes one invoice
 * and one report template.
 */
#include "documents/TVRTemplateList.h"

#include "documents/DocumentsContext.h"
#include "documents/RtfdPackage.h"
#include "foundation/ObjectUtils.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

namespace tavrin {

namespace {

constexpr qint64 MaxIndexBytes = qint64(64) << 20;

// The text of a file when it is readable UTF-8, else nothing.
std::optional<QString> utf8TextOfFile(const QString &path)
{
    // An unreadable file or invalid UTF-8 gives nothing, and the caller keeps the HTML the
    // attributes stored. An empty file gives "" rather than null.
    auto bytes = readWholeFile(path, MaxIndexBytes);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes.value());
    if (decoder.hasError())
        return std::nullopt;
    return text.isNull() ? QString(QLatin1String("")) : text;
}

TVRTemplatePtr templateFromFolder(const QFileInfo &folder)
{
    const auto attributes = plist::readFile(folder.filePath() + QLatin1String("/Attributes"));
    const QVariantMap stored
        = attributes && attributes->typeId() == QMetaType::QVariantMap ? attributes->toMap() : QVariantMap();
    TVRTemplatePtr loaded = TVRTemplate::initWithDictionary(stored);
    // completeBaseName drops only the last suffix: "a.b.tvrtemplate" becomes "a.b". The folder
    // name wins over the stored identifier, so folderPath() leads back to this same folder.
    const QString folderName = folder.completeBaseName();
    if (loaded->uniqueIdentifier() != folderName)
        loaded->setUniqueIdentifier(folderName);
    if (const auto html = utf8TextOfFile(folder.filePath() + QLatin1String("/index.html")))
        loaded->setHTMLString(*html);
    // Set for every format; a missing package gives an empty document.
    loaded->setRTFData(RtfdPackage::read(folder.filePath() + QLatin1String("/RichText.rtfd"))
                           .value_or(RtfdPackage::emptyDocumentData()));
    // Recomputed because the identifier may have changed after initWithDictionary built the first
    // URL.
    loaded->updateURLRequest();
    return loaded;
}

} // namespace

TVRTemplateList::TVRTemplateList() = default;

TVRTemplateList &TVRTemplateList::sharedTemplateList()
{
    DocumentsContext &context = DocumentsContext::current();
    // Created and loaded lazily, once per context.
    if (!context.sharedTemplateList) {
        context.sharedTemplateList = std::make_shared<TVRTemplateList>();
        context.sharedTemplateList->loadTemplates();
    }
    return *context.sharedTemplateList;
}

QString TVRTemplateList::savePath()
{
    return dataFolderPath() + QLatin1String("/Templates");
}

QString TVRTemplateList::tempSavePath()
{
    // The user id in the name keeps each user of the machine in a separate folder.
    return QDir::tempPath() + QStringLiteral("/Tavrin-templates-%1").arg(::getuid());
}

void TVRTemplateList::insertObjectInTemplatesAtIndex(const TVRTemplatePtr &newTemplate, qsizetype index)
{
    if (!newTemplate)
        return;
    const qsizetype count = qsizetype(_templates.size());
    // A negative index or one past the end appends instead; for example, with 3 templates, index 7
    // inserts at 3.
    const qsizetype at = (index < 0 || index > count) ? count : index;
    _templates.insert(_templates.begin() + at, newTemplate);
}

bool TVRTemplateList::removeObjectFromTemplatesAtIndex(qsizetype index)
{
    // An out-of-range index leaves the list unchanged and reports false.
    if (index < 0 || index >= qsizetype(_templates.size()))
        return false;
    _templates.erase(_templates.begin() + index);
    return true;
}

qsizetype TVRTemplateList::indexOfTemplateWithIdentifier(const QString &identifier) const
{
    return ANObjectUtils::indexOfObjectWithIdentifier(_templates, identifier);
}

void TVRTemplateList::loadTemplates()
{
    _templates.clear();
    const QFileInfoList entries
        = QDir(savePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != TVRTemplate::pathExtension())
            continue;
        TVRTemplatePtr loaded = templateFromFolder(entry);
        // An unset index becomes the position in the list at load time; for example, the third
        // folder loaded gets 2.
        if (loaded->index() == -1)
            loaded->setIndex(qint64(_templates.size()));
        _templates.push_back(std::move(loaded));
    }
}

void TVRTemplateList::reloadTemplatesFromDisk()
{
    _templates.clear();
    loadTemplates();
}

void TVRTemplateList::installDefaultTemplates()
{
    // Only invoice and report defaults are installed. The format stays rich text, so each reads
    // its type's Basic.tvrtemplate.
    for (const int type : { int(TVRTemplate::InvoiceTemplate), int(TVRTemplate::ReportTemplate) }) {
        auto installed = std::make_shared<TVRTemplate>();
        installed->setTemplateType(type);
        installed->loadDefaultTemplate();
        // Appended at the end and written under the fresh identifier from the constructor, since
        // loadDefaultTemplate does not take the bundle's identifier.
        insertObjectInTemplatesAtIndex(installed, qsizetype(_templates.size()));
        (void)installed->writeToDisk();
    }
}

} // namespace tavrin
