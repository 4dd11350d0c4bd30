/*
 * Implements a client payment as an account activity whose stored fields are read and set by key
 * through one static key table, with fixed answers for what a payment lacks, such as status, taxes
 * and number. Allocations sit in the payment's list, each pointed back at the payment when
 * inserted; payments() sums their amounts and overdue() compares that sum with the payment's
 * amount. A payment becomes a dictionary and back: applyDictionary sets each known settable key,
 * then rebuilds the allocations, attaching them to their documents unless the payment is being
 * decoded from an archive. The static file functions read and write a client's payment
 * dictionaries as one property list under the data folder, and can rename an unreadable file aside
 * first.
 */
#include "documents/TVRPayment.h"

#include "documents/ActivityFormatting.h"
#include "documents/DocumentsContext.h"
#include "documents/StoredNames.h"
#include "documents/TVRPaymentAllocation.h"
#include "foundation/ObjectUtils.h"
#include "foundation/XNSDate.h"
#include "foundation/XNSDecimalNumber.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>

namespace tavrin {

using namespace ActivityFormatting;

namespace {

// Registers a factory under the same name className() returns, so code that makes objects by class
// name gets an empty payment to fill.
const KeyedClassRegistrar registrar(
    QStringLiteral("TVRPayment"), [] { return std::make_shared<TVRPayment>(); });

// Written by recordInfo and dictionary and matched by paymentPredicate, so one string ties the
// three together.
const QString kActivityTypePayment = QStringLiteral("activityTypePayment");
const QString kPaymentAllocations = QStringLiteral("paymentAllocations");

// Nil clears; anything else must be a number.
bool takeDecimal(const QVariant &value, std::optional<Decimal> &out)
{
    // A nil value clears the field and counts as success; a value that converts to NaN is refused
    // and leaves the field as it was.
    if (!value.isValid()) {
        out.reset();
        return true;
    }
    const Decimal decimal = XNSDecimalNumber::makeDecimalFromNumber(value);
    if (decimal.isNaN())
        return false;
    out = decimal;
    return true;
}

} // namespace

// Each new payment starts with a fresh identifier, zero amount and the current time;
// applyDictionary only overwrites what the dictionary carries, so a dictionary without
// "uniqueIdentifier" keeps the generated one.
TVRPayment::TVRPayment()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _amount(Decimal::zero())
    , _dateReceived(Clock::current().now())
{ }

TVRPayment::~TVRPayment() = default;

QString TVRPayment::className() const
{
    return QStringLiteral("TVRPayment");
}

const KeyTable *TVRPayment::keyTable() const
{
    return &staticKeyTable();
}

const KeyTable &TVRPayment::staticKeyTable()
{
    using P = TVRPayment;
    // Built once on first use. Only entries with a setter can be set by key, so getter-only keys
    // such as "payments" or "date" are skipped by applyDictionary; "activityType", "status",
    // "invoiceData" and similar map to setters that do nothing, so those stored keys are accepted
    // and dropped.
    static const KeyTable table = KeyTable::make<P>({
        { "notes", &P::notes, &P::setNotes },
        { "uniqueIdentifier", &P::uniqueIdentifier, &P::setUniqueIdentifier },
        { "clientIdentifier", &P::clientIdentifier, &P::setClientIdentifier },
        { "amount", &P::amount,
            [](P &payment, const QVariant &value) { return payment.setAmountValue(value); } },
        { "remainingAmount", &P::remainingAmount,
            [](P &payment, const QVariant &value) { return payment.setRemainingAmountValue(value); } },
        { "balance", &P::balance,
            [](P &payment, const QVariant &value) { return payment.setBalanceValue(value); } },
        { "dateReceived", &P::dateReceived, &P::setDateReceived },
        { "clientSpec", &P::clientSpec, &P::setClientSpec },
        { "activityType", &P::activityType, &P::setActivityType },
        { "status", &P::status, &P::setStatus },
        { "invoiceData", &P::invoiceData, &P::setInvoiceData },
        { "cachedPDFData", &P::cachedPDFData, &P::setCachedPDFData },
        { "previewTabViewIdentifier", &P::previewTabViewIdentifier, &P::setPreviewTabViewIdentifier },
        { "paymentAllocations", &P::paymentAllocations },
        { "payments", &P::payments },
        { "date", &P::date },
        { "dueDate", &P::dueDate },
        { "typeName", &P::typeName },
        { "statusName", &P::statusName },
        { "number", &P::number },
        { "invoiceNumber", &P::invoiceNumber },
        { "amountForBalance", &P::amountForBalance },
        { "displayBalance", &P::displayBalance },
        { "taxes1", &P::taxes1 },
        { "taxes2", &P::taxes2 },
        { "totalTaxes", &P::totalTaxes },
        { "overdue", &P::overdue },
        { "daysOverdue", &P::daysOverdue },
        { "canEdit", &P::canEdit },
        { "canEditStatus", &P::canEditStatus },
        { "isCancelled", &P::isCancelled },
        { "isStatement", &P::isStatement },
        { "shortDateString", &P::shortDateString },
        { "headerText", &P::headerText },
        { "clientName", &P::clientName },
        { "deleteMessageTitle", &P::deleteMessageTitle },
        { "deleteMessage", &P::deleteMessage },
    });
    return table;
}

// Stored fields

bool TVRPayment::setAmountValue(const QVariant &amount)
{
    return takeDecimal(amount, _amount);
}

bool TVRPayment::setRemainingAmountValue(const QVariant &amount)
{
    return takeDecimal(amount, _remainingAmount);
}

void TVRPayment::setBalance(const Decimal &balance)
{
    // Unlike setBalanceValue, which refuses NaN, this turns NaN into zero and never clears the
    // balance.
    _balance = balance.isNaN() ? Decimal::zero() : balance;
}

bool TVRPayment::setBalanceValue(const QVariant &balance)
{
    return takeDecimal(balance, _balance);
}

QString TVRPayment::clientName() const
{
    const auto owner = client();
    // The client is held weakly, so once it is gone the name is empty; notificationDictionary
    // reads the name from the client spec instead.
    return owner ? owner->valueForKey(QStringLiteral("clientName")).toString() : QString();
}

// Allocations

void TVRPayment::setPaymentAllocations(const PaymentAllocationList &allocations)
{
    // The list is taken wholesale; null entries stay in it but get no back-link.
    _paymentAllocations = allocations;
    // shared_from_this needs the payment already owned by a shared_ptr, so this must not run from
    // the constructor or on a payment not made with make_shared.
    const auto self = std::static_pointer_cast<TVRPayment>(shared_from_this());
    for (const PaymentAllocationPtr &allocation : _paymentAllocations) {
        if (allocation)
            allocation->setPayment(self);
    }
}

void TVRPayment::insertObjectInPaymentAllocationsAtIndex(
    const PaymentAllocationPtr &allocation, qsizetype index)
{
    if (!allocation)
        return;
    allocation->setPayment(std::static_pointer_cast<TVRPayment>(shared_from_this()));
    const qsizetype count = qsizetype(_paymentAllocations.size());
    // A negative or too large index appends: with 3 allocations, index 7 or -1 gives position 3,
    // index 1 inserts before the second.
    const qsizetype at = (index < 0 || index > count) ? count : index;
    _paymentAllocations.insert(_paymentAllocations.begin() + at, allocation);
}

// Removes only from this payment's list; the document's list and the registry are left alone.
// False when no allocation has the identifier.
bool TVRPayment::removePaymentAllocationWithIdentifier(const QString &identifier)
{
    const qsizetype index = ANObjectUtils::indexOfObjectWithIdentifier(_paymentAllocations, identifier);
    if (index < 0)
        return false;
    _paymentAllocations.erase(_paymentAllocations.begin() + index);
    return true;
}

Decimal TVRPayment::payments() const
{
    Decimal sum;
    // Null entries and allocations without an amount add nothing.
    for (const PaymentAllocationPtr &allocation : _paymentAllocations) {
        if (allocation && allocation->amount())
            sum += *allocation->amount();
    }
    return sum;
}

// Account-activity answers

QString TVRPayment::activityType() const
{
    return kActivityTypePayment;
}

QString TVRPayment::typeName() const
{
    return localized("Payment");
}

bool TVRPayment::isStatement() const
{
    return false;
}

bool TVRPayment::isEstimate() const
{
    return false;
}

bool TVRPayment::isReminder() const
{
    return false;
}

int TVRPayment::status() const
{
    return 0;
}

QString TVRPayment::statusName() const
{
    return QString();
}

bool TVRPayment::canEdit() const
{
    return true;
}

bool TVRPayment::canEditStatus() const
{
    return false;
}

bool TVRPayment::isCancelled() const
{
    return false;
}

bool TVRPayment::overdue() const
{
    // A payment with no allocations is never reported as overdue.
    if (_paymentAllocations.empty())
        return false;
    // Allocations are negative and the payment is stored negative, so the sign of the amount is
    // reversed: amount -100 with allocations -60 and -40 gives -100 + 100 = 0, not overdue; with
    // only -60 it gives 40, overdue. Both sides pass through roundedToCurrency first.
    const Decimal allocated = roundedToCurrency(payments());
    const Decimal received = roundedToCurrency(
        XNSDecimalNumber::decimalNumberByReversingSign(_amount.value_or(Decimal::zero())));
    return !(allocated + received).isZero();
}

int TVRPayment::daysOverdue() const
{
    return 0;
}

std::optional<qint64> TVRPayment::number() const
{
    return std::nullopt;
}

QString TVRPayment::invoiceNumber() const
{
    return QLatin1String("");
}

QDateTime TVRPayment::date() const
{
    return _dateReceived;
}

QDateTime TVRPayment::dueDate() const
{
    return QDateTime();
}

QString TVRPayment::shortDateString() const
{
    return XNSDate::localizedShortFormatString(_dateReceived);
}

std::optional<Decimal> TVRPayment::amountForBalance() const
{
    // A missing amount counts as zero, so this never returns nullopt, unlike displayBalance.
    return _amount ? *_amount : Decimal::zero();
}

std::optional<Decimal> TVRPayment::displayBalance() const
{
    return _balance;
}

std::optional<double> TVRPayment::taxes1() const
{
    return std::nullopt;
}

std::optional<double> TVRPayment::taxes2() const
{
    return std::nullopt;
}

std::optional<Decimal> TVRPayment::totalTaxes() const
{
    return std::nullopt;
}

QByteArray TVRPayment::invoiceData() const
{
    return QByteArray();
}

QByteArray TVRPayment::cachedPDFData() const
{
    return QByteArray();
}

QByteArray TVRPayment::webArchiveData() const
{
    return QByteArray();
}

QString TVRPayment::XMLString() const
{
    return QString();
}

QString TVRPayment::previewTabViewIdentifier() const
{
    return QStringLiteral("PDFTabViewItem");
}

QString TVRPayment::imageName() const
{
    return QStringLiteral("Payments.png");
}

int TVRPayment::imageSize() const
{
    return 20;
}

ActivityTextColor TVRPayment::textColor() const
{
    return ActivityTextColor::Black;
}

QString TVRPayment::headerText() const
{
    // A missing amount is shown as zero after the localized type name.
    return QStringLiteral("%1 :: %2").arg(typeName(), currencyText(_amount.value_or(Decimal::zero())));
}

QString TVRPayment::deleteMessageTitle() const
{
    return localized("Delete Payment");
}

QString TVRPayment::deleteMessage() const
{
    return localized("Are you sure you want to delete the selected payment?  This action can not be undone.");
}

void TVRPayment::refreshAttributedBalance()
{
    ActivityText text { { XNSDate::localizedShortFormatString(_dateReceived),
        ActivityTextStyle::BlueSubTitle } };
    // The date line is always there; the balance line is added only when a balance is set.
    if (_balance)
        text.append({ QLatin1Char('\n') + currencyText(*_balance), ActivityTextStyle::SubTitle });
    _attributedBalance = text;
}

void TVRPayment::refreshAttributedInfo()
{
    // The attributed texts are cached and returned as stored, so this must be called again after
    // amount, balance or date change; the balance text is refreshed first so both match.
    refreshAttributedBalance();
    _attributedInfo = {
        { QStringLiteral("%1\n").arg(typeName()), ActivityTextStyle::MainTitle },
        { currencyText(_amount.value_or(Decimal::zero())), ActivityTextStyle::SubTitle },
    };
}

QVariantMap TVRPayment::statementInfo() const
{
    // Each value goes through valueForKey and the key table, so fixed answers appear too, e.g.
    // "status" is 0 and "taxes1" is empty.
    static const char *const keys[] = { "typeName", "activityType", "taxes1", "taxes2", "amount", "notes",
        "shortDateString", "balance", "date", "invoiceNumber", "status" };
    QVariantMap info;
    for (const char *key : keys)
        info.insert(QLatin1String(key), valueForKey(QLatin1String(key)));
    return info;
}

QVariantMap TVRPayment::recordInfo() const
{
    // Identity only; the client identifier is left out when null.
    QVariantMap info {
        { QStringLiteral("uniqueIdentifier"), _uniqueIdentifier },
        { QStringLiteral("activityType"), kActivityTypePayment },
    };
    if (!_clientIdentifier.isNull())
        info.insert(QStringLiteral("clientIdentifier"), _clientIdentifier);
    return info;
}

QVariantMap TVRPayment::openStatusInfo() const
{
    return {};
}

QVariantMap TVRPayment::notificationDictionary() const
{
    const QString clientName
        = _clientSpec ? _clientSpec->valueForKey(QStringLiteral("clientName")).toString() : QString();
    // The amount's sign is reversed so the stored negative payment reads as money received: -250
    // becomes 250; a missing amount gives zero.
    QVariantMap transaction {
        { QStringLiteral("DNtransactionAmount"),
            QVariant::fromValue(
                XNSDecimalNumber::decimalNumberByReversingSign(_amount.value_or(Decimal::zero()))) },
        { QStringLiteral("DNTransactionName"),
            QStringLiteral("%1 %2").arg(localized("Payment from"), clientName) },
    };
    // Memo and date are added only when set.
    if (!_notes.isNull())
        transaction.insert(QStringLiteral("DNtransactionMemo"), _notes);
    if (_dateReceived.isValid())
        transaction.insert(QStringLiteral("DNtransactionDate"), _dateReceived);
    return transaction;
}

// Stored forms

QVariantMap TVRPayment::dictionary() const
{
    QVariantMap d;
    // Unset optionals, null strings and an invalid date are left out, and the keys match the key
    // table so applyDictionary reads them back; "activityType" and "paymentAllocations" are always
    // written, the latter as a possibly empty list.
    if (!_notes.isNull())
        d.insert(QStringLiteral("notes"), _notes);
    if (_amount)
        d.insert(QStringLiteral("amount"), QVariant::fromValue(*_amount));
    if (_remainingAmount)
        d.insert(QStringLiteral("remainingAmount"), QVariant::fromValue(*_remainingAmount));
    if (!_uniqueIdentifier.isNull())
        d.insert(QStringLiteral("uniqueIdentifier"), _uniqueIdentifier);
    if (_dateReceived.isValid())
        d.insert(QStringLiteral("dateReceived"), _dateReceived);
    if (_balance)
        d.insert(QStringLiteral("balance"), QVariant::fromValue(*_balance));
    d.insert(QStringLiteral("activityType"), kActivityTypePayment);
    if (!_clientIdentifier.isNull())
        d.insert(QStringLiteral("clientIdentifier"), _clientIdentifier);
    QVariantList allocations;
    for (const PaymentAllocationPtr &allocation : _paymentAllocations)
        allocations.append(allocation->dictionary());
    d.insert(kPaymentAllocations, allocations);
    return d;
}

// Keys the payment does not know (or cannot set) are left out quietly: a
// dictionary from a newer or older version still makes a payment.
void TVRPayment::applyDictionary(const QVariantMap &dictionary, Allocations allocations)
{
    // Keys in the dictionary without a table entry or without a setter are skipped; a refused
    // value, such as a non-numeric amount, leaves the field unchanged because the setter's result
    // is not checked.
    const KeyTable &table = staticKeyTable();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const KeyTable::Entry *entry = table.find(it.key());
        if (entry && entry->setter)
            setValueForKey(it.value(), it.key());
    }
    // Runs after the plain keys because inserting an allocation copies the payment's date received
    // into it, so allocations get the stored date, not the constructor's current time.
    rebuildAllocations(dictionary.value(kPaymentAllocations), allocations);
}

void TVRPayment::rebuildAllocations(const QVariant &allocations, Allocations mode)
{
    // Cleared first, so an absent or non-list value leaves the payment with no allocations;
    // elements that are not maps are skipped.
    _paymentAllocations.clear();
    if (allocations.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant &element : allocations.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        // Making an allocation from its dictionary also registers it in the class-wide registry
        // when registering is on.
        auto allocation = TVRPaymentAllocation::initWithDictionary(element.toMap());
        // Appending keeps the stored order and sets each allocation's back-link and date.
        insertObjectInPaymentAllocationsAtIndex(allocation, qsizetype(_paymentAllocations.size()));
        if (mode == Allocations::AttachToDocuments)
            allocation->associateWithArchivedInvoice();
    }
}

TVRPaymentPtr TVRPayment::initWithDictionary(const QVariantMap &dictionary)
{
    // Made through make_shared before applying the dictionary because inserting allocations calls
    // shared_from_this.
    auto payment = std::make_shared<TVRPayment>();
    payment->applyDictionary(dictionary, Allocations::AttachToDocuments);
    return payment;
}

void TVRPayment::encodeWithCoder(KeyedArchiver &coder) const
{
    // The whole payment, allocations included as nested maps, is archived as one dictionary value.
    coder.encodeValue(dictionary(), QStringLiteral("dictionary"));
}

bool TVRPayment::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariantMap stored = coder.decodeAs<QVariantMap>(QStringLiteral("dictionary"));
    // On a decoding error no field is touched.
    if (coder.hasError())
        return false;
    {
        // In the standalone edition both ends share one registry: a decoded
        // copy must not take the place of the live allocations there.
        ScopedUnregisteredAllocations unregistered;
        applyDictionary(stored, Allocations::KeepDetached);
    }
    // The attributed texts are not archived, so they are rebuilt from the decoded fields.
    refreshAttributedInfo();
    return true;
}

AccountActivityPtr TVRPayment::networkVersion() const
{
    // Returns this very object, not a copy, with const removed, so the caller can change the live
    // payment; it needs shared ownership like any shared_from_this call.
    return std::const_pointer_cast<TVRPayment>(
        std::static_pointer_cast<const TVRPayment>(shared_from_this()));
}

// The payments file

QString TVRPayment::savePath()
{
    return dataFolderPath() + QLatin1String("/Payments");
}

QString TVRPayment::paymentsFilePath(const QString &paymentsIdentifier)
{
    // Only UUID-shaped identifiers become file names; callers test the null result.
    if (!StoredNames::isUuidShaped(paymentsIdentifier))
        return QString();
    return savePath() + QLatin1Char('/') + paymentsIdentifier + QLatin1String(".tvrpayments");
}

Expected<std::vector<TVRPaymentPtr>> TVRPayment::paymentsFromFile(const QString &paymentsIdentifier)
{
    const QString path = paymentsFilePath(paymentsIdentifier);
    if (path.isNull())
        return makeError(
            QStringLiteral("The payments identifier \"%1\" is not a file name").arg(paymentsIdentifier));
    // A missing file is not an error but an empty list, as for a client with no payments yet.
    if (!QFileInfo::exists(path))
        return std::vector<TVRPaymentPtr>();
    const auto stored = plist::readFile(path);
    if (!stored)
        return makeError(
            QStringLiteral("The payments file %1 cannot be read: %2").arg(path, stored.errorMessage()));
    // The root must be a list; elements that are not dictionaries are skipped without error.
    if (stored->typeId() != QMetaType::QVariantList)
        return makeError(QStringLiteral("The payments file %1 cannot be read: it holds no list").arg(path));
    std::vector<TVRPaymentPtr> payments;
    for (const QVariant &element : stored->toList()) {
        // Each payment is made through initWithDictionary, so reading the file also attaches its
        // allocations to their documents.
        if (element.typeId() == QMetaType::QVariantMap)
            payments.push_back(initWithDictionary(element.toMap()));
    }
    return payments;
}

Expected<void> TVRPayment::writePaymentsFile(
    const QString &paymentsIdentifier, const AccountActivityList &payments)
{
    const QString path = paymentsFilePath(paymentsIdentifier);
    if (path.isNull()) {
        const QString message
            = QStringLiteral("server: payments identifier \"%1\" is not a file name").arg(paymentsIdentifier);
        // Logged as well as returned, so the failure shows even if the caller drops the result.
        consoleLine(message);
        return makeError(message);
    }
    QVariantList stored;
    for (const AccountActivityPtr &payment : payments) {
        // Null entries are skipped; each activity is written through its own dictionary().
        if (payment)
            stored.append(payment->dictionary());
    }
    auto written = plist::writeFile(path, stored);
    if (!written)
        consoleLine(QStringLiteral("server: couldn't write payments file: %1").arg(written.errorMessage()));
    return written;
}

Expected<void> TVRPayment::movePaymentsFileAside(const QString &paymentsIdentifier)
{
    const QString path = paymentsFilePath(paymentsIdentifier);
    // With no valid path or no file there is nothing to move, which counts as success.
    if (path.isNull() || !QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    // A taken name gets "-2", then "-3" and so on after the stamp, so two moves within one second
    // keep both files.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    // On failure the file stays where it is and the error is returned, so the caller can avoid
    // writing over it.
    if (!QFile::rename(path, aside))
        return makeError(QStringLiteral(
            "The unreadable payments file %1 could not be moved aside to %2; it is not written over")
                             .arg(path, aside));
    consoleLine(QStringLiteral("server: the unreadable payments file was kept as %1").arg(aside));
    return {};
}

ActivityPredicate TVRPayment::paymentPredicate()
{
    // Matches on the reported activity type, so any activity answering that type matches, not only
    // this class.
    return [](const AccountActivity &a) { return a.activityType() == kActivityTypePayment; };
}

} // namespace tavrin
