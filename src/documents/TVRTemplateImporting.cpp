// Taking a template from a template folder: the bundle's defaults and folders
// the user opens. The user's own details and logo are filled in by the import
// that the templates window runs.

#include "documents/RtfdPackage.h"
#include "documents/TVRTemplate.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#ifndef TAVRIN_SOURCE_RESOURCES_DIR
// When the build gives no resources folder, the root is empty and the bundle path becomes
// "/templates", unless the environment variable is set.
#define TAVRIN_SOURCE_RESOURCES_DIR ""
#endif

namespace tavrin {

namespace {

constexpr qint64 MaxSourceBytes = qint64(64) << 20;

// An unreadable file, or a root that is not a dictionary, gives an empty map, which callers treat
// as a folder with no attributes.
QVariantMap folderAttributes(const QString &folder)
{
    const auto attributes = plist::readFile(folder + QLatin1String("/Attributes"));
    if (!attributes || attributes->typeId() != QMetaType::QVariantMap)
        return {};
    return attributes->toMap();
}

// Every failure, whether unreadable bytes or invalid UTF-8, gives an empty but non-null string.
// The HTML source is therefore always non-null afterwards, and dictionary() stores it.
QString utf8TextOrEmpty(const QString &path)
{
    auto bytes = readWholeFile(path, MaxSourceBytes);
    if (!bytes)
        return QLatin1String("");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes.value());
    return decoder.hasError() || text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

QString TVRTemplate::bundleTemplatesPath()
{
    // An empty value counts as unset.
    const QString configured = qEnvironmentVariable("TAVRIN_RESOURCES_DIR");
    const QString root = configured.isEmpty() ? QStringLiteral(TAVRIN_SOURCE_RESOURCES_DIR) : configured;
    return root + QLatin1String("/templates");
}

QString TVRTemplate::defaultTemplatePath() const
{
    QString folder;
    switch (_templateType) {
    case InvoiceTemplate:
        folder = QStringLiteral("Default_Invoice_Templates");
        break;
    case ReportTemplate:
        folder = QStringLiteral("Default_Report_Templates");
        break;
    case StatementTemplate:
        folder = QStringLiteral("Default_Statement_Templates");
        break;
    default:
        return QString();
    }
    // Every type uses the same two file names inside its own folder; for example, an HTML report
    // template reads Default_Report_Templates/HTML_Invoice.tvrtemplate.
    const QString file = _templateFormat == HTMLFormat ? QStringLiteral("HTML_Invoice.tvrtemplate")
                                                       : QStringLiteral("Basic.tvrtemplate");
    return bundleTemplatesPath() + QLatin1Char('/') + folder + QLatin1Char('/') + file;
}

void TVRTemplate::loadDefaultTemplate()
{
    const QString path = defaultTemplatePath();
    // A type without defaults leaves the template unchanged.
    if (!path.isNull())
        setValuesFromTemplateAtPath(path);
}

bool TVRTemplate::templateAtPathIsPartOfDefaults(const QString &folder)
{
    // A missing Attributes file, or a missing key, counts as part of the defaults.
    return !folderAttributes(folder).value(QStringLiteral("hideFromDefaultSet")).toBool();
}

void TVRTemplate::setValuesFromTemplateAtPath(const QString &folder)
{
    QVariantMap attributes = folderAttributes(folder);
    // Removed so the receiver keeps its own identifier and therefore its own folder.
    attributes.remove(QStringLiteral("uniqueIdentifier"));
    attributes.remove(QStringLiteral("hideFromDefaultSet"));
    applyDictionary(attributes);

    // The format is tested after the attributes are applied, so the folder's own templateFormat
    // decides which source file is read.
    if (_templateFormat == HTMLFormat) {
        _supportingFilesData = archivedSupportFilesFromPath(folder);
        _HTMLString = utf8TextOrEmpty(folder + QLatin1String("/index.html"));
        // Paginated templates place their own header and footer blocks, so
        // the page itself gets no margins.
        if (templateVersion() > 3) {
            // Starts from the stored page setup, or from the shared one when none decodes, and
            // zeroes only the margins.
            PrintInfo info = printInfo().value_or(PrintInfo::shared());
            info.leftMargin = info.rightMargin = info.topMargin = info.bottomMargin = 0.0;
            _printInfoData = info.archivedData();
        }
    } else {
        // A missing or unreadable package leaves an empty document rather than the previous data.
        _RTFData = RtfdPackage::read(folder + QLatin1String("/RichText.rtfd"))
                       .value_or(RtfdPackage::emptyDocumentData());
    }
}

} // namespace tavrin
