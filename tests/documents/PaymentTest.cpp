/*
 * Tests how TVRPayment and TVRPaymentAllocation behave with archived invoices and the allocation
 * registry. Loading a payment from a stored dictionary attaches its allocations to invoices that
 * are already registered and recomputes their status. Detaching an allocation reverses that. The
 * tests also cover the payment's texts, its share of a running balance, the payments file as
 * written and read by DocumentsActivityStore, the error and keep-aside paths for bad files, and
 * keyed-archive copies. The fixture helpers build dictionaries with the keys initWithDictionary
 * reads.
 */
#include "DocumentsTestSupport.h"
#include "documents/ArchivedStatement.h"
#include "documents/DocumentsActivityStore.h"
#include "documents/DocumentsContext.h"
#include "documents/InvoiceReminder.h"
#include "documents/TVRPayment.h"
#include "foundation/ObjectUtils.h"
#include "model/Client.h"
#include "platform/AtomicFile.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

class PaymentTest : public DocumentsTest {
protected:
    static QVariantMap allocationDictionary(const QString &invoiceIdentifier, double amount)
    {
        // Each call generates a new unique identifier, so two calls never describe the same
        // allocation; a test that needs the same allocation twice reuses one map.
        return { { "uniqueIdentifier", ANObjectUtils::generateUniqueId() },
            { "invoiceIdentifier", invoiceIdentifier }, { "amount", amount } };
    }
    static QVariantMap paymentDictionary(double amount, const QVariantList &allocations)
    {
        // The fixed date (May 3, 2024, 11:00) and the note "cheque" are checked again later, in
        // allocation dates, the notes, the date text "5/3/24" and the notification memo.
        return { { "amount", amount }, { "dateReceived", at(2024, 5, 3, 11) }, { "notes", "cheque" },
            { "activityType", "activityTypePayment" }, { "paymentAllocations", allocations } };
    }

    // Names the payments file, which is stored as "<identifier>.tvrpayments" under
    // TVRPayment::savePath().
    const QString paymentsIdentifier = QStringLiteral("F0000000-0000-0000-0000-000000000006");
};

TEST_F(PaymentTest, OverdueWhenTheAllocationsDoNotAddUpToThePayment)
{
    struct Case {
        const char *name;
        std::vector<const char *> allocations;
        bool overdue;
    };
    // Each payment is -250. Allocations of -100 and -150 cover it exactly, so it is not overdue. A
    // single -100 leaves 150 unallocated, so it is overdue. A total of -300 is also overdue. With
    // no allocations at all it is not overdue. A total of -250.001 is expected to count as fully
    // allocated.
    const Case cases[] = {
        { "fully allocated", { "-100", "-150" }, false },
        { "part allocated", { "-100" }, true },
        { "over allocated", { "-100", "-200" }, true },
        { "not allocated at all", {}, false },
        { "allocated to the cent after rounding", { "-100.001", "-150" }, false },
    };
    for (const Case &c : cases) {
        auto payment = std::make_shared<TVRPayment>();
        payment->setAmount(dec("-250"));
        for (const char *amount : c.allocations)
            payment->insertObjectInPaymentAllocationsAtIndex(allocation(QString(), amount), 99);
        EXPECT_EQ(payment->overdue(), c.overdue) << c.name;
        // The predicate used to filter lists must give the same answer as overdue() in every case.
        EXPECT_EQ(ArchivedInvoice::overduePredicate()(*payment), c.overdue) << c.name;
    }
}

TEST_F(PaymentTest, LoadingAPaymentMarksTheInvoicesItPays)
{
    auto settled = invoice(100.0);
    auto overpaid = invoice(100.0);
    auto partly = invoice(100.0, 2);
    for (const auto &record : { settled, overpaid, partly })
        ArchivedInvoice::addArchivedInvoice(record);

    // The allocations add up to the payment: -100 - 150 - 40 - 0 = -290. The last one names an
    // identifier that no registered invoice has.
    const TVRPaymentPtr payment = TVRPayment::initWithDictionary(paymentDictionary(-290.0,
        { allocationDictionary(settled->uniqueIdentifier(), -100.0),
            allocationDictionary(overpaid->uniqueIdentifier(), -150.0),
            allocationDictionary(partly->uniqueIdentifier(), -40.0),
            allocationDictionary(QStringLiteral("A9999999-0000-0000-0000-000000000000"), -0.0) }));

    // Paying 100 against 100 settles the invoice, and paying 150 against 100 also ends at status
    // 1.
    EXPECT_EQ(settled->status(), 1);
    EXPECT_EQ(overpaid->status(), 1);
    // The partly paid invoice started at status 2 and ends at 0, with 100 - 40 = 60 still unpaid.
    EXPECT_EQ(partly->status(), 0);
    EXPECT_EQ(partly->unpaidBalance(), dec("60"));
    // An allocation whose document is unknown attaches to nothing but stays.
    ASSERT_EQ(payment->paymentAllocations().size(), 4u);
    for (const PaymentAllocationPtr &part : payment->paymentAllocations()) {
        EXPECT_EQ(part->payment(), payment);
        EXPECT_EQ(part->date(), at(2024, 5, 3, 11));
        EXPECT_EQ(TVRPaymentAllocation::paymentAllocationWithIdentifier(part->uniqueIdentifier()), part);
    }
    // The invoice and the payment hold the same allocation object, so a change made through one is
    // seen through the other.
    EXPECT_EQ(settled->paymentAllocations().front(), payment->paymentAllocations().front());
    EXPECT_EQ(payment->notes(), "cheque");
    EXPECT_EQ(payment->payments(), dec("-290"));

    // Detaching undoes what attaching did.
    payment->paymentAllocations().front()->disassociateWithArchivedInvoice();
    // Detaching removes the allocation from the invoice's list and from the identifier registry.
    EXPECT_TRUE(settled->paymentAllocations().empty());
    EXPECT_FALSE(TVRPaymentAllocation::paymentAllocationWithIdentifier(
        payment->paymentAllocations().front()->uniqueIdentifier()));
    EXPECT_EQ(settled->status(), 1); // no allocations left: the status stays as it was
}

TEST_F(PaymentTest, AnAllocationAlreadyOnTheInvoiceIsNotAddedTwice)
{
    auto record = invoice(100.0);
    ArchivedInvoice::addArchivedInvoice(record);
    const QVariantMap part = allocationDictionary(record->uniqueIdentifier(), -100.0);
    // Both loads carry the same allocation identifier, so the second load finds it already on the
    // invoice and does not add a duplicate.
    TVRPayment::initWithDictionary(paymentDictionary(-100.0, { part }));
    TVRPayment::initWithDictionary(paymentDictionary(-100.0, { part }));
    EXPECT_EQ(record->paymentAllocations().size(), 1u);
    EXPECT_EQ(record->status(), 1);
}

TEST_F(PaymentTest, AllocationsMoveBetweenPaymentAndInvoice)
{
    auto payment = std::make_shared<TVRPayment>();
    auto part = allocation(QStringLiteral("A1111111-0000-0000-0000-000000000000"), "-5");
    part->setPayment(payment);
    part->addPaymentAllocationToPayment();
    // A second add of the same allocation leaves the payment holding one entry.
    part->addPaymentAllocationToPayment();
    EXPECT_EQ(payment->paymentAllocations().size(), 1u);
    TVRPaymentAllocation::addPaymentAllocation(part);
    part->removePaymentAllocationFromPayment();
    EXPECT_TRUE(payment->paymentAllocations().empty());
    EXPECT_FALSE(TVRPaymentAllocation::paymentAllocationWithIdentifier(part->uniqueIdentifier()));
}

TEST_F(PaymentTest, AnswersOfAPayment)
{
    auto payment = TVRPayment::initWithDictionary(paymentDictionary(-250.0, {}));
    EXPECT_EQ(payment->amountForBalance(), dec("-250"));
    EXPECT_EQ(payment->date(), at(2024, 5, 3, 11));
    EXPECT_EQ(payment->status(), 0);
    // A payment ignores setStatus, so its status stays 0.
    payment->setStatus(2);
    EXPECT_EQ(payment->status(), 0);
    EXPECT_FALSE(payment->number());
    EXPECT_TRUE(payment->statusName().isNull());
    EXPECT_EQ(payment->headerText(), "Payment :: -250.00");
    // networkVersion of a payment is the same object, not a copy.
    EXPECT_EQ(payment->networkVersion(), payment);

    const QVariantMap transaction = payment->notificationDictionary();
    // The notification reports the amount with its sign flipped: the stored -250 is sent as 250.
    EXPECT_EQ(transaction.value("DNtransactionAmount").value<Decimal>(), dec("250"));
    EXPECT_EQ(transaction.value("DNtransactionMemo"), "cheque");
    // This payment has no client, so nothing follows "Payment from ".
    EXPECT_EQ(transaction.value("DNTransactionName"), "Payment from ");

    // refreshAttributedInfo runs after setBalance so that the balance text picks up -150.
    payment->setBalance(dec("-150"));
    payment->refreshAttributedInfo();
    EXPECT_EQ(plainText(payment->attributedInfo()), "Payment\n-250.00");
    // With the fixture's en_US locale the date renders as 5/3/24.
    EXPECT_EQ(plainText(payment->attributedBalance()), "5/3/24\n-150.00");
    EXPECT_EQ(payment->statementInfo().size(), 11);
    EXPECT_EQ(payment->recordInfo().value("activityType"), "activityTypePayment");
}

// What the client's activity list adds up: payments lower the balance;
// estimates, canceled documents and reminders add nothing.
TEST_F(PaymentTest, RunningBalanceContributionsOfEveryKind)
{
    auto payment = std::make_shared<TVRPayment>();
    payment->setAmount(dec("-40"));
    auto estimate = invoice(50.0);
    estimate->setIsEstimate(true);
    auto statement = std::make_shared<ArchivedStatement>();
    statement->setInvoiceAmount(5.0);
    const AccountActivityList activities { invoice(100.0), payment, estimate, invoice(30.0, 2),
        std::make_shared<InvoiceReminder>(), statement };
    // The expected sum is 100 (open invoice) - 40 (payment) + 5 (statement fee) = 65. Entries that
    // answer no amount count as zero through value_or.
    Decimal balance;
    for (const AccountActivityPtr &activity : activities)
        balance += activity->amountForBalance().value_or(Decimal::zero());
    EXPECT_EQ(balance, dec("65"));
}

TEST_F(PaymentTest, PaymentsFileRoundTripThroughTheStore)
{
    DocumentsActivityStore store;
    auto record = invoice(100.0);
    ArchivedInvoice::addArchivedInvoice(record);
    const AccountActivityList written {
        store.paymentWithDictionary(
            paymentDictionary(-100.0, { allocationDictionary(record->uniqueIdentifier(), -100.0) })),
        store.paymentWithDictionary(paymentDictionary(-20.0, {})),
    };
    ASSERT_TRUE(store.writePayments(paymentsIdentifier, written));
    EXPECT_TRUE(QFileInfo::exists(TVRPayment::savePath() + "/" + paymentsIdentifier + ".tvrpayments"));

    // A fresh start: the invoice is read again, the payments reattach to it.
    DocumentsContext::reset();
    auto reloaded = invoice(100.0);
    // Reusing the first invoice's identifier is what lets the reloaded allocation find this new
    // invoice and mark it paid.
    reloaded->setUniqueIdentifier(record->uniqueIdentifier());
    ArchivedInvoice::addArchivedInvoice(reloaded);
    const auto loaded = store.loadPayments(paymentsIdentifier);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    for (std::size_t i = 0; i < loaded->size(); ++i)
        EXPECT_EQ((*loaded)[i]->dictionary(), written[i]->dictionary());
    EXPECT_EQ(reloaded->status(), 1);
}

TEST_F(PaymentTest, UnreadableOrMisnamedPaymentsFilesAnswerAnErrorNamingThem)
{
    DocumentsActivityStore store;
    const auto missing = store.loadPayments(paymentsIdentifier);
    // A payments file that does not exist loads as an empty list, not as an error.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());

    const QString path = TVRPayment::paymentsFilePath(paymentsIdentifier);
    // Two kinds of bad content: plist text that stops short, and a well-formed plist whose root is
    // an empty dictionary. Both must fail with a message that contains the file path.
    for (const QByteArray &content : { QByteArrayLiteral("<plist"), *plist::serialize(QVariantMap()) }) {
        ASSERT_TRUE(writeFileAtomically(path, content));
        const auto damaged = store.loadPayments(paymentsIdentifier);
        ASSERT_FALSE(damaged);
        EXPECT_THAT(damaged.errorMessage().toStdString(), HasSubstr(path.toStdString()));
    }

    // An identifier containing a path step, or an empty one, is refused for both reading and
    // writing.
    for (const QString &bad : { QStringLiteral("../Invoices/x"), QStringLiteral("") }) {
        EXPECT_FALSE(store.loadPayments(bad));
        EXPECT_FALSE(store.writePayments(bad, {}));
    }
}

// What the client writes over: no file, or a file it could not read, which
// must survive next to the new one.
TEST_F(PaymentTest, AClientKeepsAPaymentsFileItCouldNotReadBeforeWritingItsOwn)
{
    struct Case {
        const char *name;
        QByteArray onDisk; // null: no file
    };
    const Case cases[] = {
        { "no file yet", QByteArray() },
        { "damaged file", QByteArrayLiteral("<plist><array><dict>cut off") },
    };
    struct InstalledStore {
        // Installing and removing the store in a constructor and destructor means that even when
        // an ASSERT ends the test early, the global store is uninstalled.
        InstalledStore() { AccountActivityStore::install(std::make_shared<DocumentsActivityStore>()); }
        ~InstalledStore() { AccountActivityStore::install(nullptr); }
    };
    for (const Case &c : cases) {
        const InstalledStore installed;
        const ClientPtr client = Client::create();
        const QString path = TVRPayment::paymentsFilePath(client->paymentsIdentifier());
        // A null QByteArray means no file is written for this case; an empty but non-null array
        // would still create one.
        if (!c.onDisk.isNull())
            ASSERT_TRUE(writeFileAtomically(path, c.onDisk)) << c.name;

        client->insertObjectInPaymentsAtIndex(
            TVRPayment::initWithDictionary(paymentDictionary(-20.0, {})), 0);
        EXPECT_TRUE(client->writePaymentsFile()) << c.name;

        const auto written = TVRPayment::paymentsFromFile(client->paymentsIdentifier());
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(written->size(), 1u) << c.name;
        // A file that could not be read is kept in the same folder under its own name plus
        // ".corrupt-" and a suffix. With no file beforehand, nothing is kept aside.
        const QFileInfoList aside
            = QDir(TVRPayment::savePath())
                  .entryInfoList({ QFileInfo(path).fileName() + ".corrupt-*" }, QDir::Files);
        ASSERT_EQ(aside.size(), c.onDisk.isNull() ? 0 : 1) << c.name;
        for (const QFileInfo &kept : aside) {
            QFile file(kept.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The kept copy must hold exactly the bytes that were on disk before the client wrote
            // its own file.
            EXPECT_EQ(file.readAll(), c.onDisk) << c.name;
        }
    }
}

// In the standalone edition the window side decodes its copies in the same
// process: the registry must still answer the allocations the service holds.
TEST_F(PaymentTest, DecodedCopiesLeaveTheLiveAllocationsRegistered)
{
    auto record = invoice(100.0);
    ArchivedInvoice::addArchivedInvoice(record);
    const TVRPaymentPtr payment = TVRPayment::initWithDictionary(
        paymentDictionary(-100.0, { allocationDictionary(record->uniqueIdentifier(), -100.0) }));
    const PaymentAllocationPtr live = payment->paymentAllocations().front();

    // Both the payment and the invoice are archived as roots. Neither decoded copy may replace the
    // live allocation in the registry or change the live objects' links.
    for (const ObjectPtr &original : { ObjectPtr(payment), ObjectPtr(record) }) {
        const auto decoded
            = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(original));
        ASSERT_TRUE(decoded) << original->className().toStdString();
        EXPECT_EQ(TVRPaymentAllocation::paymentAllocationWithIdentifier(live->uniqueIdentifier()), live)
            << original->className().toStdString();
        EXPECT_EQ(live->payment(), payment);
        EXPECT_EQ(record->paymentAllocations(), PaymentAllocationList { live });
    }
}

TEST_F(PaymentTest, StoredDictionaryIgnoresUnknownKeysAndKeepsTheRemainder)
{
    // The allocation list holds a plain string instead of a dictionary, so no allocation is built
    // from it.
    QVariantMap stored = paymentDictionary(-80.0, { QStringLiteral("not a dictionary") });
    stored.insert("remainingAmount", 12.5);
    stored.insert("keyOfALaterVersion", true);
    stored.insert("status", 2);
    const TVRPaymentPtr payment = TVRPayment::initWithDictionary(stored);
    EXPECT_EQ(payment->amount(), dec("-80"));
    // remainingAmount survives loading even though it is not part of the data this payment is
    // built from.
    EXPECT_EQ(payment->remainingAmount(), dec("12.5"));
    EXPECT_TRUE(payment->paymentAllocations().empty());

    const auto decoded = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(payment));
    ASSERT_TRUE(decoded);
    const auto copy = std::dynamic_pointer_cast<TVRPayment>(decoded.value());
    ASSERT_TRUE(copy);
    // An archive round trip keeps the stored dictionary and the info text that is derived from it.
    EXPECT_EQ(copy->dictionary(), payment->dictionary());
    EXPECT_EQ(plainText(copy->attributedInfo()), "Payment\n-80.00");
}

} // namespace
} // namespace tavrin
