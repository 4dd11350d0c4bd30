#pragma once

#include "documents/ArchivedInvoice.h"

namespace tavrin {

// A committed account statement: its document and XML, and as its amount the
// late fee charged with it (the activities it lists are already in the
// balance). A statement without a late fee shows no status, cannot have its
// status edited and is never overdue.
class ArchivedStatement : public ArchivedInvoice {
public:
    ArchivedStatement();
    ~ArchivedStatement() override;

    QString className() const override;

    QString activityType() const override;
    bool isStatement() const override;
    bool isReminder() const override;
    bool canEditTaxes() const override;
    QString invoiceNumber() const override;
    std::optional<qint64> number() const override;
    QString typeName() const override;
    QString displayNumber() const override;
    QString allocateDisplayInfo() const override;
    QString headerText() const override;
    QString statusName() const override;
    bool canEditStatus() const override;
    bool overdue() const override;
    QVariantMap openStatusInfo() const override;
    QString imageName() const override;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;

    void refreshAttributedInfo() override;

    // A new copy at every call, without any document data.
    ArchivedInvoicePtr archivedNetworkVersion() const override;

protected:
    ArchivedInvoicePtr makeEmpty() const override;

private:
    bool hasNoFee() const;
};

} // namespace tavrin
