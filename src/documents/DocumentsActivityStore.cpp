#include "documents/DocumentsActivityStore.h"

#include "documents/ArchivedInvoice.h"
#include "documents/TVRPayment.h"

namespace tavrin {

AccountActivityPtr DocumentsActivityStore::archivedInvoiceForId(const QString &identifier)
{
    return ArchivedInvoice::archivedInvoiceForId(identifier);
}

void DocumentsActivityStore::addArchivedInvoice(const AccountActivityPtr &record)
{
    ArchivedInvoice::addArchivedInvoice(std::dynamic_pointer_cast<ArchivedInvoice>(record));
}

void DocumentsActivityStore::removeArchivedInvoice(const AccountActivityPtr &record)
{
    ArchivedInvoice::removeArchivedInvoice(std::dynamic_pointer_cast<ArchivedInvoice>(record));
}

AccountActivityPtr DocumentsActivityStore::paymentWithDictionary(const QVariantMap &dictionary)
{
    return TVRPayment::initWithDictionary(dictionary);
}

AccountActivityList DocumentsActivityStore::loadPayments(const QString &paymentsIdentifier)
{
    AccountActivityList payments;
    for (TVRPaymentPtr &payment : TVRPayment::paymentsFromFile(paymentsIdentifier))
        payments.push_back(std::move(payment));
    return payments;
}

Expected<void> DocumentsActivityStore::writePayments(
    const QString &paymentsIdentifier, const AccountActivityList &payments)
{
    return TVRPayment::writePaymentsFile(paymentsIdentifier, payments);
}

void DocumentsActivityStore::install()
{
    AccountActivityStore::install(std::make_shared<DocumentsActivityStore>());
}

} // namespace tavrin
