#pragma once

#include "model/AccountActivity.h"

namespace tavrin {

// The documents' side of the model's activity store: archived records come
// from their folders and the class-wide registry, payments from payments files.
class DocumentsActivityStore : public AccountActivityStore {
public:
    AccountActivityPtr archivedInvoiceForId(const QString &identifier) override;
    void addArchivedInvoice(const AccountActivityPtr &record) override;
    void removeArchivedInvoice(const AccountActivityPtr &record) override;
    AccountActivityPtr paymentWithDictionary(const QVariantMap &dictionary) override;
    AccountActivityList loadPayments(const QString &paymentsIdentifier) override;
    Expected<void> writePayments(
        const QString &paymentsIdentifier, const AccountActivityList &payments) override;

    // Makes this the store the model uses.
    static void install();
};

} // namespace tavrin
