/*
 * Converts a client to and from two stored forms. The first is the property-list dictionary read
 * by loadWithDictionary and fillFromStoredDictionary and written by dictionary(). The second is
 * the keyed archive of encodeWithCoder and initWithCoder. Filling reads the plain fields and
 * stored ids, settles a duplicate client id, and only then turns embedded older document
 * dictionaries into documents of their own. It ends by deriving overdue figures from the cached
 * open-invoice info. The archive also carries projects, invoices and estimates as objects, while
 * the dictionary keeps only their ids.
 */
#include "model/Client.h"
#include "model/ClientList.h"
#include "model/StoredValues.h"
#include "platform/Console.h"
#include "platform/KeyedArchiver.h"

#include <QVariantList>

namespace tavrin {

namespace {

// A stored number as the decimal it stood for (property lists keep reals).
std::optional<Decimal> decimalFromStored(const QVariant &value)
{
    // A missing or null value stays unset instead of becoming zero, so a client without a stored
    // balance keeps no balance.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    // Unlike decimalOf in the money code, an unparsable string gives no value rather than zero.
    if (value.typeId() == QMetaType::QString) {
        const std::optional<Decimal> parsed = Decimal::fromString(value.toString());
        return parsed;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Values that do not convert to a number, such as a list, give no value.
    return ok ? std::optional<Decimal>(Decimal::fromDouble(number)) : std::nullopt;
}

// Turns the document dictionaries older clients files hold in place of ids
// into documents of their own; answers the entries that did not make it.
QVariantList convertOlderDocuments(Client &client, const QVariantList &older, bool estimates)
{
    // With no current store, every entry is kept in its older form. Entries that are not
    // dictionaries are kept as well.
    AccountActivityStore *store = AccountActivityStore::current();
    QVariantList kept;
    for (const QVariant &entry : older) {
        const AccountActivityPtr document = store && entry.typeId() == QMetaType::QVariantMap
            ? store->documentWithDictionary(entry.toMap(), estimates)
            : nullptr;
        if (!document) {
            kept.append(entry);
            continue;
        }
        // Written before it is listed: a document whose file failed stays only
        // in the older form, which is written back and tried again next time.
        document->setClientIdentifier(client.uniqueIdentifier());
        const Expected<void> written = store->writeDocument(document);
        if (!written) {
            consoleLine(
                QStringLiteral("server: older document %1 of client %2 is kept as it was: %3")
                    .arg(document->uniqueIdentifier(), client.uniqueIdentifier(), written.errorMessage()));
            kept.append(entry);
            continue;
        }
        if (estimates)
            client.insertInEstimatesAtIndex(document, -1);
        else
            client.insertInInvoicesAtIndex(document, -1);
        // Estimates are added to the invoice id list too. An id already present from the stored
        // invoiceIds is not listed twice.
        if (!client.invoiceIds().contains(document->uniqueIdentifier()))
            client.insertInInvoiceIdsAtIndex(document->uniqueIdentifier(), client.invoiceIds().size());
    }
    // The kept entries become _olderInvoices or _olderEstimates, which dictionary() writes back
    // unchanged.
    return kept;
}

using stored::integerFromStored;
using stored::setIfPresent;
using stored::storedStrings;

} // namespace

ClientPtr Client::loadWithDictionary(const QVariantMap &dictionary)
{
    ClientPtr client = create();
    client->fillFromStoredDictionary(dictionary);
    // Registered only after filling, so the duplicate-id check in fillFromStoredDictionary sees
    // other clients and not this one.
    addClient(client);
    return client;
}

void Client::fillFromStoredDictionary(const QVariantMap &dictionary)
{
    const auto has = [&dictionary](const char *key) { return dictionary.contains(QLatin1String(key)); };
    const auto text
        = [&dictionary](const char *key) { return dictionary.value(QLatin1String(key)).toString(); };

    // Absent keys leave these fields as they were.
    if (has("lastProjectNumber"))
        _lastProjectNumber = text("lastProjectNumber");
    if (has("projectIds"))
        _projectIds = storedStrings(dictionary.value(QStringLiteral("projectIds")));
    if (has("addressBookId"))
        _uniqueIdentifier = text("addressBookId");
    if (has("lastName"))
        _lastName = text("lastName");
    if (has("clientCompany"))
        _clientCompany = text("clientCompany");
    if (has("firstName"))
        _firstName = text("firstName");
    // Read whether present or not, so a missing status becomes 0 and a missing availability
    // becomes false.
    _clientStatus = int(dictionary.value(QStringLiteral("clientStatus")).toLongLong());
    // No list yet, so nothing is written here.
    setClientAvailable(dictionary.value(QStringLiteral("clientAvailable")).toBool());
    if (has("paymentsIdentifier"))
        _paymentsIdentifier = text("paymentsIdentifier");
    _balance = decimalFromStored(dictionary.value(QStringLiteral("balance")));
    // A missing count stays unset, just as a missing balance does.
    _numberOverdueInvoices = integerFromStored(dictionary.value(QStringLiteral("numberOverdueInvoices")));
    _numberOverdueStatements = integerFromStored(dictionary.value(QStringLiteral("numberOverdueStatements")));
    if (has("groupRateIdentifier"))
        _groupRateIdentifier = text("groupRateIdentifier");

    const QStringList invoiceIds = storedStrings(dictionary.value(QStringLiteral("invoiceIds")));
    // Stored ids are inserted in their stored order, each at its own index.
    for (qsizetype index = 0; index < invoiceIds.size(); ++index)
        insertInInvoiceIdsAtIndex(invoiceIds.at(index), index);
    const QStringList deletedIds = storedStrings(dictionary.value(QStringLiteral("deletedProjectsIds")));
    for (qsizetype index = 0; index < deletedIds.size(); ++index)
        insertInDeletedProjectsIdsAtIndex(deletedIds.at(index), index);

    // An id already held by a registered client is replaced by a fresh one before any document is
    // converted under it.
    if (clientForId(_uniqueIdentifier)) {
        consoleLine(QStringLiteral("find duplicate client ids, creating new client id"));
        _uniqueIdentifier = uniqueClientId();
    }

    // After the stored ids and the final client id: the converted documents
    // then join the documents of those ids and are written under this client.
    _olderInvoices
        = convertOlderDocuments(*this, dictionary.value(QStringLiteral("invoices")).toList(), false);
    _olderEstimates
        = convertOlderDocuments(*this, dictionary.value(QStringLiteral("estimates")).toList(), true);

    _openInvoicesInfo = dictionary.value(QStringLiteral("openInvoicesInfo")).toList();
    // When the cache has entries, the counts read above are replaced by ones recounted against the
    // current time.
    updateStatusBasedOnOpenInvoicesInfo();
}

QVariantMap Client::dictionary()
{
    QVariantMap stored;
    stored.insert(QStringLiteral("deletedProjectsIds"), _deletedProjectsIds);
    // While some listed ids are not loaded, the stored ids are written unchanged. Otherwise the
    // ids of the loaded projects are written in list order. For example, 3 ids with 2 loaded
    // projects keeps the 3 ids.
    if (qsizetype(_projectIds.size()) > qsizetype(_projects.size())) {
        stored.insert(QStringLiteral("projectIds"), _projectIds);
    } else {
        QStringList loadedIds;
        for (const ProjectPtr &project : _projects)
            loadedIds.append(project->uniqueIdentifier());
        stored.insert(QStringLiteral("projectIds"), loadedIds);
    }
    stored.insert(QStringLiteral("clientAvailable"), _clientAvailable);
    stored.insert(QStringLiteral("invoiceIds"), _invoiceIds);
    // Optional figures are written only when set, so reading the dictionary back leaves them unset
    // again.
    if (_balance)
        stored.insert(QStringLiteral("balance"), QVariant::fromValue(*_balance));
    if (_numberOverdueInvoices)
        stored.insert(QStringLiteral("numberOverdueInvoices"), *_numberOverdueInvoices);
    if (_numberOverdueStatements)
        stored.insert(QStringLiteral("numberOverdueStatements"), *_numberOverdueStatements);
    stored.insert(QStringLiteral("addressBookId"), _uniqueIdentifier);
    setIfPresent(stored, QStringLiteral("lastName"), _lastName);
    setIfPresent(stored, QStringLiteral("firstName"), _firstName);
    setIfPresent(stored, QStringLiteral("clientCompany"), _clientCompany);
    setIfPresent(stored, QStringLiteral("lastProjectNumber"), _lastProjectNumber);
    stored.insert(QStringLiteral("clientStatus"), _clientStatus);
    setIfPresent(stored, QStringLiteral("paymentsIdentifier"), _paymentsIdentifier);
    setIfPresent(stored, QStringLiteral("groupRateIdentifier"), _groupRateIdentifier);
    // Refreshed just before writing. When the documents were never read, it keeps the cache as it
    // was read.
    updateOpenInvoicesInfo();
    if (!_openInvoicesInfo.isEmpty())
        stored.insert(QStringLiteral("openInvoicesInfo"), _openInvoicesInfo);
    // Older entries that failed to convert are written back, so the next load tries them again.
    if (!_olderInvoices.isEmpty())
        stored.insert(QStringLiteral("invoices"), _olderInvoices);
    if (!_olderEstimates.isEmpty())
        stored.insert(QStringLiteral("estimates"), _olderEstimates);
    return stored;
}

// Keyed form

void Client::encodeWithCoder(KeyedArchiver &coder) const
{
    // Wraps each element as an ObjectPtr so the archiver can encode any list of shared objects.
    const auto objects = [](const auto &list) {
        QVariantList encoded;
        for (const auto &object : list)
            encoded.append(QVariant::fromValue(ObjectPtr(object)));
        return encoded;
    };
    coder.encodeValue(objects(_projects), QStringLiteral("projects"));
    coder.encodeValue(_projectIds, QStringLiteral("projectIds"));
    coder.encodeString(_uniqueIdentifier, QStringLiteral("uniqueIdentifier"));
    coder.encodeValue(objects(_invoices), QStringLiteral("invoices"));
    coder.encodeValue(objects(_estimates), QStringLiteral("estimates"));
    // Writes the clientName() result, which initWithCoder reads straight into _clientName.
    coder.encodeString(clientName(), QStringLiteral("clientName"));
    coder.encodeString(_clientCompany, QStringLiteral("clientCompany"));
    coder.encodeString(_lastName, QStringLiteral("lastName"));
    coder.encodeString(_firstName, QStringLiteral("firstName"));
    coder.encodeString(_country, QStringLiteral("country"));
    coder.encodeString(_street, QStringLiteral("street"));
    coder.encodeString(_city, QStringLiteral("city"));
    coder.encodeString(_state, QStringLiteral("state"));
    coder.encodeString(_email, QStringLiteral("email"));
    coder.encodeString(_phone, QStringLiteral("phone"));
    coder.encodeString(_addressFull, QStringLiteral("addressFull"));
    if (_balance)
        coder.encodeValue(QVariant::fromValue(*_balance), QStringLiteral("balance"));
    if (_numberOverdueInvoices)
        coder.encodeInt(*_numberOverdueInvoices, QStringLiteral("numberOverdueInvoices"));
    // The archive holds no statement count, open-invoice cache or older documents; those exist
    // only in the dictionary form.
    coder.encodeValue(_invoiceValues, QStringLiteral("invoiceValues"));
}

bool Client::initWithCoder(KeyedUnarchiver &coder)
{
    _uniqueIdentifier = coder.decodeString(QStringLiteral("uniqueIdentifier"));
    _clientName = coder.decodeString(QStringLiteral("clientName"));
    _clientCompany = coder.decodeString(QStringLiteral("clientCompany"));
    _lastName = coder.decodeString(QStringLiteral("lastName"));
    _firstName = coder.decodeString(QStringLiteral("firstName"));
    _country = coder.decodeString(QStringLiteral("country"));
    _street = coder.decodeString(QStringLiteral("street"));
    _city = coder.decodeString(QStringLiteral("city"));
    _state = coder.decodeString(QStringLiteral("state"));
    _email = coder.decodeString(QStringLiteral("email"));
    _phone = coder.decodeString(QStringLiteral("phone"));
    _addressFull = coder.decodeString(QStringLiteral("addressFull"));
    _balance = decimalFromStored(coder.decodeValue(QStringLiteral("balance")));
    _numberOverdueInvoices = integerFromStored(coder.decodeValue(QStringLiteral("numberOverdueInvoices")));

    // Projects go through insertInProjectsAtIndex, so they are registered and take this client as
    // delegate. Elements that are not projects are dropped.
    for (const QVariant &element : coder.decodeValue(QStringLiteral("projects")).toList()) {
        if (auto project = std::dynamic_pointer_cast<Project>(element.value<ObjectPtr>()))
            insertInProjectsAtIndex(project, qsizetype(_projects.size()));
    }
    // Appended one by one; empty identifiers are skipped.
    for (const QString &identifier : storedStrings(coder.decodeValue(QStringLiteral("projectIds"))))
        insertInProjectIdsAtIndex(identifier, _projectIds.size());
    for (const QVariant &element : coder.decodeValue(QStringLiteral("invoices")).toList()) {
        if (auto invoice = std::dynamic_pointer_cast<AccountActivity>(element.value<ObjectPtr>()))
            insertInInvoicesAtIndex(invoice, qsizetype(_invoices.size()));
    }
    for (const QVariant &element : coder.decodeValue(QStringLiteral("estimates")).toList()) {
        if (auto estimate = std::dynamic_pointer_cast<AccountActivity>(element.value<ObjectPtr>()))
            insertInEstimatesAtIndex(estimate, qsizetype(_estimates.size()));
    }
    const QVariantMap values = coder.decodeValue(QStringLiteral("invoiceValues")).toMap();
    // Merged into any existing values, with decoded keys overwriting.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        _invoiceValues.insert(it.key(), it.value());
    return true;
}

} // namespace tavrin
