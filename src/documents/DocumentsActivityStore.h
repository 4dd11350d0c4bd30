#pragma once

#include "model/AccountActivity.h"

#include <QSet>

namespace tavrin {

// The documents' side of the model's activity store: archived records come
// from their folders and the class-wide registry, payments from payments files.
class DocumentsActivityStore : public AccountActivityStore {
public:
    AccountActivityPtr archivedInvoiceForId(const QString &identifier) override;
    void addArchivedInvoice(const AccountActivityPtr &record) override;
    void removeArchivedInvoice(const AccountActivityPtr &record) override;
    AccountActivityPtr documentWithDictionary(const QVariantMap &dictionary, bool estimate) override;
    Expected<void> writeDocument(const AccountActivityPtr &document) override;
    AccountActivityPtr paymentWithDictionary(const QVariantMap &dictionary) override;
    Expected<AccountActivityList> loadPayments(const QString &paymentsIdentifier) override;
    Expected<void> writePayments(
        const QString &paymentsIdentifier, const AccountActivityList &payments) override;

    // Makes this the store the model uses.
    static void install();

private:
    // Payments files that could not be read: what they hold is not in memory,
    // so they are kept aside before the first write.
    QSet<QString> m_unreadablePayments;
};

} // namespace tavrin
