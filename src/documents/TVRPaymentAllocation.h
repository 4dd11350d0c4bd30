#pragma once

#include "platform/Decimal.h"
#include "platform/Object.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavrin {

class ArchivedInvoice;
class TVRPayment;

// The part of a payment that settles one archived document. Its amount is the
// negative of the money applied. It lives in its payment's list and, while
// attached, in its document's list and the class-wide registry.
class TVRPaymentAllocation : public Object {
public:
    TVRPaymentAllocation();
    ~TVRPaymentAllocation() override;

    // Applies the dictionary by key (unknown keys are ignored) and registers
    // the allocation.
    static std::shared_ptr<TVRPaymentAllocation> initWithDictionary(const QVariantMap &dictionary);

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    std::optional<Decimal> amount() const { return _amount; }
    void setAmount(const std::optional<Decimal> &amount) { _amount = amount; }
    // Any number, made decimal; nil clears; refuses what is no number.
    bool setAmountValue(const QVariant &amount);
    QString uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    QString invoiceIdentifier() const { return _invoiceIdentifier; }
    void setInvoiceIdentifier(const QString &identifier) { _invoiceIdentifier = identifier; }
    QDateTime date() const { return _date; }
    void setDate(const QDateTime &date) { _date = date; }

    // The owning payment. The payment owns its allocations, so the link back
    // does not keep it alive.
    std::shared_ptr<TVRPayment> payment() const { return _payment.lock(); }
    // Also copies the payment's date received into the allocation's date.
    void setPayment(const std::shared_ptr<TVRPayment> &payment);

    // The document the allocation settles (registered, else read from disk).
    std::shared_ptr<ArchivedInvoice> invoice() const;

    // Attaches to / detaches from the document and updates its status.
    void associateWithArchivedInvoice();
    void disassociateWithArchivedInvoice();
    // Adds to / removes from the owning payment's allocations.
    void addPaymentAllocationToPayment();
    void removePaymentAllocationFromPayment();

    QVariantMap dictionary() const;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // The class-wide registry
    static void addPaymentAllocation(const std::shared_ptr<TVRPaymentAllocation> &allocation);
    static std::shared_ptr<TVRPaymentAllocation> paymentAllocationWithIdentifier(const QString &identifier);
    static void removePaymentAllocationWithId(const QString &identifier);

private:
    void applyDictionary(const QVariantMap &dictionary);

    std::optional<Decimal> _amount;
    QString _uniqueIdentifier;
    QString _invoiceIdentifier;
    std::weak_ptr<TVRPayment> _payment;
    QDateTime _date;
};

using TVRPaymentAllocationPtr = std::shared_ptr<TVRPaymentAllocation>;

} // namespace tavrin
