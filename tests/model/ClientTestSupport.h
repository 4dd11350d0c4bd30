/*
 * Supplies the doubles and fixture for client model tests. FakeActivity is an account activity
 * whose getters return its public fields and whose unneeded setters do nothing. FakeActivityStore
 * keeps on-disk documents, a registry of live records and payment files in hashes, and counts
 * reads and writes so tests can check how often the model touches disk. ClientTest installs a
 * fresh store and a manual clock into the model's globals before each test and removes them
 * afterwards. Its document() and payment() helpers build activities with their balance
 * contribution already worked out.
 */
#pragma once

#include "JobEventTestSupport.h"
#include "foundation/ObjectUtils.h"
#include "model/AccountActivity.h"
#include "model/Client.h"
#include "model/ClientList.h"
#include "model/ModelContext.h"
#include "platform/AddressBook.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <memory>

namespace tavrin::test {

// An account activity with plain fields: what the documents library answers,
// without its files. Overdue as documents are: open, not an estimate, due
// before now.
class FakeActivity final : public AccountActivity {
public:
    QString className() const override { return QStringLiteral("FakeActivity"); }

    QString uniqueIdentifier() const override { return id; }
    QString clientIdentifier() const override { return clientId; }
    void setClientIdentifier(const QString &identifier) override { clientId = identifier; }
    ObjectPtr clientSpec() const override { return nullptr; }
    void setClientSpec(const ObjectPtr &) override { }
    void setClient(const std::shared_ptr<Object> &owner) override { client = owner; }

    QString activityType() const override { return type; }
    void setActivityType(const QString &) override { }
    QString typeName() const override { return type; }
    // All three kind checks compare the one type string, so changing type moves an activity
    // between statement, estimate and reminder at once.
    bool isStatement() const override { return type == QLatin1String("activityTypeStatement"); }
    bool isEstimate() const override { return type == QLatin1String("activityTypeEstimate"); }
    bool isReminder() const override { return type == QLatin1String("activityTypeInvoiceReminder"); }

    int status() const override { return statusCode; }
    void setStatus(int value) override { statusCode = value; }
    QString statusName() const override { return {}; }
    bool canEdit() const override { return true; }
    bool canEditStatus() const override { return true; }
    // Status 2 counts as cancelled, while overdue() below needs status 0.
    bool isCancelled() const override { return statusCode == 2; }
    bool overdue() const override
    {
        // All four conditions must hold: payments and estimates never fall due, and neither does a
        // document without a valid due date. The comparison reads the installed Clock, so a
        // ManualClock decides it: at 1 June noon a due of day(5, 31) is overdue, but day(6, 1) is
        // not, because now must be strictly later.
        return !isEstimate() && type != QLatin1String("activityTypePayment") && due.isValid()
            && Clock::current().now() > due && statusCode == 0;
    }
    // Stays 0 even when overdue() is true, so no test can rely on a day count.
    int daysOverdue() const override { return 0; }

    std::optional<qint64> number() const override { return std::nullopt; }
    QString invoiceNumber() const override { return {}; }
    QDateTime date() const override { return when; }
    QDateTime dueDate() const override { return due; }
    QString shortDateString() const override { return {}; }
    QString notes() const override { return note; }

    std::optional<Decimal> amount() const override { return total; }
    // What the activity adds to the client balance, as opposed to amount(): the helpers make it 0
    // for estimates and negative for payments.
    std::optional<Decimal> amountForBalance() const override { return forBalance; }
    // balance() and displayBalance() both read running, which only setBalance() or a test changes.
    std::optional<Decimal> balance() const override { return running; }
    void setBalance(const Decimal &value) override { running = value; }
    std::optional<Decimal> displayBalance() const override { return running; }
    std::optional<double> taxes1() const override { return std::nullopt; }
    std::optional<double> taxes2() const override { return std::nullopt; }
    std::optional<Decimal> totalTaxes() const override { return std::nullopt; }

    const PaymentAllocationList &paymentAllocations() const override { return allocations; }
    void setPaymentAllocations(const PaymentAllocationList &list) override { allocations = list; }
    void insertObjectInPaymentAllocationsAtIndex(const PaymentAllocationPtr &, qsizetype) override { }
    Decimal payments() const override { return {}; }

    QByteArray invoiceData() const override { return {}; }
    void setInvoiceData(const QByteArray &) override { }
    QByteArray cachedPDFData() const override { return {}; }
    void setCachedPDFData(const QByteArray &) override { }
    QByteArray webArchiveData() const override { return {}; }
    QString XMLString() const override { return {}; }
    QString previewTabViewIdentifier() const override { return {}; }
    void setPreviewTabViewIdentifier(const QString &) override { }

    QString imageName() const override { return {}; }
    int imageSize() const override { return 0; }
    ActivityTextColor textColor() const override { return ActivityTextColor::Black; }
    QString headerText() const override { return {}; }
    ActivityText attributedInfo() const override { return {}; }
    ActivityText attributedBalance() const override { return {}; }
    void refreshAttributedInfo() override { }
    void refreshAttributedBalance() override { }
    QString deleteMessageTitle() const override { return {}; }
    QString deleteMessage() const override { return {}; }

    QVariantMap statementInfo() const override { return {}; }
    QVariantMap recordInfo() const override { return {}; }
    QVariantMap openStatusInfo() const override
    {
        // A missing total is reported as a default Decimal, and any type other than a statement,
        // estimates included, is labelled Invoice.
        QVariantMap info { { QStringLiteral("uniqueIdentifier"), id },
            { QStringLiteral("invoiceAmount"), QVariant::fromValue(total.value_or(Decimal())) },
            { QStringLiteral("type"),
                isStatement() ? QStringLiteral("Statement") : QStringLiteral("Invoice") } };
        // The dueDate key is left out rather than stored as an invalid date.
        if (due.isValid())
            info.insert(QStringLiteral("dueDate"), due);
        return info;
    }
    // Holds only the id, so passing it to documentWithDictionary() gives a zero amount.
    QVariantMap dictionary() const override { return { { QStringLiteral("uniqueIdentifier"), id } }; }
    AccountActivityPtr networkVersion() const override { return nullptr; }

    QString id;
    QString clientId;
    QString type = QStringLiteral("activityTypeInvoice");
    int statusCode = 0;
    QDateTime when;
    QDateTime due;
    QString note;
    std::optional<Decimal> total;
    std::optional<Decimal> forBalance;
    std::optional<Decimal> running;
    PaymentAllocationList allocations;
    // Held weakly, so an activity does not keep its owning client alive.
    std::weak_ptr<Object> client;
};

// The documents and payments "on disk", counting how often the model reads them.
class FakeActivityStore final : public AccountActivityStore {
public:
    AccountActivityPtr archivedInvoiceForId(const QString &identifier) override
    {
        // A registered record answers without counting. Every miss counts as one read, even when
        // the id is not on disk and a null pointer comes back.
        if (AccountActivityPtr registered = registry.value(identifier))
            return registered;
        ++documentReads;
        return onDisk.value(identifier);
    }
    void addArchivedInvoice(const AccountActivityPtr &record) override
    {
        // Keyed by uniqueIdentifier, so adding a second record with the same id replaces the
        // first.
        registry.insert(record->uniqueIdentifier(), record);
    }
    void removeArchivedInvoice(const AccountActivityPtr &record) override
    {
        registry.remove(record->uniqueIdentifier());
    }
    // The older dictionary form: its id and amount.
    AccountActivityPtr documentWithDictionary(const QVariantMap &dictionary, bool estimate) override
    {
        auto made = std::make_shared<FakeActivity>();
        made->id = dictionary.value(QStringLiteral("uniqueIdentifier")).toString();
        if (estimate)
            made->type = QStringLiteral("activityTypeEstimate");
        // A missing invoiceAmount reads as 0.
        made->total = Decimal::fromDouble(dictionary.value(QStringLiteral("invoiceAmount")).toDouble());
        // Estimates add nothing to the balance.
        made->forBalance = estimate ? Decimal() : *made->total;
        return made;
    }
    Expected<void> writeDocument(const AccountActivityPtr &document) override
    {
        // Ids in unwritableDocuments fail before onDisk is touched, so any earlier copy stays
        // readable.
        if (unwritableDocuments.contains(document->uniqueIdentifier()))
            return makeError(QStringLiteral("disk full"));
        onDisk.insert(document->uniqueIdentifier(), document);
        return {};
    }
    AccountActivityPtr paymentWithDictionary(const QVariantMap &) override { return nullptr; }
    Expected<AccountActivityList> loadPayments(const QString &paymentsIdentifier) override
    {
        // The count and the registry snapshot come before the failure check. A damaged file
        // therefore still counts as a read, and tests can see which records were live when
        // payments were loaded.
        ++paymentReads;
        registeredAtPaymentRead = registry.keys();
        if (unreadablePayments.contains(paymentsIdentifier))
            return makeError(QStringLiteral("payments file %1 is damaged").arg(paymentsIdentifier));
        // An unknown id gives an empty list, not an error.
        return paymentFiles.value(paymentsIdentifier);
    }
    Expected<void> writePayments(
        const QString &paymentsIdentifier, const AccountActivityList &payments) override
    {
        // Replaces any earlier list for the id.
        paymentFiles.insert(paymentsIdentifier, payments);
        ++paymentWrites;
        return {};
    }

    QHash<QString, AccountActivityPtr> onDisk;
    // Live records added by the model, consulted before onDisk.
    QHash<QString, AccountActivityPtr> registry;
    QHash<QString, AccountActivityList> paymentFiles;
    QSet<QString> unwritableDocuments;
    QSet<QString> unreadablePayments;
    // Registry keys captured at the most recent loadPayments() call.
    QStringList registeredAtPaymentRead;
    int documentReads = 0;
    int paymentReads = 0;
    int paymentWrites = 0;
};

// Every client test starts from an empty model, a data folder, address book
// and activity store of its own, and a clock fixed at noon on 1 June 2024.
class ClientTest : public ::testing::Test {
protected:
    ClientTest()
    {
        // Points the user data folder into the test's temporary folder, so anything written there
        // is isolated and removed with it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("xdg"))));
        UserDefaults::standard().setObject(
            m_root.filePath(QStringLiteral("root")), QStringLiteral("RootDirectory"));
        AddressBook::resetSharedAddressBook();
        // The model is reset before the store and clock are installed, so no state from a previous
        // test meets the new doubles.
        ModelContext::reset();
        AccountActivityStore::install(store);
        Clock::install(clock);
    }
    ~ClientTest() override
    {
        // Teardown resets the model first, while the store and clock are still installed, then
        // uninstalls them and clears the defaults keys tests may have set.
        ModelContext::reset();
        AccountActivityStore::install(nullptr);
        Clock::install(nullptr);
        AddressBook::resetSharedAddressBook();
        UserDefaults::standard().removeObjectForKey(QStringLiteral("RootDirectory"));
        UserDefaults::standard().removeObjectForKey(QStringLiteral("clientsSortedByName"));
        UserDefaults::standard().removeObjectForKey(QStringLiteral("projectNumbersIncrementSelection"));
        qputenv("XDG_DATA_HOME", m_previousXdg);
    }

    // For example, day(6, 1) is 2024-06-01 12:00 UTC, and day(1, 15, 2023) is 2023-01-15 12:00
    // UTC.
    static QDateTime day(int month, int dayOfMonth, int year = 2024)
    {
        return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
    }

    // The amount is parsed from a string, so decimal values stay exact. Passing onDisk as false
    // builds the document without putting it in the store, so the model cannot read it back.
    std::shared_ptr<FakeActivity> document(const QString &id, const char *amount, const QDateTime &date,
        const QDateTime &due = {}, const char *type = "activityTypeInvoice", bool onDisk = true)
    {
        auto made = std::make_shared<FakeActivity>();
        made->id = id;
        made->type = QString::fromLatin1(type);
        made->when = date;
        made->due = due;
        made->total = Decimal::fromString(QString::fromLatin1(amount));
        // Estimates add nothing to the balance.
        made->forBalance = made->isEstimate() ? Decimal() : *made->total;
        if (onDisk)
            store->onDisk.insert(id, made);
        return made;
    }

    std::shared_ptr<FakeActivity> payment(const char *amount, const QDateTime &date)
    {
        auto made = std::make_shared<FakeActivity>();
        // Payments get a generated id and are never put on disk here; tests place them in
        // paymentFiles themselves.
        made->id = ANObjectUtils::generateUniqueId();
        made->type = QStringLiteral("activityTypePayment");
        made->when = date;
        made->total = Decimal::fromString(QString::fromLatin1(amount));
        // A payment of "50" adds -50 to the balance.
        made->forBalance = -*made->total;
        return made;
    }

    QString clientsFilePath() const { return ClientList::clientsFilePath(); }

    // Member initializers run before the constructor body, so this captures the variable before
    // the body changes it.
    QByteArray m_previousXdg = qgetenv("XDG_DATA_HOME");
    QTemporaryDir m_root;
    std::shared_ptr<FakeActivityStore> store = std::make_shared<FakeActivityStore>();
    // The clock starts at noon on 1 June 2024 and moves only when a test sets it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(day(6, 1));
    PinnedLocale m_locale { "en_US" };
};

} // namespace tavrin::test
