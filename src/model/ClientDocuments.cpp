/*
 * Lazily loads, caches and edits a client's four document lists and its payments. Each list is
 * filled on first use from the ids in _invoiceIds: every stored document is sorted by isOfKind and
 * registered in the current store. Inserting or replacing a document registers it, stamps it with
 * the client id and keeps one object per id. Payments load only after all four document lists, so
 * their allocations can reach registered documents. Payments are written back only if they were
 * ever loaded.
 */
#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/Client.h"
#include "platform/Console.h"

#include <algorithm>

namespace tavrin {

namespace {

// The values index the lists array in documentsOfKind, and loadPaymentsFromDisk walks them from
// Invoices to Reminders, so their order must match that array.
enum DocumentKind { Invoices = 0, Estimates = 1, Statements = 2, Reminders = 3 };

const QString kStatementType = QStringLiteral("activityTypeStatement");

// A reminder is never an invoice or an estimate. An invoice is anything that is not an estimate, a
// reminder or a statement. Kind 3, and any other value, selects reminders.
bool isOfKind(const AccountActivity &document, int kind)
{
    switch (kind) {
    case Invoices:
        return !document.isEstimate() && !document.isReminder() && document.activityType() != kStatementType;
    case Estimates:
        return document.isEstimate() && !document.isReminder();
    case Statements:
        return document.activityType() == kStatementType;
    default:
        return document.isReminder();
    }
}

// A negative or too large index means append. For size 3, index -1 or 5 gives 3, while 2 stays 2.
// An index equal to size is kept as it is.
qsizetype clampedIndex(qsizetype index, size_t size)
{
    return (index < 0 || index > qsizetype(size)) ? qsizetype(size) : index;
}

// Compares pointers, not ids, and removes only the first match.
void removeIdentity(AccountActivityList &list, const AccountActivityPtr &document)
{
    const auto found = std::find(list.begin(), list.end(), document);
    if (found != list.end())
        list.erase(found);
}

QVariant activityValue(const AccountActivityPtr &document)
{
    return QVariant::fromValue(ObjectPtr(document));
}

} // namespace

void Client::registerDocument(const AccountActivityPtr &document)
{
    // Registered before the list is rebuilt, so an id already naming the
    // new document finds it instead of a file not written yet.
    if (AccountActivityStore *store = AccountActivityStore::current())
        store->addArchivedInvoice(document);
}

// The kind must be 0 to 3; it is used as an array index without a check. An empty list counts as
// not yet read, so a kind with no documents reads the store again on every call.
AccountActivityList &Client::documentsOfKind(int kind)
{
    AccountActivityList *lists[] = { &_invoices, &_estimates, &_statements, &_invoiceReminders };
    AccountActivityList &list = *lists[kind];
    if (!list.empty())
        return list;
    AccountActivityStore *store = AccountActivityStore::current();
    if (!store)
        return list;
    // Ids with no archived document, or whose document is of another kind, are skipped.
    for (const QString &identifier : std::as_const(_invoiceIds)) {
        const AccountActivityPtr document = store->archivedInvoiceForId(identifier);
        if (!document || !isOfKind(*document, kind))
            continue;
        // Registered, so that payments read later find the documents they
        // were allocated to.
        store->addArchivedInvoice(document);
        list.push_back(document);
    }
    _documentsLoaded[kind] = true;
    return list;
}

AccountActivityList Client::invoices()
{
    return documentsOfKind(Invoices);
}

AccountActivityList Client::estimates()
{
    return documentsOfKind(Estimates);
}

AccountActivityList Client::statements()
{
    return documentsOfKind(Statements);
}

AccountActivityList Client::invoiceReminders()
{
    return documentsOfKind(Reminders);
}

void Client::insertDocument(AccountActivityList &list, const AccountActivityPtr &document, qsizetype index)
{
    // The document is stamped with the client id even when it then replaces an entry with the same
    // id instead of being inserted.
    document->setClientIdentifier(_uniqueIdentifier);
    // The list first reflects the stored ids, so the new document joins the
    // others instead of standing for them; a document read back under the
    // same id gives way to the new object.
    const auto same = std::find_if(list.begin(), list.end(), [&document](const AccountActivityPtr &held) {
        return held->uniqueIdentifier() == document->uniqueIdentifier();
    });
    if (same != list.end()) {
        *same = document;
        return;
    }
    // For example, a document with a new id, inserted at index -1 into three documents, lands at
    // position 3.
    list.insert(list.begin() + clampedIndex(index, list.size()), document);
}

void Client::insertInInvoicesAtIndex(const AccountActivityPtr &invoice, qsizetype index)
{
    // A null document is ignored without any notification.
    if (!invoice)
        return;
    registerDocument(invoice);
    AccountActivityList &list = documentsOfKind(Invoices);
    insertDocument(list, invoice, index);
    // The index is clamped against the list size after insertion minus one. Appending with index
    // -1 to three invoices reports 3, which is the new last position.
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueAdded), activityValue(invoice),
        qulonglong(clampedIndex(index, list.size() - 1)));
}

void Client::insertInEstimatesAtIndex(const AccountActivityPtr &estimate, qsizetype index)
{
    if (!estimate)
        return;
    registerDocument(estimate);
    insertDocument(documentsOfKind(Estimates), estimate, index);
}

void Client::insertInStatementsAtIndex(const AccountActivityPtr &statement, qsizetype index)
{
    if (!statement)
        return;
    registerDocument(statement);
    insertDocument(documentsOfKind(Statements), statement, index);
}

void Client::insertInInvoiceRemindersAtIndex(const AccountActivityPtr &reminder, qsizetype index)
{
    if (!reminder)
        return;
    registerDocument(reminder);
    insertDocument(documentsOfKind(Reminders), reminder, index);
}

void Client::removeInInvoicesAtIndex(const AccountActivityPtr &invoice, qsizetype index)
{
    if (!invoice)
        return;
    // The index only feeds the notification, where a negative value is reported as 0. The list
    // entry is removed by identity afterwards.
    if (AccountActivityStore *store = AccountActivityStore::current())
        store->removeArchivedInvoice(invoice);
    ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueRemoved), activityValue(invoice),
        qulonglong(std::max<qsizetype>(index, 0)));
    removeIdentity(_invoices, invoice);
}

// Unlike invoices, this only drops the object from the cached list by identity. The store entry is
// kept, no notice is sent, and the index is ignored.
void Client::removeInEstimatesAtIndex(const AccountActivityPtr &estimate, qsizetype)
{
    removeIdentity(_estimates, estimate);
}

void Client::removeInStatementsAtIndex(const AccountActivityPtr &statement, qsizetype)
{
    removeIdentity(_statements, statement);
}

void Client::removeInInvoiceRemindersAtIndex(const AccountActivityPtr &reminder, qsizetype)
{
    removeIdentity(_invoiceReminders, reminder);
}

bool Client::replaceDocument(AccountActivityList &list, qsizetype index, const AccountActivityPtr &document)
{
    // A null document or an index outside the loaded list returns false and changes nothing.
    if (!document || index < 0 || index >= qsizetype(list.size()))
        return false;
    AccountActivityPtr &slot = list[size_t(index)];
    if (AccountActivityStore *store = AccountActivityStore::current()) {
        // Under the same id the new document simply takes the table entry;
        // a document under another id is set aside with its folder.
        if (slot && slot->uniqueIdentifier() != document->uniqueIdentifier())
            store->removeArchivedInvoice(slot);
        // The new document is registered whether or not the old one was removed.
        store->addArchivedInvoice(document);
    }
    document->setClientIdentifier(_uniqueIdentifier);
    slot = document;
    return true;
}

bool Client::replaceObjectInInvoicesAtIndexWithObject(qsizetype index, const AccountActivityPtr &invoice)
{
    return replaceDocument(documentsOfKind(Invoices), index, invoice);
}

bool Client::replaceObjectInEstimatesAtIndexWithObject(qsizetype index, const AccountActivityPtr &estimate)
{
    return replaceDocument(documentsOfKind(Estimates), index, estimate);
}

bool Client::replaceObjectInStatementsAtIndexWithObject(qsizetype index, const AccountActivityPtr &statement)
{
    return replaceDocument(documentsOfKind(Statements), index, statement);
}

bool Client::replaceObjectInInvoiceRemindersAtIndexWithObject(
    qsizetype index, const AccountActivityPtr &reminder)
{
    return replaceDocument(documentsOfKind(Reminders), index, reminder);
}

void Client::insertInInvoiceIdsAtIndex(const QString &identifier, qsizetype index)
{
    // Empty ids are ignored. Duplicates are not checked, so the same id can appear twice.
    if (identifier.isEmpty())
        return;
    _invoiceIds.insert(clampedIndex(index, size_t(_invoiceIds.size())), identifier);
}

// Searches only the cached invoices and never triggers a load, so it returns null until invoices
// have been read.
AccountActivityPtr Client::invoiceForId(const QString &identifier) const
{
    const auto found
        = std::find_if(_invoices.begin(), _invoices.end(), [&identifier](const AccountActivityPtr &invoice) {
              return invoice->uniqueIdentifier() == identifier;
          });
    return found == _invoices.end() ? nullptr : *found;
}

void Client::mergeWithClient(Client &other)
{
    // Merging with itself is ignored, which keeps this client's ids from being cleared below.
    if (&other == this)
        return;
    AccountActivityList &mine = documentsOfKind(Invoices);
    // The other client's invoices are loaded through invoices() and restamped with this client's
    // id.
    for (const AccountActivityPtr &invoice : other.invoices()) {
        invoice->setClientIdentifier(_uniqueIdentifier);
        mine.push_back(invoice);
    }
    _projectIds += other._projectIds;
    _invoiceIds += other._invoiceIds;
    // Only the other client's id lists are emptied, so the ids now belong to this client alone.
    other._projectIds.clear();
    other._invoiceIds.clear();
}

// Payments

AccountActivityList Client::payments()
{
    // The first call reads the store. Later calls return the cached list by value.
    if (!_payments)
        loadPaymentsFromDisk();
    return *_payments;
}

void Client::insertObjectInPaymentsAtIndex(const AccountActivityPtr &payment, qsizetype index)
{
    if (!payment)
        return;
    // Read the file first: a payment added to a list never read would
    // replace the stored ones at the next write.
    if (!_payments)
        loadPaymentsFromDisk();
    // weak_from_this only locks when the client is owned by a shared pointer; otherwise the
    // payment gets an empty client.
    payment->setClient(weak_from_this().lock());
    // With an empty client id, the payment keeps whatever client identifier it already had.
    if (!_uniqueIdentifier.isEmpty())
        payment->setClientIdentifier(_uniqueIdentifier);
    _payments->insert(_payments->begin() + clampedIndex(index, _payments->size()), payment);
}

bool Client::replaceObjectInPaymentsAtIndexWithObject(qsizetype index, const AccountActivityPtr &payment)
{
    if (!_payments)
        loadPaymentsFromDisk();
    if (!payment || index < 0 || index >= qsizetype(_payments->size()))
        return false;
    payment->setClient(weak_from_this().lock());
    (*_payments)[size_t(index)] = payment;
    return true;
}

// Returns false for an out-of-range index. The change only reaches the file when
// writePaymentsToDisk runs.
bool Client::removeObjectFromPaymentsAtIndex(qsizetype index)
{
    if (!_payments)
        loadPaymentsFromDisk();
    if (index < 0 || index >= qsizetype(_payments->size()))
        return false;
    _payments->erase(_payments->begin() + index);
    return true;
}

void Client::loadPaymentsFromDisk()
{
    // Set before any early return, so a missing store or a failed read still counts as loaded and
    // is not retried.
    _payments = AccountActivityList();
    AccountActivityStore *store = AccountActivityStore::current();
    if (!store)
        return;
    // The documents go first: a payment's allocations attach to documents
    // that are registered by then.
    for (int kind = Invoices; kind <= Reminders; ++kind)
        documentsOfKind(kind);
    const Expected<AccountActivityList> stored = store->loadPayments(_paymentsIdentifier);
    if (!stored) {
        // The store keeps the file aside before the next write, so the
        // payments it holds can still be recovered by hand.
        consoleLine(QStringLiteral("server: payments of client %1 start empty: %2")
                        .arg(_uniqueIdentifier, stored.errorMessage()));
        return;
    }
    for (const AccountActivityPtr &payment : *stored) {
        // Null entries from the store are dropped.
        if (!payment)
            continue;
        payment->setClient(weak_from_this().lock());
        if (!_uniqueIdentifier.isEmpty())
            payment->setClientIdentifier(_uniqueIdentifier);
        _payments->push_back(payment);
    }
}

void Client::writePaymentsToDisk()
{
    // A failed write is only logged; callers get no result.
    const Expected<void> written = writePaymentsFile();
    if (!written)
        consoleLine(QStringLiteral("server: couldn't write payments file: ") + written.errorMessage());
}

Expected<void> Client::writePaymentsFile()
{
    // Never read means never changed: writing would put an empty list over
    // the stored payments.
    if (!_payments)
        return {};
    AccountActivityStore *store = AccountActivityStore::current();
    if (!store)
        return Error {
            QStringLiteral("No store of payments is installed to write %1").arg(_paymentsIdentifier)
        };
    return store->writePayments(_paymentsIdentifier, *_payments);
}

} // namespace tavrin
