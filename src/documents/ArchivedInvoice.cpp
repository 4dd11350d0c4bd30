/*
 * An archived invoice or estimate as one account activity. It keeps its stored fields, derives its
 * displayed values (status names, balances, overdue state, accounting-export texts), and tracks
 * the payment allocations applied to it. Stored state travels as a flat dictionary: dictionary()
 * writes it and loadWithDictionary() reads it back. Keyed archiving wraps that dictionary under a
 * single key. The key table exposes every field and derived value to key-value lookups; entries
 * with a setter can be written. Status 0 is open, 1 is paid and 2 is cancelled. Status follows the
 * allocations through updateStatus(), and marking job events billed goes through the current
 * BilledProjects.
 */
#include "documents/ArchivedInvoice.h"

#include "documents/ActivityFormatting.h"
#include "documents/BilledProjects.h"
#include "documents/DocumentsContext.h"
#include "documents/TVRPaymentAllocation.h"
#include "foundation/ObjectUtils.h"
#include "foundation/XNSDate.h"
#include "foundation/XNSDecimalNumber.h"
#include "model/JobEventGroup.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"

#include <cmath>

namespace tavrin {

using namespace ActivityFormatting;

namespace {

// Lets the keyed unarchiver build an ArchivedInvoice when it meets this class name.
const KeyedClassRegistrar registrar(
    QStringLiteral("ArchivedInvoice"), [] { return std::make_shared<ArchivedInvoice>(); });

const QString kActivityTypeInvoice = QStringLiteral("activityTypeInvoice");
const QString kActivityTypeEstimate = QStringLiteral("activityTypeEstimate");
const QString kActivityTypePayment = QStringLiteral("activityTypePayment");
const QString kActivityTypeStatement = QStringLiteral("activityTypeStatement");
const QString kActivityTypeReminder = QStringLiteral("activityTypeInvoiceReminder");

QVariantList toVariantList(const QStringList &strings)
{
    QVariantList list;
    list.reserve(strings.size());
    for (const QString &string : strings)
        list.append(string);
    return list;
}

// The stored issue date reads back through its text form, which keeps whole
// seconds only.
QDateTime issueDateFromStoredValue(const QVariant &value)
{
    QDateTime date = storedDate(value);
    if (date.isValid())
        date = date.addMSecs(-(date.time().msec()));
    return date;
}

} // namespace

ArchivedInvoice::ArchivedInvoice()
{
    resetToNew();
}

ArchivedInvoice::~ArchivedInvoice() = default;

void ArchivedInvoice::resetToNew()
{
    _invoiceData = {};
    _persistentPDFData = {};
    _webArchiveData = {};
    _printInfoData = {};
    // A new record is dated on today's calendar date taken from the clock, and gets a fresh unique
    // identifier.
    _date = XNSDate::calendarDate(Clock::current().now());
    _dueDate = {};
    _uniqueIdentifier = ANObjectUtils::generateUniqueId();
    _clientIdentifier = {};
    // Empty but not null, so dictionary() writes these numbers for a new record.
    _invoiceNumber = QLatin1String("");
    _projectNumber = QLatin1String("");
    _notes = {};
    _XMLString = {};
    _balance = Decimal::zero();
    _taxes1.reset();
    _taxes2.reset();
    _printAttributes.reset();
    _jobEventIDs = {};
    _projectIDs = {};
    _paymentAllocations.clear();
    _reminderIDs.reset();
    _invoiceAmount = 0.0;
    _paid = false;
    _isEstimate = false;
    _overdue = false;
    _status = 0;
    _cachedPDFData = {};
    _tempPDFFilePath = {};
}

ArchivedInvoicePtr ArchivedInvoice::initWithData(const QByteArray &invoiceData)
{
    auto record = std::make_shared<ArchivedInvoice>();
    record->setInvoiceData(invoiceData);
    return record;
}

ArchivedInvoicePtr ArchivedInvoice::makeEmpty() const
{
    return std::make_shared<ArchivedInvoice>();
}

QString ArchivedInvoice::className() const
{
    return QStringLiteral("ArchivedInvoice");
}

const KeyTable *ArchivedInvoice::keyTable() const
{
    return &staticKeyTable();
}

const KeyTable &ArchivedInvoice::staticKeyTable()
{
    using A = ArchivedInvoice;
    // Entries with only a getter are read-only derived values. Those with a lambda adapt a stored
    // QVariant before it reaches the field.
    static const KeyTable table = KeyTable::make<A>({
        { "invoiceData", &A::invoiceData, &A::setInvoiceData },
        { "persistentPDFData", &A::persistentPDFData, &A::setPersistentPDFData },
        { "webArchiveData", &A::webArchiveData, &A::setWebArchiveData },
        { "printInfoData", &A::printInfoData, &A::setPrintInfoData },
        { "date", &A::date, &A::setDate },
        { "dueDate", &A::dueDate, &A::setDueDate },
        { "uniqueIdentifier", &A::uniqueIdentifier, &A::setUniqueIdentifier },
        { "clientIdentifier", &A::clientIdentifier, &A::setClientIdentifier },
        { "clientSpec", &A::clientSpec, &A::setClientSpec },
        { "invoiceNumber", &A::invoiceNumber,
            [](A &record, const QVariant &value) { return record.setInvoiceNumberValue(value); } },
        { "number", &A::number,
            [](A &record, const QVariant &value) {
                // Rejects non-numeric values. A text that is not a number still passes, as
                // storedDouble reads it as 0, so the number becomes "0".
                if (!storedDouble(value))
                    return false;
                record.setNumber(qint64(*storedDouble(value)));
                return true;
            } },
        { "projectNumber", &A::projectNumber, &A::setProjectNumber },
        { "notes", &A::notes, &A::setNotes },
        { "XMLString", &A::XMLString, &A::setXMLString },
        { "balance", &A::balance,
            [](A &record, const QVariant &value) { return record.setBalanceValue(value); } },
        { "taxes1", &A::taxes1, &A::setTaxes1 },
        { "taxes2", &A::taxes2, &A::setTaxes2 },
        { "printAttributes", &A::printAttributes, &A::setPrintAttributes },
        { "jobEventIDs", &A::jobEventIDs, &A::setJobEventIDs },
        { "projectIDs", &A::projectIDs, &A::setProjectIDs },
        { "reminderIDs", &A::reminderIDs, &A::setReminderIDs },
        { "paymentAllocations", &A::paymentAllocations, &A::setPaymentAllocations },
        { "invoiceAmount", &A::invoiceAmount, &A::setInvoiceAmount },
        { "paid", &A::paid, &A::setPaid },
        { "isEstimate", &A::isEstimate, &A::setIsEstimate },
        { "overdue", &A::overdue,
            [](A &record, const QVariant &value) {
                // Writes the stored flag directly. overdue() itself is computed from the due date
                // and the clock.
                record._overdue = value.toBool();
                return true;
            } },
        { "status", &A::status, &A::setStatus },
        { "cachedPDFData", &A::cachedPDFData, &A::setCachedPDFData },
        { "activityType", &A::activityType, &A::setActivityType },
        { "isReminder", &A::isReminder, &A::setIsReminder },
        { "isStatement", &A::isStatement, &A::setIsStatement },
        { "canEditStatus", &A::canEditStatus, &A::setCanEditStatus },
        { "canEditTaxes", &A::canEditTaxes, &A::setCanEditTaxes },
        { "previewTabViewIdentifier", &A::previewTabViewIdentifier, &A::setPreviewTabViewIdentifier },
        { "typeName", &A::typeName },
        { "statusName", &A::statusName },
        { "amount", &A::amount },
        { "amountForBalance", &A::amountForBalance },
        { "displayBalance", &A::displayBalance },
        { "payments", &A::payments },
        { "unpaidBalance", &A::unpaidBalance },
        { "totalTaxes", &A::totalTaxes },
        { "isCancelled", &A::isCancelled },
        { "canEdit", &A::canEdit },
        { "daysOverdue", &A::daysOverdue },
        { "displayNumber", &A::displayNumber },
        { "displayDate", &A::displayDate },
        { "shortDateString", &A::shortDateString },
        { "allocateDisplayInfo", &A::allocateDisplayInfo },
        { "headerText", &A::headerText },
        { "isWebarchive", &A::isWebarchive },
        { "deleteMessageTitle", &A::deleteMessageTitle },
        { "deleteMessage", &A::deleteMessage },
        { "IIFTrnsType", &A::IIFTrnsType },
        { "IIFPaid", &A::IIFPaid },
        { "IIFAmount", &A::IIFAmount },
        { "IIFClientName", &A::IIFClientName },
        { "IIFDueDate", &A::IIFDueDate },
        { "IIFAccount", &A::IIFAccount },
        { "IIFDate", &A::IIFDate },
    });
    return table;
}

// Stored fields

PrintInfo ArchivedInvoice::printInfo() const
{
    // Falls back to the shared print info when no data is stored or it cannot be read.
    return PrintInfo::fromArchivedData(_printInfoData).value_or(PrintInfo::shared());
}

void ArchivedInvoice::setPrintInfo(const std::optional<PrintInfo> &printInfo)
{
    _printInfoData = printInfo ? printInfo->archivedData() : QByteArray();
}

QDateTime ArchivedInvoice::dueDate() const
{
    return _dueDate;
}

QString ArchivedInvoice::invoiceNumber() const
{
    return _invoiceNumber;
}

bool ArchivedInvoice::setInvoiceNumberValue(const QVariant &number)
{
    // An invalid value clears the number to a null string, which dictionary() then leaves out.
    if (!number.isValid()) {
        _invoiceNumber = QString();
        return true;
    }
    if (const auto text = storedString(number)) {
        _invoiceNumber = *text;
        return true;
    }
    if (const auto value = storedDouble(number)) {
        // A numeric value is truncated to its integer text: 1042.7 becomes "1042".
        _invoiceNumber = QString::number(qint64(*value));
        return true;
    }
    return false;
}

void ArchivedInvoice::setInvoiceAmount(double amount)
{
    // A NaN or infinite amount is stored as 0.0.
    _invoiceAmount = std::isfinite(amount) ? amount : 0.0;
}

bool ArchivedInvoice::isEstimate() const
{
    return _isEstimate;
}

// Derived values

QString ArchivedInvoice::activityType() const
{
    return isEstimate() ? kActivityTypeEstimate : kActivityTypeInvoice;
}

QString ArchivedInvoice::typeName() const
{
    return isEstimate() ? localized("Estimate") : localized("Invoice");
}

std::optional<Decimal> ArchivedInvoice::amount() const
{
    return XNSDecimalNumber::makeDecimalFromNumber(_invoiceAmount);
}

std::optional<Decimal> ArchivedInvoice::balance() const
{
    // Estimates and cancelled documents count as owing nothing.
    if (isEstimate() || isCancelled())
        return Decimal::zero();
    return _balance;
}

void ArchivedInvoice::setBalance(const Decimal &balance)
{
    // NaN is replaced by zero, so the stored balance is always a number.
    _balance = balance.isNaN() ? Decimal::zero() : balance;
}

bool ArchivedInvoice::setBalanceValue(const QVariant &balance)
{
    const Decimal value = XNSDecimalNumber::makeDecimalFromNumber(balance);
    if (value.isNaN())
        return false;
    setBalance(value);
    return true;
}

std::optional<Decimal> ArchivedInvoice::displayBalance() const
{
    // Unlike balance(), this gives no value at all for estimates and cancelled documents, so no
    // balance is shown for them.
    if (isEstimate() || isCancelled())
        return std::nullopt;
    return balance();
}

std::optional<Decimal> ArchivedInvoice::amountForBalance() const
{
    if (isEstimate() || isCancelled())
        return Decimal::zero();
    return amount();
}

// Sums the allocation amounts, skipping null allocations and those without an amount. Allocations
// hold negative amounts, so the sum is usually at or below zero.
Decimal ArchivedInvoice::payments() const
{
    Decimal sum;
    for (const PaymentAllocationPtr &allocation : _paymentAllocations) {
        if (allocation && allocation->amount())
            sum += *allocation->amount();
    }
    return sum;
}

Decimal ArchivedInvoice::unpaidBalance() const
{
    // A paid document has nothing unpaid, whatever its allocations add up to.
    if (status() == 1)
        return Decimal::zero();
    const Decimal total = amount().value_or(Decimal::zero());
    if (_paymentAllocations.empty())
        return total;
    // Adding is right because allocations are negative: an amount of 100 with allocations of -40
    // leaves 60.
    return total + payments();
}

std::optional<Decimal> ArchivedInvoice::totalTaxes() const
{
    // A missing tax counts as zero.
    return XNSDecimalNumber::makeDecimalFromNumber(_taxes1.value_or(0.0))
        + XNSDecimalNumber::makeDecimalFromNumber(_taxes2.value_or(0.0));
}

bool ArchivedInvoice::isCancelled() const
{
    return status() == 2;
}

bool ArchivedInvoice::canEditStatus() const
{
    return !isEstimate();
}

bool ArchivedInvoice::canEdit() const
{
    return true;
}

bool ArchivedInvoice::canEditTaxes() const
{
    return true;
}

bool ArchivedInvoice::isReminder() const
{
    return false;
}

bool ArchivedInvoice::isStatement() const
{
    return false;
}

// Overdue from the due moment, not the due day: a document due at 17:00 is
// not overdue at 16:59 the same day.
bool ArchivedInvoice::overdue() const
{
    if (isEstimate())
        return false;
    const QDateTime due = dueDate();
    if (!due.isValid())
        return false;
    // Equal to the due moment is not yet overdue.
    if (Clock::current().now() <= due)
        return false;
    // Only open documents become overdue; paid and cancelled ones never do.
    return status() == 0;
}

int ArchivedInvoice::daysOverdue() const
{
    const QDateTime due = dueDate();
    if (!due.isValid())
        return 0;
    // Counts from local midnight of the due day, not from the due moment. With a due day's
    // midnight 30 hours ago this gives 1. Before that midnight the count is zero or negative. It
    // does not look at status or estimate.
    const QDateTime midnight = QDateTime(due.toLocalTime().date(), QTime(0, 0));
    const double seconds = double(midnight.msecsTo(Clock::current().now())) / 1000.0;
    return int(std::trunc(seconds / 86400.0));
}

QString ArchivedInvoice::statusName() const
{
    if (isEstimate())
        return QString();
    // Overdue takes precedence over the stored status; status 2 and any unknown value read as
    // Canceled.
    if (overdue())
        return localized("Overdue");
    switch (status()) {
    case 1:
        return localized("Paid");
    case 0:
        return localized("Open");
    default:
        return localized("Canceled");
    }
}

std::optional<qint64> ArchivedInvoice::number() const
{
    // Only the leading digits count: "2024-17" gives 2024, and text without digits gives 0.
    return leadingIntValue(_invoiceNumber);
}

void ArchivedInvoice::setNumber(qint64 number)
{
    _invoiceNumber = QString::number(number);
}

QString ArchivedInvoice::displayNumber() const
{
    return QString::number(number().value_or(0));
}

QDateTime ArchivedInvoice::displayDate() const
{
    return dueDate();
}

QString ArchivedInvoice::shortDateString() const
{
    return XNSDate::localizedShortFormatString(_date);
}

QString ArchivedInvoice::allocateDisplayInfo() const
{
    // For example "Invoice 1042 1,234.50".
    return QStringLiteral("%1 %2 %3")
        .arg(typeName(), displayNumber(), currencyText(amount().value_or(Decimal::zero())));
}

QString ArchivedInvoice::headerText() const
{
    const QString money = currencyText(amount().value_or(Decimal::zero()));
    if (isEstimate())
        return QStringLiteral("%1 :: %2").arg(typeName(), money);
    return QStringLiteral("%1 :: %2 :: %3").arg(typeName(), statusName(), money);
}

ActivityTextColor ArchivedInvoice::textColor() const
{
    return overdue() ? ActivityTextColor::Red : ActivityTextColor::Black;
}

QString ArchivedInvoice::imageName() const
{
    if (overdue())
        return QStringLiteral("alert.png");
    if (isEstimate())
        return QStringLiteral("template_editor.png");
    return QStringLiteral("Invoice_simple.png");
}

int ArchivedInvoice::imageSize() const
{
    return 20;
}

QString ArchivedInvoice::previewTabViewIdentifier() const
{
    return QStringLiteral("PDFTabViewItem");
}

bool ArchivedInvoice::isWebarchive() const
{
    return !_webArchiveData.isEmpty();
}

QString ArchivedInvoice::deleteMessageTitle() const
{
    return localized("Delete Invoice");
}

QString ArchivedInvoice::deleteMessage() const
{
    return localized("Are you sure you want to delete the selected invoice?  This action can not be undone.");
}

QString ArchivedInvoice::IIFTrnsType() const
{
    return QStringLiteral("INVOICE");
}

QString ArchivedInvoice::IIFPaid() const
{
    return _paid ? QStringLiteral("Y") : QStringLiteral("N");
}

QString ArchivedInvoice::IIFAmount() const
{
    return currencyText(amount().value_or(Decimal::zero()));
}

QString ArchivedInvoice::IIFClientName() const
{
    return _clientSpec ? _clientSpec->valueForKey(QStringLiteral("clientName")).toString() : QString();
}

QString ArchivedInvoice::IIFDueDate() const
{
    return XNSDate::localizedShortFormatString(dueDate());
}

QString ArchivedInvoice::IIFAccount() const
{
    return localized("Accounts Receivable");
}

QString ArchivedInvoice::IIFDate() const
{
    return XNSDate::localizedShortFormatString(_date);
}

QVariantMap ArchivedInvoice::statementInfo() const
{
    static const char *const keys[]
        = { "typeName", "activityType", "overdue", "taxes1", "taxes2", "totalTaxes", "amount", "notes",
              "shortDateString", "balance", "date", "invoiceNumber", "statusName", "daysOverdue", "status" };
    QVariantMap info;
    for (const char *key : keys)
        info.insert(QLatin1String(key), valueForKey(QLatin1String(key)));
    return info;
}

QVariantMap ArchivedInvoice::recordInfo() const
{
    QVariantMap info {
        { QStringLiteral("uniqueIdentifier"), _uniqueIdentifier },
        { QStringLiteral("activityType"), activityType() },
        { QStringLiteral("invoiceNumber"), invoiceNumber().isNull() ? QLatin1String("") : invoiceNumber() },
    };
    if (!_clientIdentifier.isNull())
        info.insert(QStringLiteral("clientIdentifier"), _clientIdentifier);
    return info;
}

QVariantMap ArchivedInvoice::openStatusInfo() const
{
    QVariantMap info {
        { QStringLiteral("uniqueIdentifier"), _uniqueIdentifier },
        { QStringLiteral("invoiceAmount"), QVariant::fromValue(amount().value_or(Decimal::zero())) },
        { QStringLiteral("type"), QStringLiteral("Invoice") },
    };
    if (dueDate().isValid())
        info.insert(QStringLiteral("dueDate"), dueDate());
    return info;
}

// Allocations and status

void ArchivedInvoice::setPaymentAllocations(const PaymentAllocationList &allocations)
{
    _paymentAllocations = allocations;
}

void ArchivedInvoice::insertObjectInPaymentAllocationsAtIndex(
    const PaymentAllocationPtr &allocation, qsizetype index)
{
    if (!allocation)
        return;
    const qsizetype count = qsizetype(_paymentAllocations.size());
    // A negative or past-the-end index appends instead of failing.
    const qsizetype at = (index < 0 || index > count) ? count : index;
    _paymentAllocations.insert(_paymentAllocations.begin() + at, allocation);
    // The new allocation may settle the document, so status is recomputed.
    updateStatus();
}

bool ArchivedInvoice::removePaymentAllocationWithIdentifier(const QString &identifier)
{
    // Removal leaves the status as it was.
    const qsizetype index = ANObjectUtils::indexOfObjectWithIdentifier(_paymentAllocations, identifier);
    if (index < 0)
        return false;
    _paymentAllocations.erase(_paymentAllocations.begin() + index);
    return true;
}

// Allocations carry the negative of the money applied, so the remainder is
// amount + allocations. A remainder that rounds to zero settles the document;
// one past zero (more applied than owed) settles it too, which the rule this
// replaces missed: it compared the amount with the negative sum and left an
// overpaid document open.
void ArchivedInvoice::updateStatus()
{
    const Decimal sum = payments();
    const Decimal total = amount().value_or(Decimal::zero());
    // Rounding to currency first keeps sub-cent leftovers from holding a document open.
    const Decimal remainder = roundedToCurrency(total + sum);
    // Overpaid means the remainder has crossed zero: 100 with allocations of -120 leaves -20,
    // whose sign is opposite the amount's.
    const bool overpaid = !sum.isZero() && !total.isZero() && remainder.sign() == -total.sign();
    if (overpaid || (remainder.isZero() && !total.isZero())) {
        _status = 1;
        return;
    }
    // A partial payment marks the document open. A document already marked paid keeps that status
    // here, and with no allocations the status is not touched.
    if (!_paymentAllocations.empty() && _status != 1)
        _status = 0;
}

void ArchivedInvoice::setInvoicedJobEventsStatus(int status)
{
    markBilledJobEvents(status);
}

void ArchivedInvoice::setInvoicedJobEventsPaidStatus(bool paid)
{
    // Paid maps to 1 and unpaid to -1 in the job events' paid value.
    markBilledJobEvents(paid ? 1 : -1);
}

// Projects first: loading one registers its job events, which are then found
// by identifier; the projects are written once every event is marked.
void ArchivedInvoice::markBilledJobEvents(int paid)
{
    // Without a current BilledProjects, events already registered are still marked; nothing is
    // written.
    BilledProjects *projects = BilledProjects::current();
    QStringList loaded;
    if (projects) {
        for (const QString &identifier : std::as_const(_projectIDs)) {
            if (projects->loadProject(identifier))
                loaded.append(identifier);
        }
    }
    for (const QString &identifier : std::as_const(_jobEventIDs)) {
        if (const JobEventPtr event = JobEventGroup::jobEventForId(identifier))
            event->setJobEventPaid(paid);
    }
    if (projects) {
        // Only projects that loaded here are written back, once all events are marked.
        for (const QString &identifier : std::as_const(loaded))
            projects->writeProject(identifier);
    }
}

// Stored forms

QByteArray ArchivedInvoice::archivedAllocations() const
{
    QVariantList list;
    for (const PaymentAllocationPtr &allocation : _paymentAllocations)
        list.append(QVariant::fromValue(ObjectPtr(allocation)));
    // The allocations are stored as one keyed archive of a list of objects, kept as data inside
    // the dictionary.
    return KeyedArchiver::archivedDataWithRootValue(list);
}

void ArchivedInvoice::loadAllocationsFromArchive(const QByteArray &data)
{
    const auto value = KeyedUnarchiver::unarchiveValue(data);
    // An unreadable archive is logged and leaves the allocations as they were; it does not fail
    // the load.
    if (!value || value->typeId() != QMetaType::QVariantList) {
        consoleLine(
            QStringLiteral("server: payment allocations of invoice %1 cannot be read%2")
                .arg(_uniqueIdentifier, value ? QString() : QStringLiteral(": ") + value.errorMessage()));
        return;
    }
    for (const QVariant &element : value->toList()) {
        // Elements that are not TVRPaymentAllocation objects are skipped.
        auto allocation = std::dynamic_pointer_cast<TVRPaymentAllocation>(element.value<ObjectPtr>());
        // Appends, relying on resetToNew() in loadWithDictionary() having emptied the list.
        if (allocation)
            _paymentAllocations.push_back(std::move(allocation));
    }
}

QVariantMap ArchivedInvoice::dictionary() const
{
    QVariantMap d;
    if (!_invoiceData.isEmpty())
        d.insert(QStringLiteral("invoiceData"), _invoiceData);
    if (!_persistentPDFData.isEmpty())
        d.insert(QStringLiteral("persistentPDFData"), _persistentPDFData);
    if (!_webArchiveData.isEmpty())
        d.insert(QStringLiteral("webArchiveData"), _webArchiveData);
    if (_date.isValid())
        d.insert(QStringLiteral("date"), _date);
    // These keys are always written: identifier, amount, ID lists, balance, allocations, status,
    // estimate flag, overdue and activity type. The rest are left out when empty or null.
    d.insert(QStringLiteral("uniqueIdentifier"), _uniqueIdentifier);
    if (!_invoiceNumber.isNull())
        d.insert(QStringLiteral("invoiceNumber"), _invoiceNumber);
    d.insert(QStringLiteral("invoiceAmount"), _invoiceAmount);
    if (!_projectNumber.isNull())
        d.insert(QStringLiteral("projectNumber"), _projectNumber);
    if (_printAttributes)
        d.insert(QStringLiteral("printAttributes"), *_printAttributes);
    d.insert(QStringLiteral("jobEventIDs"), toVariantList(_jobEventIDs));
    d.insert(QStringLiteral("projectIDs"), toVariantList(_projectIDs));
    if (!_clientIdentifier.isNull())
        d.insert(QStringLiteral("clientIdentifier"), _clientIdentifier);
    d.insert(QStringLiteral("balance"), QVariant::fromValue(_balance));
    if (_taxes1)
        d.insert(QStringLiteral("taxes1"), *_taxes1);
    if (_taxes2)
        d.insert(QStringLiteral("taxes2"), *_taxes2);
    if (!_printInfoData.isEmpty())
        d.insert(QStringLiteral("printInfoData"), _printInfoData);
    if (_dueDate.isValid())
        d.insert(QStringLiteral("dueDate"), _dueDate);
    d.insert(QStringLiteral("paymentAllocations"), archivedAllocations());
    d.insert(QStringLiteral("status"), qint64(_status));
    d.insert(QStringLiteral("isEstimate"), isEstimate());
    if (!_notes.isNull())
        d.insert(QStringLiteral("notes"), _notes);
    // The computed overdue state is stored, not the stored flag.
    d.insert(QStringLiteral("overdue"), overdue());
    if (!_XMLString.isNull())
        d.insert(QStringLiteral("XMLString"), _XMLString);
    d.insert(QStringLiteral("activityType"), activityType());
    if (_reminderIDs)
        d.insert(QStringLiteral("reminderIDs"), toVariantList(*_reminderIDs));
    return d;
}

ArchivedInvoice &ArchivedInvoice::loadWithDictionary(const QVariantMap &d)
{
    // Resetting first gives every key missing from d its new-record default.
    resetToNew();
    const auto value = [&d](const char *key) { return d.value(QLatin1String(key)); };

    _date = issueDateFromStoredValue(value("date"));
    // A missing or empty identifier keeps the freshly generated one from resetToNew().
    if (const auto identifier = storedString(value("uniqueIdentifier")); identifier && !identifier->isEmpty())
        _uniqueIdentifier = *identifier;
    _invoiceData = storedData(value("invoiceData")).value_or(QByteArray());
    _persistentPDFData = storedData(value("persistentPDFData")).value_or(QByteArray());
    _webArchiveData = storedData(value("webArchiveData")).value_or(QByteArray());
    // Only a present key is read, so an absent number stays the empty default, not null.
    if (d.contains(QStringLiteral("invoiceNumber")))
        setInvoiceNumberValue(value("invoiceNumber"));
    setInvoiceAmount(storedDouble(value("invoiceAmount")).value_or(0.0));
    _taxes1 = storedDouble(value("taxes1"));
    _taxes2 = storedDouble(value("taxes2"));
    if (const auto projectNumber = storedString(value("projectNumber")))
        _projectNumber = *projectNumber;
    if (value("printAttributes").typeId() == QMetaType::QVariantMap)
        _printAttributes = value("printAttributes").toMap();
    // Older records kept only a paid flag; where it is present it decides.
    const QVariant storedStatus = d.contains(QStringLiteral("paid")) ? value("paid") : value("status");
    _status = int(storedDouble(storedStatus).value_or(0.0));
    _isEstimate = value("isEstimate").toBool();
    // An estimate is never paid: a stored status of 1 becomes open.
    if (_isEstimate && _status == 1)
        _status = 0;
    if (const auto client = storedString(value("clientIdentifier")))
        _clientIdentifier = *client;
    // An unreadable balance is refused and leaves the zero set by resetToNew().
    if (d.contains(QStringLiteral("balance")))
        setBalanceValue(value("balance"));
    _dueDate = storedDate(value("dueDate"));
    _overdue = value("overdue").toBool();
    _printInfoData = storedData(value("printInfoData")).value_or(QByteArray());
    if (const auto allocations = storedData(value("paymentAllocations")))
        loadAllocationsFromArchive(*allocations);
    if (const auto ids = storedStringList(value("jobEventIDs")))
        _jobEventIDs = *ids;
    if (const auto ids = storedStringList(value("projectIDs")))
        _projectIDs = *ids;
    if (const auto notes = storedString(value("notes")))
        _notes = *notes;
    if (const auto xml = storedString(value("XMLString")))
        _XMLString = *xml;
    return *this;
}

void ArchivedInvoice::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(dictionary(), QStringLiteral("dictionary"));
}

bool ArchivedInvoice::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariantMap stored = coder.decodeAs<QVariantMap>(QStringLiteral("dictionary"));
    // A decode error fails the whole object instead of loading a partial dictionary.
    if (coder.hasError())
        return false;
    {
        // In the standalone edition both ends share one registry: the
        // allocations of a decoded copy must not take the place of live ones.
        ScopedUnregisteredAllocations unregistered;
        loadWithDictionary(stored);
    }
    refreshAttributedInfo();
    return true;
}

void ArchivedInvoice::fillLightCopy(ArchivedInvoice &copy, bool keepPersistentPDF) const
{
    {
        // The copy's allocations are copies too; the registry keeps the live ones.
        ScopedUnregisteredAllocations unregistered;
        // Round-trips through the dictionary, so the copy gets exactly the stored fields.
        copy.loadWithDictionary(dictionary());
    }
    // The bulky data is dropped from the copy; the persistent PDF stays only when asked for.
    copy._invoiceData.clear();
    copy._webArchiveData.clear();
    if (!keepPersistentPDF)
        copy._persistentPDFData.clear();
}

ArchivedInvoicePtr ArchivedInvoice::archivedNetworkVersion() const
{
    // The one copy is reused and refilled on each call, so every caller holds the same object,
    // which changes when this is called again.
    if (!_networkVersion)
        _networkVersion = makeEmpty();
    fillLightCopy(*_networkVersion, true);
    return _networkVersion;
}

AccountActivityPtr ArchivedInvoice::networkVersion() const
{
    return archivedNetworkVersion();
}

// Predicates

ActivityPredicate ArchivedInvoice::invoicePredicate()
{
    return [](const AccountActivity &a) { return a.activityType() == kActivityTypeInvoice; };
}

ActivityPredicate ArchivedInvoice::paidInvoicePredicate()
{
    return
        [](const AccountActivity &a) { return a.activityType() == kActivityTypeInvoice && a.status() == 1; };
}

ActivityPredicate ArchivedInvoice::unpaidInvoicePredicate()
{
    return
        [](const AccountActivity &a) { return a.activityType() == kActivityTypeInvoice && a.status() == 0; };
}

ActivityPredicate ArchivedInvoice::estimatePredicate()
{
    // Both the type and the flag must agree.
    return
        [](const AccountActivity &a) { return a.activityType() == kActivityTypeEstimate && a.isEstimate(); };
}

ActivityPredicate ArchivedInvoice::reminderPredicate()
{
    return [](const AccountActivity &a) { return a.activityType() == kActivityTypeReminder; };
}

ActivityPredicate ArchivedInvoice::statementPredicate()
{
    return [](const AccountActivity &a) { return a.activityType() == kActivityTypeStatement; };
}

ActivityPredicate ArchivedInvoice::overduePredicate()
{
    return [](const AccountActivity &a) { return a.overdue(); };
}

ActivityPredicate ArchivedInvoice::overdueAndUnpaidPredicate()
{
    // Reuses the unpaid rule, so only invoices with status 0 that are overdue match.
    return [](const AccountActivity &a) { return a.overdue() && unpaidInvoicePredicate()(a); };
}

ActivityPredicate ArchivedInvoice::overdueAndUnpaidStatementsPredicate()
{
    return [](const AccountActivity &a) {
        return a.activityType() == kActivityTypeStatement && a.overdue() && a.status() == 0;
    };
}

ActivityPredicate ArchivedInvoice::statementCompatiblePredicate()
{
    return [](const AccountActivity &a) {
        const QString type = a.activityType();
        // Reminders and estimates are left out.
        return type == kActivityTypeInvoice || type == kActivityTypePayment || type == kActivityTypeStatement;
    };
}

} // namespace tavrin
