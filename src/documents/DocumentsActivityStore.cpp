/*
 * Forwards the model's activity-store calls to the document classes. Archived records go through
 * ArchivedInvoice's class-wide registry and its dictionary decoding, and payments go through
 * TVRPayment's file functions. Records arrive as AccountActivityPtr and are down-cast to
 * ArchivedInvoice where the document classes need one. The only state is the set of payments files
 * that failed to load, which ties loadPayments() to the next writePayments() for the same
 * identifier.
 */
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

AccountActivityPtr DocumentsActivityStore::documentWithDictionary(
    const QVariantMap &dictionary, bool estimate)
{
    ArchivedInvoicePtr record = ArchivedInvoice::recordWithDictionary(dictionary);
    if (estimate)
        record->setIsEstimate(true);
    return record;
}

Expected<void> DocumentsActivityStore::writeDocument(const AccountActivityPtr &document)
{
    const auto record = std::dynamic_pointer_cast<ArchivedInvoice>(document);
    // Anything that is not an archived document, including a null pointer, is refused with an
    // error instead of being written.
    if (!record)
        return makeError(QStringLiteral("Only archived documents are written as documents"));
    return record->writeToDisk();
}

AccountActivityPtr DocumentsActivityStore::paymentWithDictionary(const QVariantMap &dictionary)
{
    return TVRPayment::initWithDictionary(dictionary);
}

Expected<AccountActivityList> DocumentsActivityStore::loadPayments(const QString &paymentsIdentifier)
{
    auto read = TVRPayment::paymentsFromFile(paymentsIdentifier);
    if (!read) {
        // Remembered so the next write of this file first moves the unread one aside, instead of
        // overwriting content that was never loaded.
        m_unreadablePayments.insert(paymentsIdentifier);
        return read.error();
    }
    AccountActivityList payments;
    // Widens each TVRPaymentPtr into the model's activity list, moving the pointers instead of
    // copying them.
    for (TVRPaymentPtr &payment : *read)
        payments.push_back(std::move(payment));
    return payments;
}

Expected<void> DocumentsActivityStore::writePayments(
    const QString &paymentsIdentifier, const AccountActivityList &payments)
{
    if (m_unreadablePayments.contains(paymentsIdentifier)) {
        // If moving the file aside fails, the write is abandoned and the identifier stays marked,
        // so the next write tries again.
        if (auto aside = TVRPayment::movePaymentsFileAside(paymentsIdentifier); !aside)
            return aside;
        // Happens once per failed load; later writes replace the new file directly.
        m_unreadablePayments.remove(paymentsIdentifier);
    }
    return TVRPayment::writePaymentsFile(paymentsIdentifier, payments);
}

void DocumentsActivityStore::install()
{
    AccountActivityStore::install(std::make_shared<DocumentsActivityStore>());
}

} // namespace tavrin
