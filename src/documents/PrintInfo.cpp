/*
 * Converts a page setup to and from a flat dictionary and a keyed archive of that dictionary, and
 * keeps the process-wide default. Writing stores every field plus a marker key. Reading starts
 * from the struct's defaults and overwrites a field only when its value is a number, or a bool for
 * the two flags, so bad or missing entries fall back field by field. fromArchivedData() checks
 * more first: the data must be non-empty, the root must be a map, and the marker must be set.
 */
#include "documents/PrintInfo.h"

#include "platform/KeyedArchiver.h"

#include <QLocale>

namespace tavrin {

namespace {

const QString kPaperWidth = QStringLiteral("paperWidth");
const QString kPaperHeight = QStringLiteral("paperHeight");
const QString kOrientation = QStringLiteral("orientation");
const QString kHorizontalPagination = QStringLiteral("horizontalPagination");
const QString kVerticalPagination = QStringLiteral("verticalPagination");
const QString kHorizontallyCentered = QStringLiteral("horizontallyCentered");
const QString kVerticallyCentered = QStringLiteral("verticallyCentered");
const QString kLeftMargin = QStringLiteral("leftMargin");
const QString kRightMargin = QStringLiteral("rightMargin");
const QString kTopMargin = QStringLiteral("topMargin");
const QString kBottomMargin = QStringLiteral("bottomMargin");
// Marks the dictionary as a page setup, so other archived maps are refused.
const QString kKind = QStringLiteral("printInfo");

// Accepts only numeric variant types; strings such as "612" are not converted and leave the
// default.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

void takeDouble(const QVariantMap &dictionary, const QString &key, double &out)
{
    const QVariant value = dictionary.value(key);
    // NaN and infinities are rejected, so a damaged width or margin keeps its default.
    if (isNumber(value) && qIsFinite(value.toDouble()))
        out = value.toDouble();
}

void takeInt(const QVariantMap &dictionary, const QString &key, int &out)
{
    const QVariant value = dictionary.value(key);
    if (isNumber(value))
        out = value.toInt();
}

void takeBool(const QVariantMap &dictionary, const QString &key, bool &out)
{
    const QVariant value = dictionary.value(key);
    // Numbers count as flags too: 0 is false and any other value is true.
    if (value.typeId() == QMetaType::Bool || isNumber(value))
        out = value.toBool();
}

} // namespace

QVariantMap PrintInfo::dictionary() const
{
    // Enums are written as 64-bit integers; the marker is written as true so that
    // fromArchivedData() accepts the result.
    return {
        { kKind, true },
        { kPaperWidth, paperWidth },
        { kPaperHeight, paperHeight },
        { kOrientation, qint64(orientation) },
        { kHorizontalPagination, qint64(horizontalPagination) },
        { kVerticalPagination, qint64(verticalPagination) },
        { kHorizontallyCentered, horizontallyCentered },
        { kVerticallyCentered, verticallyCentered },
        { kLeftMargin, leftMargin },
        { kRightMargin, rightMargin },
        { kTopMargin, topMargin },
        { kBottomMargin, bottomMargin },
    };
}

PrintInfo PrintInfo::fromDictionary(const QVariantMap &dictionary)
{
    PrintInfo info;
    takeDouble(dictionary, kPaperWidth, info.paperWidth);
    takeDouble(dictionary, kPaperHeight, info.paperHeight);
    takeInt(dictionary, kOrientation, info.orientation);
    takeInt(dictionary, kHorizontalPagination, info.horizontalPagination);
    takeInt(dictionary, kVerticalPagination, info.verticalPagination);
    takeBool(dictionary, kHorizontallyCentered, info.horizontallyCentered);
    takeBool(dictionary, kVerticallyCentered, info.verticallyCentered);
    takeDouble(dictionary, kLeftMargin, info.leftMargin);
    takeDouble(dictionary, kRightMargin, info.rightMargin);
    takeDouble(dictionary, kTopMargin, info.topMargin);
    takeDouble(dictionary, kBottomMargin, info.bottomMargin);
    return info;
}

QByteArray PrintInfo::archivedData() const
{
    return KeyedArchiver::archivedDataWithRootValue(dictionary());
}

std::optional<PrintInfo> PrintInfo::fromArchivedData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    const auto value = KeyedUnarchiver::unarchiveValue(data);
    // An unreadable archive and a root value of another type both give null.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap dictionary = value->toMap();
    // A missing marker reads as false, so a map from some other archive is refused.
    if (!dictionary.value(kKind).toBool())
        return std::nullopt;
    return fromDictionary(dictionary);
}

PrintInfo &PrintInfo::shared()
{
    // Initialised once, on the first call, from the locale current at that moment; later locale
    // changes do not move it.
    static PrintInfo info = [] {
        PrintInfo made;
        if (QLocale().measurementSystem() != QLocale::ImperialUSSystem) {
            // A4 in points, replacing the Letter default of 612 by 792.
            made.paperWidth = 595.0;
            made.paperHeight = 842.0;
        }
        return made;
    }();
    return info;
}

} // namespace tavrin
