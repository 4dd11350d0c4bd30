/*
 * Tests for the client model. They cover how a client's status code follows its projects, balance
 * and overdue documents, and how balances come from a stored open-documents cache or from reading
 * documents. They also cover how project, id and payment lists grow, how display names follow a
 * setting, and how clients round-trip through their stored dictionary. Documents and payments come
 * from helpers, and the store's read and write tallies show whether a figure came from the cache
 * or from reading documents. Groups and the all-clients entry are checked for how they gather
 * their children's documents and projects.
 */
#include "ClientTestSupport.h"
#include "NotificationRecorder.h"
#include "ProjectTestSupport.h"
#include "model/AllClient.h"
#include "model/ClientGroup.h"
#include "platform/PropertyList.h"
#include "support/ConsoleCapture.h"

#include <QFile>

namespace tavrin::test {
namespace {

class ClientModelTest : public ClientTest {
protected:
    // Each id is appended at the end, so the client's invoice order follows the order of the
    // vector.
    ClientPtr clientWithInvoices(const std::vector<std::shared_ptr<FakeActivity>> &documents)
    {
        ClientPtr client = Client::create();
        for (const auto &made : documents)
            client->insertInInvoiceIdsAtIndex(made->id, client->invoiceIds().size());
        return client;
    }

    // A fresh identifier keeps each project a separate entry wherever projects are registered by
    // id.
    ProjectPtr projectWithStatus(int status)
    {
        auto project = std::make_shared<Project>();
        project->setUniqueIdentifier(ANObjectUtils::generateUniqueId());
        project->setProjectStatus(status);
        return project;
    }
};

// Status codes

struct StatusCase {
    const char *name;
    bool hasProjectIds;
    int loadedProjectStatus; // -1: no loaded project
    bool overdueInvoice;
    bool unpaidBalance;
    // The client status code updateClientStatus should settle on.
    int expected;
};

class ClientStatusTest : public ClientModelTest, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(ClientStatusTest, CodeFollowsProjectsBalanceAndOverdueInvoices)
{
    const StatusCase &c = GetParam();
    std::vector<std::shared_ptr<FakeActivity>> documents;
    // The "late" invoice makes the overdue case. The "open" one stays unpaid without being
    // overdue, as the UnpaidBalanceOnly case expects.
    if (c.overdueInvoice)
        documents.push_back(document(QStringLiteral("late"), "40", day(3, 1), day(4, 1)));
    if (c.unpaidBalance)
        documents.push_back(document(QStringLiteral("open"), "25", day(5, 20), day(7, 1)));
    // With neither case set, one invoice marked paid (status 1) and a matching 25 payment leave
    // nothing owed.
    if (!c.overdueInvoice && !c.unpaidBalance) {
        documents.push_back(document(QStringLiteral("paid"), "25", day(5, 1)));
        documents.back()->statusCode = 1;
    }
    ClientPtr client = clientWithInvoices(documents);
    if (!c.overdueInvoice && !c.unpaidBalance)
        client->insertObjectInPaymentsAtIndex(payment("25", day(5, 2)), 0);
    if (c.hasProjectIds)
        client->insertInProjectIdsAtIndex(QStringLiteral("P-1"), 0);
    if (c.loadedProjectStatus >= 0)
        client->insertInProjectsAtIndex(projectWithStatus(c.loadedProjectStatus), 0);

    client->updateClientStatus();

    EXPECT_EQ(client->clientStatus(), c.expected);
}

// No projects and nothing overdue gives 1, and overdue invoices give 5 with or without project
// ids. A complete project (status 1) with nothing owed gives 2. An open project, or an unpaid
// balance without overdue documents, gives 4.
INSTANTIATE_TEST_SUITE_P(Codes, ClientStatusTest,
    ::testing::Values(StatusCase { "NoProjectIdsNoOverdue", false, -1, false, false, 1 },
        StatusCase { "NoProjectIdsButOverdue", false, -1, true, false, 5 },
        StatusCase { "IdsWithoutLoadedProjectAllOverdue", true, -1, true, false, 5 },
        StatusCase { "SettledCompleteProject", true, 1, false, false, 2 },
        StatusCase { "OpenProject", true, 0, false, false, 4 },
        StatusCase { "UnpaidBalanceOnly", true, 1, false, true, 4 }),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST_F(ClientModelTest, StatusChangeIsAnnouncedOnlyWhenTheCodeChanges)
{
    ClientPtr client = Client::create();
    NotificationRecorder changes(
        QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), client.get());
    client->setClientStatus(1);
    client->setClientStatus(4);
    client->setClientStatus(4);
    // Only one change is announced. The repeated 4 is silent, and so is the first set to 1, which
    // matches a new client's code.
    EXPECT_EQ(changes.userInfoStrings(kANObjectUtilsKeyPathUserInfoKey),
        QStringList { QStringLiteral("clientStatus") });
}

// Balances and the open-documents cache

TEST_F(ClientModelTest, StoredOpenDocumentsGiveOverdueFiguresWithoutReadingDocuments)
{
    // Entries a and b count as overdue invoices (one has no type, one has type Invoice). Entry c
    // is not yet due and e has no due date. Entry d is an overdue statement whose date is stored
    // as a string.
    const QVariantList cache {
        QVariantMap { { "uniqueIdentifier", "a" }, { "invoiceAmount", 100.5 }, { "dueDate", day(5, 1) } },
        QVariantMap { { "uniqueIdentifier", "b" }, { "invoiceAmount", 20.25 }, { "dueDate", day(5, 2) },
            { "type", "Invoice" } },
        QVariantMap { { "uniqueIdentifier", "c" }, { "invoiceAmount", 7.0 }, { "dueDate", day(7, 1) } },
        QVariantMap { { "uniqueIdentifier", "d" }, { "invoiceAmount", 3.1 },
            { "dueDate", plist::dateToStoredString(day(4, 1)) }, { "type", "Statement" } },
        QVariantMap { { "uniqueIdentifier", "e" }, { "invoiceAmount", 9.0 }, { "type", "Invoice" } },
    };
    const QVariantMap stored { { "addressBookId", "C-1" },
        { "invoiceIds", QStringList { "a", "b", "c", "d", "e" } }, { "balance", 130.85 },
        { "openInvoicesInfo", cache } };

    ClientPtr client = Client::loadWithDictionary(stored);

    // Every figure below comes from the stored cache without reading any document or payment.
    EXPECT_EQ(store->documentReads, 0);
    EXPECT_EQ(store->paymentReads, 0);
    EXPECT_EQ(client->numberOverdueInvoices(), 2);
    EXPECT_EQ(client->numberOverdueStatements(), 1);
    // The overdue balance adds a, b and d: 100.5 + 20.25 + 3.1 = 123.85, while the balance is the
    // stored 130.85.
    EXPECT_EQ(client->overdueBalance(), Decimal::fromString(u"123.85"));
    EXPECT_EQ(client->balance(), Decimal::fromString(u"130.85"));
    // Written again without having read the documents, the cache stays.
    EXPECT_EQ(client->dictionary().value(QStringLiteral("openInvoicesInfo")).toList().size(), cache.size());
}

TEST_F(ClientModelTest, WithoutStoredCacheTheDocumentsAreReadForTheOverdueBalance)
{
    document(QStringLiteral("late"), "40", day(3, 1), day(4, 1));
    document(QStringLiteral("new"), "60", day(5, 25), day(6, 25));
    const QVariantMap stored { { "addressBookId", "C-1" }, { "invoiceIds", QStringList { "late", "new" } } };

    ClientPtr client = Client::loadWithDictionary(stored);

    // Without a cache the documents are read along with one payments read. Only the late invoice
    // is overdue, giving 40.
    EXPECT_GT(store->documentReads, 0);
    EXPECT_EQ(store->paymentReads, 1);
    EXPECT_EQ(client->overdueBalance(), Decimal(40));
    // Once read, the cache is rebuilt from the open documents.
    const QVariantList cache = client->dictionary().value(QStringLiteral("openInvoicesInfo")).toList();
    ASSERT_EQ(cache.size(), 2);
    EXPECT_EQ(cache[0].toMap().value(QStringLiteral("uniqueIdentifier")), QStringLiteral("late"));
}

TEST_F(ClientModelTest, RunningBalanceIsSortedByDateAndRoundedToCentsInAnyLocale)
{
    // The German locale would write a decimal comma; the balances below still use a point.
    PinnedLocale german("de_DE");
    ClientPtr client = clientWithInvoices({
        document(QStringLiteral("second"), "10.005", day(2, 1)),
        document(QStringLiteral("first"), "1000.004", day(1, 1)),
    });
    client->insertInEstimatesAtIndex(
        document(QStringLiteral("estimate"), "99", day(1, 15), {}, "activityTypeEstimate", false), 0);
    client->insertObjectInPaymentsAtIndex(payment("500", day(3, 1)), 0);

    // Activities come back sorted by date, each with its running balance.
    const AccountActivityList activities = client->accountActivities();

    ASSERT_EQ(activities.size(), 4u);
    QStringList order;
    QStringList balances;
    for (const AccountActivityPtr &activity : activities) {
        order.append(activity->activityType());
        balances.append(activity->balance()->toString());
    }
    EXPECT_EQ(order,
        (QStringList {
            "activityTypeInvoice", "activityTypeEstimate", "activityTypeInvoice", "activityTypePayment" }));
    // Worked through: 1000.004 rounds to 1000.00 and the estimate adds nothing. Adding 10.005
    // gives 1010.009, shown as 1010.01, and the 500 payment leaves 510.01.
    EXPECT_EQ(balances, (QStringList { "1000.00", "1000.00", "1010.01", "510.01" }));

    client->updateClientStatus();
    EXPECT_EQ(client->balance(), Decimal::fromString(u"510.01"));
}

TEST_F(ClientModelTest, AnEmptyInvoiceListIsRebuiltFromTheIdsOnEveryRequest)
{
    ClientPtr client = Client::create();
    client->insertInInvoiceIdsAtIndex(QStringLiteral("later"), 0);
    // The id names a document that does not exist yet, so the list is empty.
    EXPECT_TRUE(client->invoices().empty());

    document(QStringLiteral("later"), "12", day(5, 1));
    // Once the document exists, the next request rebuilds the list from the ids. The rebuilt
    // document keeps an empty client identifier.
    ASSERT_EQ(client->invoices().size(), 1u);
    EXPECT_EQ(client->invoices().front()->clientIdentifier(), QString());
}

TEST_F(ClientModelTest, AddingADocumentKeepsTheOnesOnlyNamedByIds)
{
    ClientPtr client = clientWithInvoices({ document(QStringLiteral("stored"), "5", day(1, 1)) });
    auto added = document(QStringLiteral("added"), "7", day(2, 1), {}, "activityTypeInvoice", false);
    // The id goes in first, so the insert below has to keep the stored document that is named only
    // by its id.
    client->insertInInvoiceIdsAtIndex(added->id, 99);

    client->insertInInvoicesAtIndex(added, 99);

    const AccountActivityList invoices = client->invoices();
    ASSERT_EQ(invoices.size(), 2u);
    EXPECT_EQ(invoices[0]->uniqueIdentifier(), QStringLiteral("stored"));
    EXPECT_EQ(invoices[1], added);
    // Inserting the document sets its client identifier to this client.
    EXPECT_EQ(added->clientIdentifier(), client->uniqueIdentifier());
}

// Inserting past the end appends

TEST_F(ClientModelTest, InsertingPastTheEndAppends)
{
    ClientPtr client = Client::create();
    const ProjectPtr first = projectWithStatus(0);
    const ProjectPtr second = projectWithStatus(0);
    client->insertInProjectsAtIndex(first, 0);
    ConsoleCapture console;
    // Index 7 is past the end of a one-element list, so the project is appended and a single
    // message says so.
    client->insertInProjectsAtIndex(second, 7);
    EXPECT_EQ(console.lines(),
        QStringList { QStringLiteral("can't insert project at index 7 when array size is only 1") });
    EXPECT_EQ(client->loadedProjectList(), (ProjectList { first, second }));
    // The appended project gets the client as its delegate and is registered in projectsDict.
    EXPECT_EQ(second->delegate(), static_cast<ProjectDelegate *>(client.get()));
    EXPECT_EQ(Project::projectsDict().value(second->uniqueIdentifier()), second);

    // Ids and payments follow the same rule: an index past the end appends, in call order.
    client->insertInProjectIdsAtIndex(QStringLiteral("a"), 5);
    client->insertInProjectIdsAtIndex(QStringLiteral("b"), 5);
    EXPECT_EQ(client->storedProjectIds(), (QStringList { "a", "b" }));

    const auto early = payment("1", day(1, 1));
    const auto late = payment("2", day(1, 2));
    client->insertObjectInPaymentsAtIndex(early, 3);
    client->insertObjectInPaymentsAtIndex(late, 3);
    EXPECT_EQ(client->payments(), (AccountActivityList { early, late }));
    // The payment keeps a weak link back to the client.
    EXPECT_EQ(late->client.lock(), client);
}

// Payments

TEST_F(ClientModelTest, PaymentsAreNeverWrittenOverUnread)
{
    ClientPtr client = Client::create();
    const auto stored = payment("10", day(1, 1));
    store->paymentFiles.insert(client->paymentsIdentifier(), { stored });

    // Payments never read are not written, so the stored file can't be replaced by an empty list.
    client->writePaymentsToDisk();
    EXPECT_EQ(store->paymentWrites, 0);

    const auto added = payment("5", day(2, 1));
    client->insertObjectInPaymentsAtIndex(added, 0);
    // The insert reads the stored payment first, so the write holds the added payment at index 0
    // followed by the stored one.
    client->writePaymentsToDisk();
    EXPECT_EQ(
        store->paymentFiles.value(client->paymentsIdentifier()), (AccountActivityList { added, stored }));
}

TEST_F(ClientModelTest, AnUnreadablePaymentsFileStartsEmptyAndSaysWhy)
{
    ConsoleCapture console;
    ClientPtr client = Client::create();
    store->unreadablePayments.insert(client->paymentsIdentifier());
    // A damaged payments file gives an empty list, and the console names it as damaged.
    EXPECT_TRUE(client->payments().empty());
    EXPECT_TRUE(console.lines().join('\n').contains(QStringLiteral("is damaged")));
}

TEST_F(ClientModelTest, DocumentsAreRegisteredBeforePaymentsAreRead)
{
    // Both the invoice and the statement must already be registered when the payments file is
    // read.
    ClientPtr client = clientWithInvoices({ document(QStringLiteral("inv"), "10", day(1, 1)),
        document(QStringLiteral("stm"), "3", day(1, 2), {}, "activityTypeStatement") });
    (void)client->payments();
    EXPECT_TRUE(store->registeredAtPaymentRead.contains(QStringLiteral("inv")));
    EXPECT_TRUE(store->registeredAtPaymentRead.contains(QStringLiteral("stm")));
}

// Older clients files

TEST_F(ClientModelTest, OlderDocumentDictionariesBecomeDocumentsUnlessTheyCannotBeWritten)
{
    document(QStringLiteral("named"), "5", day(1, 1));
    const QVariantMap stuck { { "uniqueIdentifier", "stuck" }, { "invoiceAmount", 7.0 } };
    // This document is marked as unwritable in the store, so it cannot be converted.
    store->unwritableDocuments.insert(QStringLiteral("stuck"));
    const QVariantMap stored { { "addressBookId", "C-1" }, { "invoiceIds", QStringList { "named" } },
        { "invoices",
            QVariantList {
                QVariantMap { { "uniqueIdentifier", "old-invoice" }, { "invoiceAmount", 40.0 } }, stuck } },
        { "estimates",
            QVariantList {
                QVariantMap { { "uniqueIdentifier", "old-estimate" }, { "invoiceAmount", 9.0 } } } } };

    // Loading turns the older invoice and estimate dictionaries into written documents. It appends
    // their ids after the stored ones and sets their client to the addressBookId C-1.
    ClientPtr client = Client::loadWithDictionary(stored);

    const auto ids = [](const AccountActivityList &documents) {
        QStringList found;
        for (const AccountActivityPtr &document : documents)
            found.append(document->uniqueIdentifier());
        return found;
    };
    EXPECT_EQ(ids(client->invoices()), (QStringList { "named", "old-invoice" }));
    EXPECT_EQ(ids(client->estimates()), QStringList { "old-estimate" });
    EXPECT_EQ(client->invoiceIds(), (QStringList { "named", "old-invoice", "old-estimate" }));
    for (const char *written : { "old-invoice", "old-estimate" }) {
        ASSERT_TRUE(store->onDisk.contains(QString::fromLatin1(written))) << written;
        EXPECT_EQ(store->onDisk.value(QString::fromLatin1(written))->clientIdentifier(), "C-1") << written;
    }
    // Only what could not be written stays in the older form.
    const QVariantMap rewritten = client->dictionary();
    // Only the unwritable entry stays under invoices, and the estimates key is dropped because all
    // of its entries were written.
    EXPECT_EQ(rewritten.value(QStringLiteral("invoices")).toList(), QVariantList { stuck });
    EXPECT_FALSE(rewritten.contains(QStringLiteral("estimates")));
}

// Project numbers

TEST_F(ClientModelTest, ProjectNumbersCountPerClientOrInTheList)
{
    ClientList &list = ClientList::sharedInstance();
    ClientPtr client = Client::create();
    list.insertInClientsAtIndex(client, -1);
    list.setLastProjectNumber(QStringLiteral("200"));

    // Selection 1 counts per client: a new client's next number is 101, and the list's 200 is not
    // touched.
    UserDefaults::standard().setInteger(1, QStringLiteral("projectNumbersIncrementSelection"));
    EXPECT_EQ(client->nextProjectNumber(), QStringLiteral("101"));
    EXPECT_EQ(client->lastProjectNumber(), QStringLiteral("101"));
    EXPECT_EQ(list.lastProjectNumber(), QStringLiteral("200"));

    UserDefaults::standard().setInteger(0, QStringLiteral("projectNumbersIncrementSelection"));
    // Selection 0 counts from the list's 200 and gives 201, leaving the client's own 101 as it
    // was.
    EXPECT_EQ(client->nextProjectNumber(), QStringLiteral("201"));
    EXPECT_EQ(client->lastProjectNumber(), QStringLiteral("101"));

    // Zero, text and an empty string are ignored. A plain number is taken even when it is lower
    // than the current one, as 57 shows.
    for (const char *ignored : { "0", "abc", "" }) {
        client->incrementLastProjectNumber(QString::fromLatin1(ignored));
        EXPECT_EQ(list.lastProjectNumber(), QStringLiteral("201")) << ignored;
    }
    client->incrementLastProjectNumber(QStringLiteral("57"));
    EXPECT_EQ(list.lastProjectNumber(), QStringLiteral("57"));
}

// Display names

struct NameCase {
    // The value stored under clientsSortedByName for this case.
    int sortedByName;
    const char *last; // nullptr: absent
    const char *first;
    const char *company;
    const char *expected;
};

class ClientNameTest : public ClientModelTest, public ::testing::WithParamInterface<NameCase> { };

TEST_P(ClientNameTest, DisplayNameFollowsTheSetting)
{
    const NameCase &c = GetParam();
    UserDefaults::standard().setInteger(c.sortedByName, QStringLiteral("clientsSortedByName"));
    ClientPtr client = Client::create();
    const auto text = [](const char *value) { return value ? QString::fromUtf8(value) : QString(); };
    client->setLastName(text(c.last));
    client->setFirstName(text(c.first));
    client->setClientCompany(text(c.company));
    EXPECT_EQ(client->clientName(), QString::fromUtf8(c.expected));
}

// Setting 0 shows the company, or "Last, First" when the company is empty. Setting 1 gives "Last,
// First", falling back to whichever name part is present and then to the company. Setting 2 gives
// "First Last". Setting 3 gives "Company (First Last)". All values null give "No name" while all
// empty give "", and the unknown setting 7 gives "No name".
INSTANTIATE_TEST_SUITE_P(Forms, ClientNameTest,
    ::testing::Values(NameCase { 0, "Doe", "Jo", "Acme", "Acme" }, NameCase { 0, "Doe", "Jo", "", "Doe, Jo" },
        NameCase { 1, "Doe", "Jo", "Acme", "Doe, Jo" }, NameCase { 1, "", nullptr, "Acme", "Acme" },
        NameCase { 1, "Doe", nullptr, "Acme", "Doe" }, NameCase { 1, nullptr, "Jo", "Acme", "Jo" },
        NameCase { 1, nullptr, "", "Acme", "Acme" }, NameCase { 2, "Doe", "Jo", "Acme", "Jo Doe" },
        NameCase { 3, "Doe", "Jo", "Acme", "Acme (Jo Doe)" }, NameCase { 3, "Doe", "Jo", "", "Jo Doe" },
        NameCase { 3, "Doe", nullptr, "Acme", "Doe" }, NameCase { 3, "", "Jo", "Acme", "Jo" },
        NameCase { 3, "", "", "", "" }, NameCase { 3, nullptr, nullptr, nullptr, "No name" },
        NameCase { 7, "Doe", "Jo", "Acme", "No name" }));

// Stored form

TEST_F(ClientModelTest, DuplicateStoredIdsGiveTheSecondClientAFreshId)
{
    ConsoleCapture console;
    const QVariantMap stored { { "addressBookId", "SAME" }, { "lastName", "Doe" } };
    // Both clients are loaded from one dictionary, so the second finds its stored id already
    // taken.
    ClientPtr first = Client::loadWithDictionary(stored);
    ClientPtr second = Client::loadWithDictionary(stored);

    EXPECT_EQ(first->uniqueIdentifier(), QStringLiteral("SAME"));
    EXPECT_TRUE(second->uniqueIdentifier().startsWith(QStringLiteral("com.qrnsoftware.Tavrin.client-")));
    // The fresh id is the 30-character prefix followed by 36 more characters, and it is registered
    // under that id.
    EXPECT_EQ(second->uniqueIdentifier().size(), 30 + 36);
    EXPECT_TRUE(
        console.lines().contains(QStringLiteral("find duplicate client ids, creating new client id")));
    EXPECT_EQ(Client::clientForId(second->uniqueIdentifier()), second);
}

TEST_F(ClientModelTest, StoredDictionaryReadsBackTheSame)
{
    ClientPtr client = Client::create();
    client->setLastName(QStringLiteral("Doe"));
    // An empty first name has to come back empty but not null after the reload.
    client->setFirstName(QStringLiteral(""));
    client->setClientCompany(QString());
    // A null company leaves the key out of the stored dictionary.
    EXPECT_FALSE(client->dictionary().contains(QStringLiteral("clientCompany")));
    client->setClientCompany(QStringLiteral("Acme"));
    client->insertInProjectIdsAtIndex(QStringLiteral("P-1"), 0);
    client->insertInInvoiceIdsAtIndex(QStringLiteral("I-1"), 0);
    client->insertInDeletedProjectsIdsAtIndex(QStringLiteral("D-1"), 0);
    client->setBalance(Decimal::fromString(u"12.5"));
    client->setNumberOverdueInvoices(0);
    const QVariantMap stored = client->dictionary();
    // Setting only the overdue invoices count leaves the statements count out of the dictionary.
    EXPECT_FALSE(stored.contains(QStringLiteral("numberOverdueStatements")));

    // Resetting first keeps the reload from running into the duplicate-id rule for the same
    // identifier.
    ModelContext::reset();
    const QVariant written = *plist::normalized(stored);
    ClientPtr loaded = Client::loadWithDictionary(written.toMap());
    expectSameDictionaries(*plist::normalized(loaded->dictionary()), written);
    EXPECT_TRUE(loaded->firstName().isEmpty() && !loaded->firstName().isNull());
}

// Groups and the all-clients entry

TEST_F(ClientModelTest, GroupJoinsChildrenInOrderAndKeepsProjectListsApart)
{
    auto group = ClientGroup::create();
    ClientPtr first = clientWithInvoices({ document("a1", "1", day(1, 1)), document("a2", "2", day(1, 2)) });
    ClientPtr second = clientWithInvoices(
        { document("b1", "3", day(1, 3)), document("b2", "4", day(1, 4)), document("b3", "5", day(1, 5)) });
    group->insertObjectInChildrenAtIndex(first, 0);
    // Index 9 is past the end and appends, so the invoices join in child order: a1, a2, then b1 to
    // b3.
    group->insertObjectInChildrenAtIndex(second, 9);

    QStringList ids;
    for (const AccountActivityPtr &invoice : group->invoices())
        ids.append(invoice->uniqueIdentifier());
    EXPECT_EQ(ids, (QStringList { "a1", "a2", "b1", "b2", "b3" }));
    // Project specs are kept per child (two here) instead of being merged.
    EXPECT_EQ(group->projectSpecsByChild().size(), 2u);
    EXPECT_EQ(first->parent(), group.get());
    EXPECT_EQ(Client::clientForId(second->uniqueIdentifier()), second);

    ConsoleCapture console;
    // Removing a client that isn't a child fails, keeps both children and logs the reason.
    EXPECT_FALSE(group->removeObjectInChildren(Client::create()));
    EXPECT_EQ(group->children().size(), 2u);
    EXPECT_TRUE(
        console.lines().contains(QStringLiteral("couldn't find child in client group, can't delete")));
}

TEST_F(ClientModelTest, ChildrenReplacedAsAWholeForgetTheGroup)
{
    auto group = ClientGroup::create();
    const ClientPtr kept = Client::create();
    const ClientPtr dropped = Client::create();
    const ClientPtr added = Client::create();
    group->setChildren({ kept, dropped });
    group->setChildren({ kept, added });
    // Replacing the whole child list clears the parent of a child that was left out and sets it on
    // the ones kept or added.
    EXPECT_EQ(dropped->parent(), nullptr);
    EXPECT_EQ(kept->parent(), group.get());
    EXPECT_EQ(added->parent(), group.get());
}

TEST_F(ClientModelTest, GroupAvailabilityReachesEveryChild)
{
    auto group = ClientGroup::create();
    group->insertObjectInChildrenAtIndex(Client::create(), 0);
    group->insertObjectInChildrenAtIndex(Client::create(), 1);
    // Setting availability on the group sets it on every child.
    group->setClientAvailable(false);
    for (const ClientPtr &child : group->children())
        EXPECT_FALSE(child->clientAvailable());
}

TEST_F(ClientModelTest, AllClientsEntryGathersEveryInvoiceAfresh)
{
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    ClientPtr client = Client::create();
    list.insertInClientsAtIndex(client, -1);
    auto all = list.allClient();
    ASSERT_NE(all, nullptr);
    // The all-clients entry starts with no invoices and gathers them again on each request, so the
    // invoice added later shows up.
    EXPECT_TRUE(all->invoices().empty());

    client->insertInInvoicesAtIndex(document("new", "10", day(5, 1), {}, "activityTypeInvoice", false), 0);
    ASSERT_EQ(all->invoices().size(), 1u);
    EXPECT_EQ(all->invoices().front()->uniqueIdentifier(), QStringLiteral("new"));
    all->updateClientStatus();
    // Updating the status leaves the all-clients entry without a balance.
    EXPECT_EQ(all->balance(), std::nullopt);
}

TEST_F(ClientModelTest, AllClientsProjectsComeFromTheProjectsFolder)
{
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    ClientPtr client = Client::create();
    list.insertInClientsAtIndex(client, -1);
    auto owned = std::make_shared<Project>();
    owned->setUniqueIdentifier(QStringLiteral("OWNED"));
    client->insertInProjectIdsAtIndex(owned->uniqueIdentifier(), 0);
    client->insertInProjectsAtIndex(owned, 0);
    ASSERT_TRUE(owned->writeProjectFile());
    auto orphan = std::make_shared<Project>();
    orphan->setUniqueIdentifier(QStringLiteral("ORPHAN"));
    orphan->setClientIdentifier(QStringLiteral("nobody"));
    ASSERT_TRUE(orphan->writeProjectFile());
    // A Deleted subfolder and a .DS_Store file sit in the projects folder, and neither comes back
    // as a project.
    QDir(Project::projectSavePath()).mkpath(QStringLiteral("Deleted"));
    QFile junk(Project::projectSavePath() + QStringLiteral("/.DS_Store"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();

    const ProjectList projects = list.allClient()->projectsForProjectSpecs();

    QStringList ids;
    for (const ProjectPtr &project : projects)
        ids.append(project->uniqueIdentifier());
    // Both the orphan and the owned project are listed, in this order. The orphan's client id
    // resolves to no client.
    EXPECT_EQ(ids, (QStringList { "ORPHAN", "OWNED" }));
    EXPECT_EQ(Client::clientForId(projects[0]->clientIdentifier()), nullptr);
}

TEST_F(ClientModelTest, ProjectsOfAVanishedClientAreAdoptedByTheClientListingThem)
{
    ClientPtr client = Client::create();
    Client::addClient(client);
    auto project = std::make_shared<Project>();
    project->setUniqueIdentifier(QStringLiteral("ADOPT"));
    project->setClientIdentifier(QStringLiteral("gone"));
    ASSERT_TRUE(project->writeProjectFile());
    client->insertInProjectIdsAtIndex(QStringLiteral("ADOPT"), 0);

    // The project's stored client is gone, so the client listing its id takes it over.
    const ProjectList projects = client->projectsForProjectSpecs();

    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]->clientIdentifier(), client->uniqueIdentifier());
    // The takeover is also written to the project file, as a fresh load shows.
    EXPECT_EQ(
        Project::loadProjectWithId(QStringLiteral("ADOPT"))->clientIdentifier(), client->uniqueIdentifier());
}

} // namespace
} // namespace tavrin::test
