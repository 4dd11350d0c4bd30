#pragma once

#include "documents/ArchivedInvoice.h"

namespace tavrin {

// The record of a payment reminder sent for an overdue invoice: the invoice's
// stamped PDF, tied to it by identifier. It carries no amount, so it never
// moves the running balance and is never overdue itself.
class InvoiceReminder : public ArchivedInvoice {
public:
    InvoiceReminder();
    ~InvoiceReminder() override;

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    QString attachedActivityID() const { return _attachedActivityID; }
    void setAttachedActivityID(const QString &identifier) { _attachedActivityID = identifier; }

    QString activityType() const override;
    bool isReminder() const override;
    bool isEstimate() const override;
    bool canEditStatus() const override;
    bool canEditTaxes() const override;
    std::optional<Decimal> amount() const override;
    std::optional<Decimal> balance() const override;
    // Nil; the due date the reminder announces stays stored (storedDueDate).
    QDateTime dueDate() const override;
    QString statusName() const override;
    QString invoiceNumber() const override;
    std::optional<qint64> number() const override;
    QString typeName() const override;
    QString headerText() const override;
    QString imageName() const override;
    int imageSize() const override;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;

    void refreshAttributedInfo() override;
    void refreshAttributedBalance() override;

    QVariantMap dictionary() const override;
    InvoiceReminder &loadWithDictionary(const QVariantMap &dictionary) override;
    // A new copy at every call, without any document data.
    ArchivedInvoicePtr archivedNetworkVersion() const override;

protected:
    ArchivedInvoicePtr makeEmpty() const override;
    void resetToNew() override;

private:
    QString _attachedActivityID;
};

} // namespace tavrin
