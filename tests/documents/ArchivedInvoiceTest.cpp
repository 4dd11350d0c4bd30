/*
 * Checks how archived invoices are written to their record folders and read back from the
 * "Attributes" property list alone, and how stored keys decide status, balance and kind.
 * Table-driven cases trace status against payment allocations and overdue state against a fixed
 * clock, along with the list texts, header texts and icons derived from them. Further tests cover
 * identifiers that are not plain record names, the registry and the "Deleted" folder, the light
 * network copy, and keyed-archive round trips. A recording project store shows the order of
 * project loads and writes when billed job events are marked.
 */
#include "DocumentsTestSupport.h"
#include "documents/ArchivedStatement.h"
#include "documents/BilledProjects.h"
#include "documents/DocumentsContext.h"
#include "documents/InvoiceReminder.h"
#include "foundation/XNSDate.h"
#include "model/JobEventGroup.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Takes the setup and helpers of DocumentsTest and adds nothing of its own.
class ArchivedInvoiceTest : public DocumentsTest { };

// The property-list file inside each record folder, which is the only file read when loading.
QString attributesPath(const QString &folder)
{
    return folder + QStringLiteral("/Attributes");
}

// A failing ASSERT here leaves only this helper, not the calling test, so the test goes on and
// fails at its later checks.
void writeAttributes(const QString &folder, const QVariantMap &stored)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(plist::writeFile(attributesPath(folder), stored));
}

// A minimal stored record: identifier, amount, and a date string with a UTC offset.
QVariantMap storedInvoice(const QString &identifier)
{
    return {
        { QStringLiteral("uniqueIdentifier"), identifier },
        { QStringLiteral("invoiceAmount"), 100.0 },
        { QStringLiteral("date"), QStringLiteral("2024-05-01 09:30:00 +0200") },
    };
}

TEST_F(ArchivedInvoiceTest, FolderHoldsEveryFileAndAttributesAloneReadBack)
{
    auto record = invoice(250.5);
    record->setClientIdentifier(QStringLiteral("client-1"));
    record->setInvoiceData(QByteArrayLiteral("{\\rtf1 invoice}"));
    record->setPersistentPDFData(QByteArrayLiteral("%PDF-1.4 stamped"));
    record->setWebArchiveData(QByteArrayLiteral("web archive"));
    record->setXMLString(QStringLiteral("<Invoice>Müller</Invoice>"));
    record->setDueDate(at(2024, 6, 1, 12));
    record->setNotes(QStringLiteral("net 30"));
    record->setTaxes1(12.5);
    record->setJobEventIDs({ QStringLiteral("e1"), QStringLiteral("e2") });
    record->setProjectIDs({ QStringLiteral("p1") });
    record->setPrintInfo(PrintInfo {});
    record->setReminderIDs(QStringList { QStringLiteral("r1") });
    ASSERT_TRUE(record->writeToDisk());

    const QString folder
        = ArchivedInvoice::savePath() + QLatin1Char('/') + record->uniqueIdentifier() + ".invoice";
    EXPECT_TRUE(QFileInfo(folder + "/RichText.rtfd").isDir());
    EXPECT_EQ(readWholeFile(folder + "/PDF.pdf").value(), record->persistentPDFData());
    EXPECT_EQ(QString::fromUtf8(readWholeFile(folder + "/Invoice.xml").value()), record->XMLString());

    // Only "Attributes" is read: the other files may go without loss.
    QFile::remove(folder + "/PDF.pdf");
    QFile::remove(folder + "/Invoice.xml");
    QDir(folder + "/RichText.rtfd").removeRecursively();
    // Loading still works after the PDF, XML and rich-text files are gone.
    const ArchivedInvoicePtr loaded = ArchivedInvoice::loadArchivedInvoiceWithId(record->uniqueIdentifier());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->className(), "ArchivedInvoice");
    EXPECT_EQ(loaded->invoiceData(), record->invoiceData());
    EXPECT_EQ(loaded->persistentPDFData(), record->persistentPDFData());
    EXPECT_EQ(loaded->webArchiveData(), record->webArchiveData());
    EXPECT_EQ(loaded->XMLString(), record->XMLString());
    // The date loses its milliseconds on the round trip, so 12:00:00.250 comes back as 12:00:00;
    // the expected value drops them in the same way.
    EXPECT_EQ(loaded->date(), record->date().addMSecs(-record->date().time().msec()));
    EXPECT_EQ(loaded->dueDate(), record->dueDate());
    EXPECT_EQ(loaded->invoiceAmount(), 250.5);
    EXPECT_EQ(loaded->taxes1(), 12.5);
    // taxes2 was never set and reads back as empty.
    EXPECT_FALSE(loaded->taxes2());
    EXPECT_EQ(loaded->jobEventIDs(), record->jobEventIDs());
    EXPECT_EQ(loaded->projectIDs(), record->projectIDs());
    EXPECT_EQ(loaded->clientIdentifier(), "client-1");
    EXPECT_EQ(loaded->notes(), "net 30");
    EXPECT_EQ(loaded->printInfo(), PrintInfo {});
    // Reminder identifiers are written for older readers but never read back.
    EXPECT_FALSE(loaded->reminderIDs());
}

TEST_F(ArchivedInvoiceTest, StoredStatusRules)
{
    struct Case {
        const char *name;
        QVariantMap keys;
        int status;
    };
    // The "paid" key overrides "status" both ways. An estimate stored as paid (1) opens as open
    // (0), while a canceled estimate (2) keeps its status.
    const Case cases[] = {
        { "paid key wins over status", { { "paid", true }, { "status", 0 } }, 1 },
        { "paid NO wins over status 1", { { "paid", false }, { "status", 1 } }, 0 },
        { "status alone", { { "status", 2 } }, 2 },
        { "estimate stored paid opens", { { "status", 1 }, { "isEstimate", true } }, 0 },
        { "estimate canceled stays", { { "status", 2 }, { "isEstimate", true } }, 2 },
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh base dictionary, and insert merges the case's keys over
        // it.
        QVariantMap stored = storedInvoice(QStringLiteral("A0000000-0000-0000-0000-000000000001"));
        stored.insert(c.keys);
        auto record = std::make_shared<ArchivedInvoice>();
        record->loadWithDictionary(stored);
        EXPECT_EQ(record->status(), c.status) << c.name;
    }
}

TEST_F(ArchivedInvoiceTest, EstimateAndCanceledInvoiceAddNothingToTheBalance)
{
    QVariantMap stored = storedInvoice(QStringLiteral("A0000000-0000-0000-0000-000000000001"));
    stored.insert(QStringLiteral("isEstimate"), true);
    stored.insert(QStringLiteral("status"), 1);
    stored.insert(QStringLiteral("balance"), 80.0);
    auto estimate = std::make_shared<ArchivedInvoice>();
    estimate->loadWithDictionary(stored);
    // The stored balance of 80 is ignored for an estimate, which reports zero both as its balance
    // and as its share of the balance.
    EXPECT_EQ(estimate->balance(), Decimal::zero());
    EXPECT_EQ(estimate->amountForBalance(), Decimal::zero());
    EXPECT_EQ(estimate->activityType(), "activityTypeEstimate");
    EXPECT_TRUE(estimate->statusName().isNull());
    EXPECT_FALSE(estimate->canEditStatus());

    auto canceled = invoice(30.0, 2);
    canceled->setBalance(dec("30"));
    // A canceled invoice adds nothing to the balance although its own balance is 30, and it shows
    // no balance.
    EXPECT_EQ(canceled->amountForBalance(), Decimal::zero());
    EXPECT_FALSE(canceled->displayBalance());
    canceled->refreshAttributedInfo();
    ASSERT_EQ(canceled->attributedBalance().size(), 1);
    EXPECT_EQ(plainText(canceled->attributedInfo()), "Invoice 7 Canceled");
}

TEST_F(ArchivedInvoiceTest, UnknownAndMistypedStoredValuesAreIgnored)
{
    QVariantMap stored = storedInvoice(QStringLiteral("A0000000-0000-0000-0000-000000000001"));
    // An unknown key, an int where notes expect text, bytes that are not an archive, and an
    // infinite amount are each dropped without rejecting the record.
    stored.insert(QStringLiteral("aKeyFromTheFuture"), QVariantList { 1, 2 });
    stored.insert(QStringLiteral("notes"), 42);
    stored.insert(QStringLiteral("paymentAllocations"), QByteArrayLiteral("not an archive"));
    stored.insert(QStringLiteral("invoiceAmount"), qInf());
    auto record = std::make_shared<ArchivedInvoice>();
    record->loadWithDictionary(stored);
    EXPECT_TRUE(record->notes().isNull());
    EXPECT_TRUE(record->paymentAllocations().empty());
    EXPECT_EQ(record->invoiceAmount(), 0.0);
    // The identifier is still read, so the other bad values did not stop the load.
    EXPECT_EQ(record->uniqueIdentifier(), "A0000000-0000-0000-0000-000000000001");
}

TEST_F(ArchivedInvoiceTest, FolderWithoutExtensionLoadsAndMissingAttributesYieldNil)
{
    const QString old = QStringLiteral("B0000000-0000-0000-0000-000000000002");
    // The folder is written without ".invoice", which older folders lack, and it is still found.
    writeAttributes(ArchivedInvoice::savePath() + QLatin1Char('/') + old, storedInvoice(old));
    const ArchivedInvoicePtr loaded = ArchivedInvoice::loadArchivedInvoiceWithId(old);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->uniqueIdentifier(), old);
    // The stored "+0200" date string becomes the same instant as the ISO form with +02:00.
    EXPECT_EQ(
        loaded->date(), QDateTime::fromString(QStringLiteral("2024-05-01T09:30:00+02:00"), Qt::ISODate));

    const QString empty = QStringLiteral("C0000000-0000-0000-0000-000000000003");
    QDir().mkpath(ArchivedInvoice::savePath() + QLatin1Char('/') + empty + ".invoice");
    console.clear();
    // A folder with no Attributes gives a null record and exactly one console line naming the
    // identifier.
    EXPECT_FALSE(ArchivedInvoice::loadArchivedInvoiceWithId(empty));
    EXPECT_THAT(console.lines(),
        ElementsAre(
            QStringLiteral("server: dictionary in invoice file %1 appears to be bad or missing").arg(empty)));
    // An empty identifier gives a null record.
    EXPECT_FALSE(ArchivedInvoice::loadArchivedInvoiceWithId(QString()));
}

TEST_F(ArchivedInvoiceTest, IdentifiersThatAreNoRecordNamesNeverTouchTheDisk)
{
    // A file an identifier could reach by climbing out of "Invoices".
    const QString outside = dataFolderPath() + QStringLiteral("/secret");
    writeAttributes(outside, storedInvoice(QStringLiteral("D0000000-0000-0000-0000-000000000004")));
    // Each identifier holds a separator or "..". Loading, writing and the move-to-deleted write
    // must all fail for each one.
    for (const QString &identifier : { QStringLiteral("../secret"), QStringLiteral("/etc"),
             QStringLiteral("D0000000-0000-0000-0000-00000000000/"), QStringLiteral("..") }) {
        EXPECT_FALSE(ArchivedInvoice::loadArchivedInvoiceWithId(identifier)) << identifier.toStdString();
        auto record = invoice(1.0);
        record->setUniqueIdentifier(identifier);
        EXPECT_FALSE(record->writeToDisk()) << identifier.toStdString();
        EXPECT_FALSE(record->writeToDeleteDirectory()) << identifier.toStdString();
    }
    // The Invoices folder is never created, and the file outside it is left in place.
    EXPECT_FALSE(QFileInfo::exists(ArchivedInvoice::savePath()));
    EXPECT_TRUE(QFileInfo::exists(attributesPath(outside)));
}

TEST_F(ArchivedInvoiceTest, RegistryAndDeletedFolder)
{
    auto record = invoice(100.0);
    ASSERT_TRUE(record->writeToDisk());

    // Read from disk, but not registered by the look-up.
    const ArchivedInvoicePtr fromDisk = ArchivedInvoice::archivedInvoiceForId(record->uniqueIdentifier());
    // Looked up by identifier, the record is read from disk as a new object each time, because the
    // look-up does not register it.
    ASSERT_TRUE(fromDisk);
    EXPECT_NE(fromDisk, record);
    EXPECT_NE(ArchivedInvoice::archivedInvoiceForId(record->uniqueIdentifier()), fromDisk);

    // Once registered, the look-up returns that same instance.
    ArchivedInvoice::addArchivedInvoice(record);
    EXPECT_EQ(ArchivedInvoice::archivedInvoiceForId(record->uniqueIdentifier()), record);

    // Removal moves the folder under deletedPath(), where its Attributes remain, and unregisters
    // the record.
    ArchivedInvoice::removeArchivedInvoice(record);
    const QString name = record->uniqueIdentifier() + ".invoice";
    EXPECT_FALSE(QFileInfo::exists(ArchivedInvoice::savePath() + QLatin1Char('/') + name));
    EXPECT_TRUE(QFileInfo::exists(attributesPath(ArchivedInvoice::deletedPath() + QLatin1Char('/') + name)));
    EXPECT_FALSE(ArchivedInvoice::archivedInvoiceForId(record->uniqueIdentifier()));
}

TEST_F(ArchivedInvoiceTest, FailedCopyToDeletedKeepsTheLiveFolder)
{
    auto record = invoice(100.0);
    ASSERT_TRUE(record->writeToDisk());
    // A plain file where the "Deleted" folder should be.
    ASSERT_TRUE(writeFileAtomically(ArchivedInvoice::deletedPath(), QByteArrayLiteral("x")));
    EXPECT_FALSE(record->writeToDeleteDirectory());
    // The live folder is still loadable, so it is not removed when the copy fails.
    EXPECT_TRUE(ArchivedInvoice::loadArchivedInvoiceWithId(record->uniqueIdentifier()));
}

TEST_F(ArchivedInvoiceTest, StatusFollowsTheAllocations)
{
    struct Case {
        const char *name;
        double amount;
        std::vector<const char *> allocations;
        int before;
        int after;
    };
    // Allocations are negative amounts. -60 and -40 settle 100 fully. -99.996 rounds to -100.00 at
    // the cent. A partial payment keeps paid as paid and reopens a canceled invoice. Without
    // allocations the manual status stays. A zero amount with a "0" allocation is open.
    // Overpayment counts as paid.
    const Case cases[] = {
        { "settled in full", 100.0, { "-60", "-40" }, 0, 1 },
        { "settled to the cent after rounding", 100.0, { "-99.996" }, 0, 1 },
        { "part paid, open stays open", 100.0, { "-40" }, 0, 0 },
        { "part paid, canceled reopens", 100.0, { "-40" }, 2, 0 },
        { "part paid, paid stays paid", 100.0, { "-40" }, 1, 1 },
        { "no allocations keep a manual status", 100.0, {}, 2, 2 },
        { "no allocations keep paid", 100.0, {}, 1, 1 },
        { "zero amount without allocations", 0.0, {}, 2, 2 },
        { "zero amount, zero allocations, open", 0.0, { "0" }, 0, 0 },
        { "zero amount, zero allocations, canceled", 0.0, { "0" }, 2, 0 },
        { "overpaid is paid, not open", 100.0, { "-140" }, 0, 1 },
        { "overpaid canceled is paid", 100.0, { "-100", "-20" }, 2, 1 },
    };
    for (const Case &c : cases) {
        auto record = invoice(c.amount, c.before);
        for (const char *amount : c.allocations)
            record->setPaymentAllocations([&] {
                PaymentAllocationList list = record->paymentAllocations();
                list.push_back(allocation(record->uniqueIdentifier(), amount));
                return list;
            }());
        record->updateStatus();
        EXPECT_EQ(record->status(), c.after) << c.name;
    }
}

TEST_F(ArchivedInvoiceTest, OverdueFromTheDueMomentAndDaysFromTheDueDay)
{
    // The clock stands at 2024-05-10 15:00.
    struct Case {
        const char *name;
        QDateTime due;
        int status;
        bool estimate;
        bool overdue;
        int days;
        QString subtitle;
    };
    // Overdue compares the due moment with the clock: due at 17:00 on the clock's day is not
    // overdue, and at 09:00 it is, showing "due today". The day counts fit whole days, cut toward
    // zero, from the start of the due day to the clock, so due the evening before gives 1 and due
    // a week ahead gives -6.
    const Case cases[] = {
        { "due later today", at(2024, 5, 10, 17), 0, false, false, 0, "100.00 due on 5/10/24" },
        { "due earlier today", at(2024, 5, 10, 9), 0, false, true, 0, "100.00 due today" },
        { "due yesterday evening", at(2024, 5, 9, 23), 0, false, true, 1, "100.00 1 day overdue" },
        { "three days", at(2024, 5, 7, 12), 0, false, true, 3, "100.00 3 days overdue" },
        { "paid is never overdue", at(2024, 5, 7, 12), 1, false, false, 3, "100.00 paid" },
        { "estimate is never overdue", at(2024, 5, 7, 12), 0, true, false, 3, "100.00" },
        { "due tomorrow", at(2024, 5, 11, 9), 0, false, false, 0, "100.00 due on 5/11/24" },
        { "due next week", at(2024, 5, 17, 9), 0, false, false, -6, "100.00 due on 5/17/24" },
    };
    for (const Case &c : cases) {
        auto record = invoice(100.0, c.status);
        record->setIsEstimate(c.estimate);
        record->setDueDate(c.due);
        EXPECT_EQ(record->overdue(), c.overdue) << c.name;
        EXPECT_EQ(record->daysOverdue(), c.days) << c.name;
        // The predicate used for filtering must agree with overdue() for every case.
        EXPECT_EQ(ArchivedInvoice::overduePredicate()(*record), c.overdue) << c.name;
        record->refreshAttributedInfo();
        ASSERT_EQ(record->attributedInfo().size(), 2) << c.name;
        EXPECT_EQ(record->attributedInfo().at(1).text, c.subtitle) << c.name;
        // Only overdue records use the alert style and the alert icon; estimates that are not
        // overdue get the template icon.
        EXPECT_EQ(record->attributedInfo().at(1).style,
            c.overdue ? ActivityTextStyle::AlertSubTitle : ActivityTextStyle::SubTitle)
            << c.name;
        EXPECT_EQ(record->imageName(),
            c.overdue ? "alert.png" : (c.estimate ? "template_editor.png" : "Invoice_simple.png"))
            << c.name;
    }
}

TEST_F(ArchivedInvoiceTest, ListTextsByStatus)
{
    auto open = invoice(1234.5, 0);
    open->setDate(at(2024, 5, 2, 10));
    open->setBalance(dec("1500"));
    open->refreshAttributedInfo();
    // An open invoice shows "(Open)" and, having no due date, says so.
    EXPECT_EQ(plainText(open->attributedInfo()), "Invoice 7 (Open)\n1,234.50 has no due date");
    // The balance column shows the blue short date above the stored balance of 1,500.00, not the
    // amount of 1,234.50.
    EXPECT_EQ(open->attributedBalance(),
        (ActivityText {
            { "5/2/24", ActivityTextStyle::BlueSubTitle }, { "\n1,500.00", ActivityTextStyle::SubTitle } }));
    EXPECT_EQ(open->headerText(), "Invoice :: Open :: 1,234.50");

    open->setStatus(1);
    open->refreshAttributedInfo();
    // When paid, the text splits into a main title and a subtitle ending in "paid".
    EXPECT_EQ(open->attributedInfo(),
        (ActivityText { { "Invoice 7\n", ActivityTextStyle::MainTitle },
            { "1,234.50 paid", ActivityTextStyle::SubTitle } }));

    auto estimate = invoice(50.0, 0);
    estimate->setIsEstimate(true);
    estimate->setInvoiceNumber(QString());
    estimate->refreshAttributedInfo();
    // An estimate with an empty number shows 0 and has no status word in its header.
    EXPECT_EQ(plainText(estimate->attributedInfo()), "Estimate 0\n50.00");
    EXPECT_EQ(estimate->headerText(), "Estimate :: 50.00");
    EXPECT_EQ(
        plainText(estimate->attributedBalance()), XNSDate::localizedShortFormatString(estimate->date()));
}

TEST_F(ArchivedInvoiceTest, NumbersAndKeyedChanges)
{
    auto record = invoice(10.0);
    // An int value is stored as its text, "42".
    EXPECT_TRUE(record->setValueForKey(42, QStringLiteral("invoiceNumber")));
    EXPECT_EQ(record->invoiceNumber(), "42");
    EXPECT_TRUE(record->setValueForKey(QStringLiteral("0815-A"), QStringLiteral("invoiceNumber")));
    EXPECT_EQ(record->invoiceNumber(), "0815-A");
    // number() reads 815 from "0815-A" while invoiceNumber keeps the text unchanged.
    EXPECT_EQ(record->number(), 815);
    EXPECT_EQ(record->displayNumber(), "815");
    // Setting "number" rewrites invoiceNumber as text.
    EXPECT_TRUE(record->setValueForKey(7, QStringLiteral("number")));
    EXPECT_EQ(record->invoiceNumber(), "7");

    // Keys a dictionary from the billing list carries are taken and ignored.
    for (const char *key : { "isReminder", "isStatement", "canEditStatus", "canEditTaxes" })
        EXPECT_TRUE(record->setValueForKey(true, QLatin1String(key))) << key;
    // These keys are accepted but do not change the record's kind.
    EXPECT_FALSE(record->isReminder());
    EXPECT_FALSE(record->isStatement());
    EXPECT_TRUE(
        record->setValueForKey(QStringLiteral("activityTypeStatement"), QStringLiteral("activityType")));
    // An incoming activityType is accepted and ignored; the kind stays invoice.
    EXPECT_EQ(record->activityType(), "activityTypeInvoice");

    EXPECT_TRUE(record->setValueForKey(true, QStringLiteral("paid")));
    EXPECT_EQ(record->IIFPaid(), "Y");
    // Through setValueForKey, "paid" sets only the IIF flag and leaves status at 0, unlike
    // loadWithDictionary, where "paid" decides status.
    EXPECT_EQ(record->status(), 0);
}

TEST_F(ArchivedInvoiceTest, NetworkVersionIsLightAndKeptPerRecord)
{
    auto record = invoice(100.0);
    record->setInvoiceData(QByteArrayLiteral("rtfd"));
    record->setWebArchiveData(QByteArrayLiteral("web"));
    record->setPersistentPDFData(QByteArrayLiteral("pdf"));
    record->setPaymentAllocations({ allocation(record->uniqueIdentifier(), "-10") });
    TVRPaymentAllocation::addPaymentAllocation(record->paymentAllocations().front());

    const auto first = record->archivedNetworkVersion();
    // The network copy drops rich text and the web archive but keeps the PDF.
    EXPECT_TRUE(first->invoiceData().isEmpty());
    EXPECT_TRUE(first->webArchiveData().isEmpty());
    EXPECT_EQ(first->persistentPDFData(), "pdf");
    EXPECT_EQ(first->uniqueIdentifier(), record->uniqueIdentifier());

    record->setNotes(QStringLiteral("changed"));
    const auto second = record->archivedNetworkVersion();
    // A second call returns the same copy object, refreshed with the latest notes.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->notes(), "changed");
    // The copy's allocations never replace the live one in the registry.
    EXPECT_EQ(TVRPaymentAllocation::paymentAllocationWithIdentifier(
                  record->paymentAllocations().front()->uniqueIdentifier()),
        record->paymentAllocations().front());
}

TEST_F(ArchivedInvoiceTest, KeyedArchiveKeepsKindAndAllocations)
{
    auto reminder = std::make_shared<InvoiceReminder>();
    reminder->setAttachedActivityID(QStringLiteral("E0000000-0000-0000-0000-000000000005"));
    auto statement = std::make_shared<ArchivedStatement>();
    statement->setInvoiceAmount(5.0);
    auto plain = invoice(100.0);
    plain->setPaymentAllocations({ allocation(plain->uniqueIdentifier(), "-25") });

    for (const ArchivedInvoicePtr &record :
        { ArchivedInvoicePtr(reminder), ArchivedInvoicePtr(statement), plain }) {
        const auto decoded
            = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(record));
        ASSERT_TRUE(decoded) << decoded.errorMessage().toStdString();
        const auto copy = std::dynamic_pointer_cast<ArchivedInvoice>(decoded.value());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->className(), record->className());
        // Equal dictionaries show that the subclass, the fields and the allocations all survive
        // the archive.
        EXPECT_EQ(copy->dictionary(), record->dictionary());
        // Decoding draws the list texts at once.
        EXPECT_FALSE(copy->attributedInfo().isEmpty());
    }
}

// Records what a document asks of the project store, in order.
class RecordingProjects : public BilledProjects {
public:
    bool loadProject(const QString &identifier) override
    {
        calls.append("load " + identifier);
        // Only the identifier "missing" fails to load.
        return identifier != "missing";
    }
    void writeProject(const QString &identifier) override { calls.append("write " + identifier); }
    QStringList calls;
};

TEST_F(ArchivedInvoiceTest, BilledJobEventsAreMarkedBetweenLoadingAndWritingTheirProjects)
{
    auto projects = std::make_shared<RecordingProjects>();
    BilledProjects::install(projects);
    JobEventPtr billed = JobEventGroup::jobEventByType(FlatRateJobEventType);
    billed->setUniqueIdentifier(QStringLiteral("event-1"));
    JobEventGroup::addJobEvent(billed);

    auto record = invoice(100.0);
    record->setProjectIDs({ QStringLiteral("project-1"), QStringLiteral("missing") });
    record->setJobEventIDs({ QStringLiteral("event-1"), QStringLiteral("unknown-event") });

    record->setInvoicedJobEventsPaidStatus(true);
    EXPECT_EQ(billed->jobEventPaid(), 1);
    record->setInvoicedJobEventsStatus(0);
    EXPECT_EQ(billed->jobEventPaid(), 0);
    // Every project is loaded before any event is marked, and only the project that loaded is
    // written. The unknown event is skipped. Each of the two calls repeats this order.
    EXPECT_THAT(projects->calls,
        ElementsAre("load project-1", "load missing", "write project-1", "load project-1", "load missing",
            "write project-1"));
    // Uninstalled so later tests do not record into this store.
    BilledProjects::install(nullptr);
}

TEST_F(ArchivedInvoiceTest, DictionariesForTheBillingList)
{
    auto record = invoice(80.0);
    record->setClientIdentifier(QStringLiteral("client-1"));
    record->setDueDate(at(2024, 5, 1));
    record->setTaxes1(4.0);

    const QVariantMap info = record->statementInfo();
    // Fifteen keys in all. taxes2 is present but holds an invalid value. The due date nine days
    // before the fixed clock gives "Overdue" and 9.
    EXPECT_EQ(info.size(), 15);
    EXPECT_TRUE(info.contains(QStringLiteral("taxes2")));
    EXPECT_FALSE(info.value(QStringLiteral("taxes2")).isValid());
    EXPECT_EQ(info.value(QStringLiteral("totalTaxes")).value<Decimal>(), dec("4"));
    EXPECT_EQ(info.value(QStringLiteral("statusName")), "Overdue");
    EXPECT_EQ(info.value(QStringLiteral("daysOverdue")).toInt(), 9);

    // recordInfo holds exactly these four keys.
    EXPECT_EQ(record->recordInfo(),
        (QVariantMap { { "uniqueIdentifier", record->uniqueIdentifier() },
            { "activityType", "activityTypeInvoice" }, { "clientIdentifier", "client-1" },
            { "invoiceNumber", "7" } }));
    const QVariantMap open = record->openStatusInfo();
    EXPECT_EQ(open.value(QStringLiteral("type")), "Invoice");
    EXPECT_EQ(open.value(QStringLiteral("invoiceAmount")).value<Decimal>(), dec("80"));
    EXPECT_EQ(open.value(QStringLiteral("dueDate")).toDateTime(), at(2024, 5, 1));
}

} // namespace
} // namespace tavrin
