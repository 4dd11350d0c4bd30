/*
 * Implements the part of a payment applied to one archived document, plus a registry of
 * allocations by unique identifier held in the current DocumentsContext. An allocation is joined
 * in three places: the owning payment's list with a weak link back, the document's list found
 * through invoiceIdentifier, and the registry; the associate, disassociate, add and remove methods
 * keep these in step. Allocations made from a dictionary or decoded from an archive are registered
 * at once when the context allows it, while joining the payment and the document is left to the
 * caller.
 */
#include "documents/TVRPaymentAllocation.h"

#include "documents/ArchivedInvoice.h"
#include "documents/DocumentsContext.h"
#include "documents/TVRPayment.h"
#include "foundation/ObjectUtils.h"
#include "foundation/XNSDecimalNumber.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

const KeyedClassRegistrar registrar(
    QStringLiteral("TVRPaymentAllocation"), [] { return std::make_shared<TVRPaymentAllocation>(); });

} // namespace

// Each new allocation gets a fresh identifier that a stored "uniqueIdentifier" overwrites.
TVRPaymentAllocation::TVRPaymentAllocation()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
{ }

TVRPaymentAllocation::~TVRPaymentAllocation() = default;

QString TVRPaymentAllocation::className() const
{
    return QStringLiteral("TVRPaymentAllocation");
}

const KeyTable *TVRPaymentAllocation::keyTable() const
{
    return &staticKeyTable();
}

const KeyTable &TVRPaymentAllocation::staticKeyTable()
{
    using P = TVRPaymentAllocation;
    static const KeyTable table = KeyTable::make<P>({
        { "amount", &P::amount,
            [](P &allocation, const QVariant &value) { return allocation.setAmountValue(value); } },
        { "uniqueIdentifier", &P::uniqueIdentifier, &P::setUniqueIdentifier },
        { "invoiceIdentifier", &P::invoiceIdentifier, &P::setInvoiceIdentifier },
        { "date", &P::date, &P::setDate },
        { "payment", &P::payment },
        { "invoice", &P::invoice },
    });
    return table;
}

bool TVRPaymentAllocation::setAmountValue(const QVariant &amount)
{
    // As for a payment's amounts: nil clears, a value converting to NaN is refused and the amount
    // kept.
    if (!amount.isValid()) {
        _amount.reset();
        return true;
    }
    const Decimal value = XNSDecimalNumber::makeDecimalFromNumber(amount);
    if (value.isNaN())
        return false;
    _amount = value;
    return true;
}

void TVRPaymentAllocation::applyDictionary(const QVariantMap &dictionary)
{
    const KeyTable &table = staticKeyTable();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const KeyTable::Entry *entry = table.find(it.key());
        // Unknown keys and getter-only ones ("payment", "invoice") are skipped; refused values are
        // ignored.
        if (entry && entry->setter)
            setValueForKey(it.value(), it.key());
    }
}

std::shared_ptr<TVRPaymentAllocation> TVRPaymentAllocation::initWithDictionary(const QVariantMap &dictionary)
{
    auto allocation = std::make_shared<TVRPaymentAllocation>();
    allocation->applyDictionary(dictionary);
    // Registered only after the keys are applied, so the registry holds it under its stored
    // identifier rather than the generated one.
    addPaymentAllocation(allocation);
    return allocation;
}

void TVRPaymentAllocation::setPayment(const std::shared_ptr<TVRPayment> &payment)
{
    _payment = payment;
    // A null payment drops the link but keeps the old date.
    if (payment)
        _date = payment->dateReceived();
}

std::shared_ptr<ArchivedInvoice> TVRPaymentAllocation::invoice() const
{
    // No identifier means no document, without a lookup.
    if (_invoiceIdentifier.isEmpty())
        return nullptr;
    return ArchivedInvoice::archivedInvoiceForId(_invoiceIdentifier);
}

void TVRPaymentAllocation::associateWithArchivedInvoice()
{
    const auto document = invoice();
    if (!document)
        return;
    // Already in the document's list: only the status is refreshed, so repeated calls add no
    // duplicates.
    if (ANObjectUtils::indexOfObjectWithIdentifier(document->paymentAllocations(), _uniqueIdentifier) >= 0) {
        document->updateStatus();
        return;
    }
    auto self = std::static_pointer_cast<TVRPaymentAllocation>(shared_from_this());
    // Appended to the document, registered, then the status is updated once the list is complete.
    document->insertObjectInPaymentAllocationsAtIndex(self, qsizetype(document->paymentAllocations().size()));
    addPaymentAllocation(self);
    document->updateStatus();
}

void TVRPaymentAllocation::disassociateWithArchivedInvoice()
{
    const auto document = invoice();
    // The payment's list is left alone; the document's status is updated only when the document
    // was found.
    if (document)
        document->removePaymentAllocationWithIdentifier(_uniqueIdentifier);
    removePaymentAllocationWithId(_uniqueIdentifier);
    if (document)
        document->updateStatus();
}

void TVRPaymentAllocation::addPaymentAllocationToPayment()
{
    const auto owner = payment();
    if (!owner)
        return;
    // No duplicate insert; inserting also sets the back-link and copies the payment's date again.
    if (ANObjectUtils::indexOfObjectWithIdentifier(owner->paymentAllocations(), _uniqueIdentifier) >= 0)
        return;
    auto self = std::static_pointer_cast<TVRPaymentAllocation>(shared_from_this());
    owner->insertObjectInPaymentAllocationsAtIndex(self, qsizetype(owner->paymentAllocations().size()));
}

void TVRPaymentAllocation::removePaymentAllocationFromPayment()
{
    // Leaves the document untouched; use disassociateWithArchivedInvoice for that.
    removePaymentAllocationWithId(_uniqueIdentifier);
    if (const auto owner = payment())
        owner->removePaymentAllocationWithIdentifier(_uniqueIdentifier);
}

QVariantMap TVRPaymentAllocation::dictionary() const
{
    QVariantMap d;
    // Unset fields are left out; the payment link is not stored and comes back when a payment
    // inserts the allocation.
    if (_amount)
        d.insert(QStringLiteral("amount"), QVariant::fromValue(*_amount));
    if (!_uniqueIdentifier.isNull())
        d.insert(QStringLiteral("uniqueIdentifier"), _uniqueIdentifier);
    if (!_invoiceIdentifier.isNull())
        d.insert(QStringLiteral("invoiceIdentifier"), _invoiceIdentifier);
    if (_date.isValid())
        d.insert(QStringLiteral("date"), _date);
    return d;
}

void TVRPaymentAllocation::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(dictionary(), QStringLiteral("dictionary"));
}

bool TVRPaymentAllocation::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariantMap stored = coder.decodeAs<QVariantMap>(QStringLiteral("dictionary"));
    if (coder.hasError())
        return false;
    applyDictionary(stored);
    // Registered after decoding, under the decoded identifier.
    addPaymentAllocation(std::static_pointer_cast<TVRPaymentAllocation>(shared_from_this()));
    return true;
}

// Registry

void TVRPaymentAllocation::addPaymentAllocation(const std::shared_ptr<TVRPaymentAllocation> &allocation)
{
    DocumentsContext &context = DocumentsContext::current();
    // With registering off, or a null allocation, nothing is added.
    if (allocation && context.allocationsRegister)
        context.paymentAllocations.insert(allocation->uniqueIdentifier(), allocation);
}

std::shared_ptr<TVRPaymentAllocation> TVRPaymentAllocation::paymentAllocationWithIdentifier(
    const QString &identifier)
{
    // Looks up regardless of the registering flag; an unknown identifier gives a null pointer.
    return DocumentsContext::current().paymentAllocations.value(identifier);
}

void TVRPaymentAllocation::removePaymentAllocationWithId(const QString &identifier)
{
    // Removes regardless of the registering flag; an unknown identifier changes nothing.
    DocumentsContext::current().paymentAllocations.remove(identifier);
}

} // namespace tavrin
