/*
 * Describes a fill-in template and turns it into and back from its stored forms. The registrar and
 * the key table connect names to code: archives naming the class get a fresh template, and
 * dictionary keys reach the getters and setters. dictionary() builds the stored map.
 * initWithDictionary and initWithCoder both read such a map back through applyDictionary and then
 * recompute the display URL. The type names, the version and the list title are worked out from
 * the fields at each call. The predicates pick templates by type.
 */
#include "documents/TVRTemplate.h"

#include "documents/ActivityFormatting.h"
#include "foundation/ObjectUtils.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

using ActivityFormatting::localized;

namespace {

// Lets archives that name this class be read back as a default-constructed template; the name is
// the same string className() returns.
const KeyedClassRegistrar registrar(
    QStringLiteral("TVRTemplate"), [] { return std::make_shared<TVRTemplate>(); });

// Shared by dictionary(), which fills it from the folder on disk, and dictionaryToSendToServer(),
// which replaces or drops it.
const QString kSupportingFilesData = QStringLiteral("supportingFilesData");

// A new template prints to fit the page width, uncentred, portrait, with
// one-inch margins; the shared page setup itself is left as it is.
QByteArray newTemplatePrintInfoData()
{
    PrintInfo info = PrintInfo::shared();
    info.horizontalPagination = PrintInfo::FitPagination;
    info.horizontallyCentered = false;
    info.verticallyCentered = false;
    info.orientation = PrintInfo::Portrait;
    info.leftMargin = info.rightMargin = info.topMargin = info.bottomMargin = 72.0;
    return info.archivedData();
}

} // namespace

// Each construction draws a new identifier, so two templates built here never share a folder;
// type, format and index (-1) take their defaults from the field initialisers.
TVRTemplate::TVRTemplate()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _name(localized("Default"))
    , _printInfoData(newTemplatePrintInfoData())
{ }

TVRTemplate::~TVRTemplate() = default;

QString TVRTemplate::className() const
{
    return QStringLiteral("TVRTemplate");
}

const KeyTable *TVRTemplate::keyTable() const
{
    return &staticKeyTable();
}

// Built once, on first use. Entries with only a getter ("typeName", "templateVersion") are
// read-only, so applyDictionary skips those keys. "templateTypeName" has a setter that discards
// its value, so the key is accepted but changes nothing.
const KeyTable &TVRTemplate::staticKeyTable()
{
    using T = TVRTemplate;
    static const KeyTable table = KeyTable::make<T>({
        { "templateType", &T::templateType, &T::setTemplateType },
        { "templateFormat", &T::templateFormat, &T::setTemplateFormat },
        { "uniqueIdentifier", &T::uniqueIdentifier, &T::setUniqueIdentifier },
        { "RTFData", &T::RTFData, &T::setRTFData },
        { "HTMLString", &T::HTMLString, &T::setHTMLString },
        { "name", &T::name, &T::setName },
        { "printInfoData", &T::printInfoData, &T::setPrintInfoData },
        { "supportingFilesData", &T::supportingFilesData, &T::setSupportingFilesData },
        { "tempHTMLString", &T::tempHTMLString, &T::setTempHTMLString },
        { "index", &T::index, &T::setIndex },
        { "thumbnailImageData", &T::thumbnailImageData, &T::setThumbnailImageData },
        { "cachedPDFData", &T::cachedPDFData, &T::setCachedPDFData },
        { "templateTypeName", &T::templateTypeName, &T::setTemplateTypeName },
        { "typeName", &T::typeName },
        { "templateVersion", &T::templateVersion },
    });
    return table;
}

// Keys that are no settable property of a template are left out quietly: the
// attributes of a bundle folder carry some of those.
void TVRTemplate::applyDictionary(const QVariantMap &dictionary)
{
    const KeyTable &table = staticKeyTable();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const KeyTable::Entry *entry = table.find(it.key());
        // Unknown keys and read-only keys are both skipped, so stored maps carrying derived values
        // load without error.
        if (entry && entry->setter)
            setValueForKey(it.value(), it.key());
    }
}

TVRTemplatePtr TVRTemplate::initWithDictionary(const QVariantMap &dictionary)
{
    auto made = std::make_shared<TVRTemplate>();
    made->applyDictionary(dictionary);
    // Runs after the dictionary is applied because the URL depends on the identifier and the
    // temporary HTML, which the dictionary may have set.
    made->updateURLRequest();
    return made;
}

std::optional<PrintInfo> TVRTemplate::printInfo() const
{
    // Decoded again at each call, so changing the returned value does not change the template
    // until its archivedData is stored back with setPrintInfoData.
    return PrintInfo::fromArchivedData(_printInfoData);
}

// Derived values

int TVRTemplate::templateVersion() const
{
    // Either marker alone is enough: HTML containing a block with class="tavrin_body" gives 4,
    // while a template whose HTML string is null gives 3.
    const bool paginated = ANObjectUtils::containsString(_HTMLString, QStringLiteral("class=\"tavrin_body\""))
        || ANObjectUtils::containsString(_HTMLString, QStringLiteral("class=\"tavrin_header\""));
    return paginated ? 4 : 3;
}

QString TVRTemplate::typeName() const
{
    // Any format value other than RichTextFormat, out-of-range ones included, reads as "HTML".
    return _templateFormat == RichTextFormat ? localized("RTF") : localized("HTML");
}

QString TVRTemplate::templateTypeName() const
{
    // Every type other than invoice or report, including values outside the enum, reads as
    // "Statement".
    switch (_templateType) {
    case InvoiceTemplate:
        return localized("Invoice");
    case ReportTemplate:
        return localized("Report");
    default:
        return localized("Statement");
    }
}

ActivityText TVRTemplate::attributedTitle() const
{
    // A null name becomes an empty title line, so the subtitle still starts on the second line.
    const QString title = _name.isNull() ? QString(QLatin1String("")) : _name;
    return {
        { title + QLatin1Char('\n'), ActivityTextStyle::TemplateTitle },
        { QStringLiteral("%1 - %2").arg(typeName(), templateTypeName()),
            ActivityTextStyle::TemplateSubtitle },
    };
}

QString TVRTemplate::deleteMessageTitle() const
{
    return localized("Delete Template");
}

QString TVRTemplate::deleteMessage() const
{
    // Report and statement templates both get the report wording.
    if (_templateType == InvoiceTemplate)
        return localized("Are you sure you want to delete the selected invoice templates?");
    return localized("Are you sure you want to delete the selected report templates?");
}

QString TVRTemplate::pathExtension()
{
    return QStringLiteral("tvrtemplate");
}

TemplatePredicate TVRTemplate::invoiceTemplatesPredicate()
{
    // The predicates compare the raw stored int, so a template with an out-of-range type matches
    // none of the three.
    return [](const TVRTemplate &t) { return t.templateType() == InvoiceTemplate; };
}

TemplatePredicate TVRTemplate::reportTemplatesPredicate()
{
    return [](const TVRTemplate &t) { return t.templateType() == ReportTemplate; };
}

TemplatePredicate TVRTemplate::statementTemplatesPredicate()
{
    return [](const TVRTemplate &t) { return t.templateType() == StatementTemplate; };
}

// Stored forms

QVariantMap TVRTemplate::dictionary() const
{
    // These four keys are always written; an index never set is stored as -1, which loadTemplates
    // later replaces with the list position.
    QVariantMap d {
        { QStringLiteral("templateType"), qint64(_templateType) },
        { QStringLiteral("templateFormat"), qint64(_templateFormat) },
        { QStringLiteral("uniqueIdentifier"), _uniqueIdentifier },
        { QStringLiteral("index"), _index },
    };
    // Each remaining key is written only when it holds a value; on load, a missing key leaves the
    // constructor's default in place.
    if (!_printInfoData.isEmpty())
        d.insert(QStringLiteral("printInfoData"), _printInfoData);
    if (!_name.isNull())
        d.insert(QStringLiteral("name"), _name);
    if (!_RTFData.isEmpty())
        d.insert(QStringLiteral("RTFData"), _RTFData);
    if (!_HTMLString.isNull())
        d.insert(QStringLiteral("HTMLString"), _HTMLString);
    // For HTML, the support files are read from the template's folder on disk at this moment, not
    // taken from _supportingFilesData. A template with no folder yet gets an archive of an empty
    // list.
    if (_templateFormat == HTMLFormat)
        d.insert(kSupportingFilesData, archivedSupportFiles());
    if (!_thumbnailImageData.isEmpty())
        d.insert(QStringLiteral("thumbnailImageData"), _thumbnailImageData);
    return d;
}

QVariantMap TVRTemplate::dictionaryToSendToServer() const
{
    // Starts from the stored form and puts the in-memory archive in place of the folder's files.
    // With no in-memory data the key is dropped, even for an HTML template.
    QVariantMap d = dictionary();
    if (_supportingFilesData.isEmpty())
        d.remove(kSupportingFilesData);
    else
        d.insert(kSupportingFilesData, _supportingFilesData);
    return d;
}

// Only identifier and position, enough to record a new order without sending the whole template.
QVariantMap TVRTemplate::indexDictionary() const
{
    return {
        { QStringLiteral("uniqueIdentifier"), _uniqueIdentifier },
        { QStringLiteral("index"), _index },
    };
}

void TVRTemplate::encodeWithCoder(KeyedArchiver &coder) const
{
    // The whole template travels as one map under a single key, the same map the Attributes file
    // holds.
    coder.encodeValue(dictionary(), QStringLiteral("dictionary"));
}

bool TVRTemplate::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariantMap stored = coder.decodeAs<QVariantMap>(QStringLiteral("dictionary"));
    // On a decode error nothing is applied and the template keeps its constructor values.
    if (coder.hasError())
        return false;
    applyDictionary(stored);
    // Same order as initWithDictionary: fields first, then the URL that depends on them.
    updateURLRequest();
    return true;
}

} // namespace tavrin
