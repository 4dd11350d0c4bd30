/*
 * Implements a reminder as an archived invoice with no amount, balance, due date or status of its
 * own. It adds one stored field: the identifier of the activity it is attached to. That field is
 * added to a key table chained to ArchivedInvoice's table, and it is written to and read back from
 * the dictionary next to the inherited keys. resetToNew() clears it after the inherited reset. The
 * other overrides return fixed answers and texts for a reminder, and archivedNetworkVersion()
 * copies into a blank reminder from makeEmpty().
 */
#include "documents/InvoiceReminder.h"

#include "documents/ActivityFormatting.h"
#include "foundation/XNSDate.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

using namespace ActivityFormatting;

namespace {

const KeyedClassRegistrar registrar(
    QStringLiteral("InvoiceReminder"), [] { return std::make_shared<InvoiceReminder>(); });

// Dictionary key for the attached identifier; the same string names it in the key table.
const QString kAttachedActivityID = QStringLiteral("attachedActivityID");

} // namespace

InvoiceReminder::InvoiceReminder() = default;

InvoiceReminder::~InvoiceReminder() = default;

QString InvoiceReminder::className() const
{
    return QStringLiteral("InvoiceReminder");
}

const KeyTable *InvoiceReminder::keyTable() const
{
    return &staticKeyTable();
}

const KeyTable &InvoiceReminder::staticKeyTable()
{
    using R = InvoiceReminder;
    // Built once, with ArchivedInvoice's table passed as its parent.
    static const KeyTable table = KeyTable::make<R>(
        {
            { "attachedActivityID", &R::attachedActivityID, &R::setAttachedActivityID },
        },
        &ArchivedInvoice::staticKeyTable());
    return table;
}

ArchivedInvoicePtr InvoiceReminder::makeEmpty() const
{
    return std::make_shared<InvoiceReminder>();
}

void InvoiceReminder::resetToNew()
{
    ArchivedInvoice::resetToNew();
    // Runs after the inherited reset, so a reset reminder is attached to nothing.
    _attachedActivityID = QString();
}

QString InvoiceReminder::activityType() const
{
    return QStringLiteral("activityTypeInvoiceReminder");
}

bool InvoiceReminder::isReminder() const
{
    return true;
}

bool InvoiceReminder::isEstimate() const
{
    return false;
}

bool InvoiceReminder::canEditStatus() const
{
    return false;
}

bool InvoiceReminder::canEditTaxes() const
{
    return false;
}

std::optional<Decimal> InvoiceReminder::amount() const
{
    return std::nullopt;
}

std::optional<Decimal> InvoiceReminder::balance() const
{
    return std::nullopt;
}

QDateTime InvoiceReminder::dueDate() const
{
    return QDateTime();
}

QString InvoiceReminder::statusName() const
{
    return QString();
}

QString InvoiceReminder::invoiceNumber() const
{
    const QString stored = storedInvoiceNumber();
    // An empty stored number becomes a null string, which number() tests for.
    return stored.isEmpty() ? QString() : stored;
}

std::optional<qint64> InvoiceReminder::number() const
{
    // For example, a stored number of "" gives a null invoiceNumber() and so no number, while "12"
    // goes on to the inherited number().
    if (invoiceNumber().isNull())
        return std::nullopt;
    return ArchivedInvoice::number();
}

QString InvoiceReminder::typeName() const
{
    return localized("Reminder");
}

QString InvoiceReminder::headerText() const
{
    return localized("Reminder");
}

QString InvoiceReminder::imageName() const
{
    return QStringLiteral("Reminder_Simple.png");
}

int InvoiceReminder::imageSize() const
{
    return 18;
}

QString InvoiceReminder::deleteMessageTitle() const
{
    return localized("Delete Reminder");
}

QString InvoiceReminder::deleteMessage() const
{
    return localized(
        "Are you sure you want to delete the selected reminder?  This action can not be undone.");
}

void InvoiceReminder::refreshAttributedInfo()
{
    refreshAttributedBalance();
    // The title sits on its own line, then the creation date in the short localized format.
    setAttributedInfo({
        { QStringLiteral("%1\n").arg(typeName()), ActivityTextStyle::MainTitle },
        { localized("Created on %1").arg(XNSDate::localizedShortFormatString(date())),
            ActivityTextStyle::SubTitle },
    });
}

// A reminder shows no date-and-balance text.
void InvoiceReminder::refreshAttributedBalance()
{
    setAttributedBalanceText({});
}

QVariantMap InvoiceReminder::dictionary() const
{
    QVariantMap stored = ArchivedInvoice::dictionary();
    // A null identifier writes no key at all; an empty but non-null one is still written.
    if (!_attachedActivityID.isNull())
        stored.insert(kAttachedActivityID, _attachedActivityID);
    return stored;
}

InvoiceReminder &InvoiceReminder::loadWithDictionary(const QVariantMap &dictionary)
{
    ArchivedInvoice::loadWithDictionary(dictionary);
    // The key is taken only when storedString() yields a value; otherwise the identifier keeps
    // what it held before loading.
    if (const auto attached = storedString(dictionary.value(kAttachedActivityID)))
        _attachedActivityID = *attached;
    return *this;
}

ArchivedInvoicePtr InvoiceReminder::archivedNetworkVersion() const
{
    ArchivedInvoicePtr copy = makeEmpty();
    fillLightCopy(*copy, false);
    return copy;
}

} // namespace tavrin
