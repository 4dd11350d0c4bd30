/*
 * Tests how InvoiceReminder and ArchivedStatement differ from an ordinary archived invoice: their
 * numbers, amounts, overdue state, list texts and status texts, how they are stored and reloaded,
 * and how ArchivedInvoice's predicates sort them. All dates are measured against the fixture's
 * clock at 2024-05-10 15:00 and rendered in US English, so short dates read as M/d/yy.
 */
#include "DocumentsTestSupport.h"
#include "documents/ArchivedStatement.h"
#include "documents/InvoiceReminder.h"

namespace tavrin {
namespace {

class ReminderAndStatementTest : public DocumentsTest { };

TEST_F(ReminderAndStatementTest, ReminderCarriesNoAmountNumberOrDueDate)
{
    auto reminder = std::make_shared<InvoiceReminder>();
    // An empty but non-null number is stored as a null string, so number() has nothing to parse.
    reminder->setInvoiceNumber(QString(QLatin1String("")));
    reminder->setDueDate(at(2024, 5, 1)); // past: it would be overdue as an invoice
    reminder->setStatus(0);
    EXPECT_TRUE(reminder->invoiceNumber().isNull());
    EXPECT_FALSE(reminder->number());
    EXPECT_FALSE(reminder->overdue());
    EXPECT_FALSE(ArchivedInvoice::overduePredicate()(*reminder));
    // A reminder gives no amount and no balance, so it adds nothing to a running total.
    EXPECT_FALSE(reminder->amountForBalance());
    EXPECT_FALSE(reminder->displayBalance());
    EXPECT_TRUE(reminder->statusName().isNull());
    EXPECT_TRUE(ArchivedInvoice::reminderPredicate()(*reminder));
    EXPECT_FALSE(ArchivedInvoice::invoicePredicate()(*reminder));

    reminder->setInvoiceNumber(QStringLiteral("31"));
    // Once a number is set, the text "31" is parsed into the number 31.
    EXPECT_EQ(reminder->number(), 31);
    reminder->setDate(at(2024, 5, 9, 8));
    reminder->refreshAttributedInfo();
    // The info text is two styled runs: a title and a "Created on" line with the short date.
    EXPECT_EQ(reminder->attributedInfo(),
        (ActivityText { { "Reminder\n", ActivityTextStyle::MainTitle },
            { "Created on 5/9/24", ActivityTextStyle::SubTitle } }));
    EXPECT_TRUE(reminder->attributedBalance().isEmpty());
}

TEST_F(ReminderAndStatementTest, StoredReminderReloadsAsAReminder)
{
    auto reminder = std::make_shared<InvoiceReminder>();
    reminder->setAttachedActivityID(QStringLiteral("A2222222-0000-0000-0000-000000000000"));
    reminder->setPersistentPDFData(QByteArrayLiteral("%PDF stamped"));
    reminder->setInvoiceNumber(QStringLiteral("12"));
    reminder->setDueDate(at(2024, 5, 24, 15));
    ASSERT_TRUE(reminder->writeToDisk());

    const auto loaded = std::dynamic_pointer_cast<InvoiceReminder>(
        ArchivedInvoice::loadArchivedInvoiceWithId(reminder->uniqueIdentifier()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->attachedActivityID(), reminder->attachedActivityID());
    EXPECT_EQ(loaded->persistentPDFData(), reminder->persistentPDFData());
    EXPECT_EQ(loaded->storedDueDate(), at(2024, 5, 24, 15));
    // The due date is kept in storage, but the reminder reports none.
    EXPECT_FALSE(loaded->dueDate().isValid());

    const auto light = loaded->archivedNetworkVersion();
    // Each call builds a new light copy. The copy drops the PDF data and keeps the attached
    // activity identifier.
    EXPECT_NE(light, loaded->archivedNetworkVersion());
    EXPECT_TRUE(light->persistentPDFData().isEmpty());
    EXPECT_EQ(std::dynamic_pointer_cast<InvoiceReminder>(light)->attachedActivityID(),
        reminder->attachedActivityID());
}

TEST_F(ReminderAndStatementTest, StatementListTexts)
{
    struct Case {
        const char *name;
        double fee;
        int status;
        QDateTime due;
        QString text;
        bool overdue;
        QString image;
    };
    // Measured against 2024-05-10 15:00. A fee due on 5/9 at 12:00 is "1 day overdue". A fee due
    // on 5/10 at 08:00 is "due today" and counts as overdue. A fee due on 5/17 is still open. A
    // zero fee is never overdue, even with a past due date.
    const Case cases[] = {
        { "no fee", 0.0, 0, at(2024, 5, 1), "Statement\n0.00", false, "Statement_Simple.png" },
        { "fee due yesterday", 5.0, 0, at(2024, 5, 9, 12), "Statement (Overdue)\n5.00 1 day overdue", true,
            "alert.png" },
        { "fee due today", 5.0, 0, at(2024, 5, 10, 8), "Statement (Overdue)\n5.00 due today", true,
            "alert.png" },
        { "fee due next week", 5.0, 0, at(2024, 5, 17), "Statement (Open)\n5.00 due on 5/17/24", false,
            "Statement_Simple.png" },
        { "fee paid", 5.0, 1, at(2024, 5, 1), "Statement\n5.00 paid", false, "Statement_Simple.png" },
        { "fee canceled", 5.0, 2, at(2024, 5, 1), "Statement (Canceled)", false, "Statement_Simple.png" },
        { "fee without due date", 5.0, 0, QDateTime(), "Statement (Open)\n5.00 has no due date", false,
            "Statement_Simple.png" },
    };
    for (const Case &c : cases) {
        auto statement = std::make_shared<ArchivedStatement>();
        statement->setInvoiceAmount(c.fee);
        statement->setStatus(c.status);
        statement->setDueDate(c.due);
        statement->refreshAttributedInfo();
        EXPECT_EQ(plainText(statement->attributedInfo()), c.text) << c.name;
        EXPECT_EQ(statement->overdue(), c.overdue) << c.name;
        EXPECT_EQ(ArchivedInvoice::overdueAndUnpaidStatementsPredicate()(*statement), c.overdue) << c.name;
        EXPECT_EQ(statement->imageName(), c.image) << c.name;
        // The status can be edited only on a statement with a non-zero fee.
        EXPECT_EQ(statement->canEditStatus(), c.fee != 0.0) << c.name;
    }
}

TEST_F(ReminderAndStatementTest, StatementAnswers)
{
    QVariantMap stored { { "uniqueIdentifier", "A3333333-0000-0000-0000-000000000000" },
        { "invoiceNumber", "77" }, { "invoiceAmount", 0.0 }, { "activityType", "activityTypeStatement" } };
    // The activityType key chooses the ArchivedStatement subclass. The stored number "77" is not
    // kept, which is why the number reads as empty and the display text is "no number".
    const ArchivedInvoicePtr statement = ArchivedInvoice::recordWithDictionary(stored);
    EXPECT_EQ(statement->className(), "ArchivedStatement");
    EXPECT_EQ(statement->invoiceNumber(), "");
    EXPECT_FALSE(statement->number());
    EXPECT_EQ(statement->statusName(), "");
    EXPECT_EQ(statement->displayNumber(), "no number");
    EXPECT_EQ(statement->openStatusInfo().value("type"), "Statement");
    EXPECT_TRUE(ArchivedInvoice::statementCompatiblePredicate()(*statement));
    EXPECT_FALSE(ArchivedInvoice::invoicePredicate()(*statement));
    EXPECT_EQ(statement->dictionary().value("activityType"), "activityTypeStatement");
}

// The client counts cached open entries with a past due date as overdue
// without reading the statements, so the entry must agree with overdue().
TEST_F(ReminderAndStatementTest, CachedOpenEntryIsOverdueExactlyWhenTheStatementIs)
{
    for (const double fee : { 0.0, 5.0 }) {
        ArchivedStatement statement;
        statement.setInvoiceAmount(fee);
        statement.setDueDate(at(2024, 5, 1));
        const QVariantMap entry = statement.openStatusInfo();
        // With no fee (0.0) the statement is not overdue and the cached entry has no dueDate. With
        // a fee of 5.0 it is overdue and the entry carries the due date.
        EXPECT_EQ(entry.contains("dueDate"), statement.overdue()) << "fee " << fee;
        EXPECT_EQ(entry.value("type"), "Statement");
    }
}

} // namespace
} // namespace tavrin
