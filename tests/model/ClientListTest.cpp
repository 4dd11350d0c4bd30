/*
 * Tests for the shared ClientList. They cover where its clients file lives and how that file is
 * written, read and guarded; how entries are sorted and removed; and how clients are matched to
 * each other and to address book people. The fixture wraps the shared ClientList and AddressBook
 * and builds clients and people from optional C strings. There nullptr leaves a value null or
 * unset while "" sets it empty, and several matching cases turn on that difference. Most tests
 * call loadClients first, which puts the all-clients entry at index 0.
 */
#include "ClientTestSupport.h"
#include "NotificationRecorder.h"
#include "model/AllClient.h"
#include "model/ClientGroup.h"
#include "platform/ABGroup.h"
#include "platform/ABPerson.h"
#include "platform/PropertyList.h"
#include "support/ConsoleCapture.h"

#include <QFile>
#include <QFileInfo>

#include <thread>

namespace tavrin::test {
namespace {

class ClientListTest : public ClientTest {
protected:
    // Both accessors return shared instances, so a change made in one step is seen by every later
    // call in the same test.
    ClientList &list() { return ClientList::sharedInstance(); }
    AddressBook &book() { return *AddressBook::sharedAddressBook(); }

    // nullptr becomes a null QString and "" an empty one. The duplicate cases below treat these
    // differently: an empty company counts as a company, a null one does not.
    static ClientPtr client(
        const char *first, const char *last, const char *company, const char *email = nullptr)
    {
        ClientPtr made = Client::create();
        made->setFirstName(first ? QString::fromUtf8(first) : QString());
        made->setLastName(last ? QString::fromUtf8(last) : QString());
        made->setClientCompany(company ? QString::fromUtf8(company) : QString());
        made->setEmail(email ? QString::fromUtf8(email) : QString());
        return made;
    }

    // A null argument leaves the property unset instead of storing an empty value. The email is
    // stored as a one-entry multi-value under the work label.
    static ABPersonPtr person(
        const char *first, const char *last, const char *organization, const char *email = nullptr)
    {
        ABPersonPtr made = ABPerson::create();
        if (first)
            made->setValueForProperty(QString::fromUtf8(first), kABFirstNameProperty);
        if (last)
            made->setValueForProperty(QString::fromUtf8(last), kABLastNameProperty);
        if (organization)
            made->setValueForProperty(QString::fromUtf8(organization), kABOrganizationProperty);
        if (email) {
            ABMultiValue emails;
            emails.addValue(QString::fromUtf8(email), kABWorkLabel);
            made->setValueForProperty(QVariant::fromValue(emails), kABEmailProperty);
        }
        return made;
    }

    // The person is added to the book and to the list's clients group, which is where
    // synchronisation looks for people.
    ABPersonPtr personInClientsGroup(const ABPersonPtr &made)
    {
        book().addRecord(made);
        list().addressBookClientsGroup()->addMember(made);
        return made;
    }

    // Reads the clients file back as a property list map. It dereferences the read result, so it
    // needs the file to exist and parse.
    QVariantMap storedFile() const { return plist::readFile(clientsFilePath())->toMap(); }
};

// Data folder and the clients file

TEST_F(ClientListTest, FirstStartCreatesTheDataFolderAndAnEmptyClientsFile)
{
    // Removing the RootDirectory default makes loading behave as on a first start.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("RootDirectory"));
    const QString root = m_root.filePath(QStringLiteral("xdg/QRN Software"));

    list().loadClientsAndSyncWithAddresssBook();

    // The first start writes the chosen root back into the defaults, and the data folder is made
    // below it.
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("RootDirectory")), root);
    EXPECT_EQ(ClientList::savePath(), root + QStringLiteral("/Tavrin"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Tavrin")).isDir());
    const QVariantMap stored = storedFile();
    // A new file holds an empty clients list, version 3 and the last project number "100" stored
    // as a string. It has no lastInvoiceNumber key.
    EXPECT_EQ(stored.value(QStringLiteral("clients")).toList(), QVariantList());
    EXPECT_EQ(stored.value(QStringLiteral("versionNumber")).toLongLong(), 3);
    EXPECT_EQ(stored.value(QStringLiteral("lastProjectNumber")), QStringLiteral("100"));
    EXPECT_FALSE(stored.contains(QStringLiteral("lastInvoiceNumber")));
    // The only entry is the all-clients entry, and the address book gains exactly one clients
    // group.
    ASSERT_EQ(list().numberOfClients(), 1);
    EXPECT_EQ(list().clients().front()->uniqueIdentifier(), QStringLiteral("all_client_identifier"));
    EXPECT_EQ(book().groupsNamed(QStringLiteral("Tavrin Clients")).size(), 1);
}

TEST_F(ClientListTest, ClientsFileRoundTripsWithGroupsAndTheAllClientsEntryFirst)
{
    list().loadClients();
    // The availability of the all-clients entry is stored and comes back after the reload below.
    list().allClient()->setClientAvailable(true);
    list().insertInClientsAtIndex(client("Jo", "Doe", "Acme"), -1);
    auto group = ClientGroup::create();
    group->setName(QStringLiteral("Regulars"));
    group->setClientStatus(2);
    for (const char *last : { "A", "B", "C" })
        group->insertObjectInChildrenAtIndex(client("X", last, ""), -1);
    list().insertInClientsAtIndex(group, -1);
    list().setLastInvoiceNumber(qint64(17));
    ASSERT_TRUE(list().writeToDisk());
    const QVariantMap written = storedFile();
    const QString listId = list().uniqueIdentifier();

    // Resetting drops the in-memory model, so the following loadClients has to rebuild everything
    // from the file just written.
    ModelContext::reset();
    list().loadClients();

    // Three entries come back: the all-clients entry, Jo Doe and the group, in the order they were
    // stored.
    ASSERT_EQ(list().numberOfClients(), 3);
    EXPECT_TRUE(list().clients()[0]->isAllClient());
    EXPECT_TRUE(list().clients()[0]->clientAvailable());
    const auto loadedGroup = std::dynamic_pointer_cast<ClientGroup>(list().clients()[2]);
    ASSERT_NE(loadedGroup, nullptr);
    EXPECT_EQ(loadedGroup->clientStatus(), 2);
    ASSERT_EQ(loadedGroup->children().size(), 3u);
    for (const ClientPtr &child : loadedGroup->children()) {
        EXPECT_EQ(child->parent(), loadedGroup.get());
        EXPECT_EQ(Client::clientForId(child->uniqueIdentifier()), child);
    }
    // realClients gives 4: Jo Doe plus the three group children. It leaves out both the
    // all-clients entry and the group itself.
    EXPECT_EQ(list().realClients().size(), 4u);
    EXPECT_EQ(list().uniqueIdentifier(), listId);
    EXPECT_EQ(list().lastInvoiceNumber().toLongLong(), 17);
    EXPECT_EQ(list().versionNumber(), 2u);
    ASSERT_TRUE(list().writeToDisk());
    // Writing the reloaded list gives exactly the stored dictionary again, so the round trip loses
    // nothing.
    EXPECT_EQ(storedFile(), written);
}

TEST_F(ClientListTest, LoadingAgainKeepsEveryClientId)
{
    list().loadClients();
    const ClientPtr stored = client("Jo", "Doe", "Acme");
    list().insertInClientsAtIndex(stored, -1);
    ASSERT_TRUE(list().writeToDisk());

    // A second load without a reset replaces the entries but keeps the stored client's identifier.
    list().loadClients();

    ASSERT_EQ(list().numberOfClients(), 2);
    EXPECT_EQ(list().clients()[1]->uniqueIdentifier(), stored->uniqueIdentifier());
}

TEST_F(ClientListTest, AnUnreadableClientsFileIsKeptAndNeverWrittenOver)
{
    QDir().mkpath(ClientList::savePath());
    QFile file(clientsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A truncated property list that cannot be parsed.
    file.write("<plist><dict><key>clients</key>");
    file.close();
    ConsoleCapture console;

    list().loadClients();
    // After the failed parse, the list holds only the all-clients entry and reports version 2.
    EXPECT_EQ(list().numberOfClients(), 1);
    EXPECT_EQ(list().versionNumber(), 2u);
    ASSERT_TRUE(list().writeToDisk());

    // The write keeps the unreadable file aside, as exactly one file matching clients.corrupt-*,
    // with its bytes unchanged. A new clients file with a clients key is then written in its
    // place.
    const QStringList aside
        = QDir(ClientList::savePath()).entryList({ QStringLiteral("clients.corrupt-*") }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(ClientList::savePath() + QLatin1Char('/') + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("<plist><dict><key>clients</key>"));
    EXPECT_TRUE(storedFile().contains(QStringLiteral("clients")));
}

TEST_F(ClientListTest, AWriteFromAnotherThreadIsRefusedAtOnce)
{
    list().loadClients();
    ConsoleCapture console;
    bool written = true;
    // The write runs on a second thread and is joined at once. The checks show that it returned
    // false, left no file and logged the lock message.
    std::thread other([&] { written = list().writeToDisk(); });
    other.join();
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(clientsFilePath()));
    EXPECT_TRUE(
        console.lines().contains(QStringLiteral("server: couldn't get NSLock to write client's file")));
}

TEST_F(ClientListTest, CheckedOutFlagIsAnnouncedAlwaysAndNamesTheFolderToWrite)
{
    NotificationRecorder changes(QStringLiteral("userIsCheckedoutStatusChanged"));
    // Setting the same value twice still posts twice, so the flag is announced on every set and
    // not only on a change.
    ClientList::setUserIsCheckedout(false);
    ClientList::setUserIsCheckedout(false);
    EXPECT_EQ(changes.received().size(), 2);
    EXPECT_EQ(ClientList::directoryNameToWrite(), QStringLiteral("Tavrin"));

    ClientList::setUserIsCheckedout(true);
    // Being checked out changes the folder name to write, but savePath still ends in the plain
    // folder name.
    EXPECT_EQ(ClientList::directoryNameToWrite(), QStringLiteral("Tavrin-Checkedout"));
    EXPECT_TRUE(ClientList::savePath().endsWith(QStringLiteral("/Tavrin")));
    list().loadClients();
    ASSERT_TRUE(list().writeToDisk());
    EXPECT_TRUE(ClientList::checkoutFromDisk());
}

TEST_F(ClientListTest, EverySortLeavesTheAllClientsEntryFirst)
{
    list().loadClients();
    list().insertInClientsAtIndex(client("Zed", "Zulu", ""), -1);
    list().insertInClientsAtIndex(client("Al", "Able", ""), -1);
    auto group = ClientGroup::create();
    group->setName(QStringLiteral("Middle"));
    // Inserting at index 1 places the group right after the all-clients entry. The list then reads
    // all-clients, Middle, Zulu, Able.
    list().insertInClientsAtIndex(group, 1);
    // Index 3 is Al Able, given status 5 so the status image sorts have a value that differs.
    list().clients()[3]->setClientStatus(5);
    for (const char *name : { "clientNameAscending:", "clientNameDescending:", "clientImageAscending:",
             "clientImageDescending:", "clientAvailableAscending:", "clientAvailableDescending:",
             "clientStatusImageAscending:", "clientStatusImageDescending:" }) {
        // Every supported key reports success and leaves the all-clients entry at the front.
        ASSERT_TRUE(list().sortClientsWithKey(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(list().clients().front()->isAllClient()) << name;
    }
    list().sortClientsWithKey(QStringLiteral("clientNameDescending:"));
    QStringList names;
    for (const ClientListEntryPtr &entry : list().clientsExceptAllClient())
        names.append(entry->clientName());
    EXPECT_EQ(names, (QStringList { "Able, Al", "Middle", "Zulu, Zed" }));
    // A key that isn't a client key is refused with false.
    EXPECT_FALSE(list().sortClientsWithKey(QStringLiteral("projectNameAscending:")));
}

TEST_F(ClientListTest, RemovingAGroupRemovesEachChildFirstAndKeepsTheirPeople)
{
    list().loadClients();
    const ABPersonPtr kept = personInClientsGroup(person("Jo", "Doe", "Acme"));
    ClientPtr child = Client::initWithAddressBookRecord(*kept);
    auto project = std::make_shared<Project>();
    project->setUniqueIdentifier(QStringLiteral("P-CHILD"));
    // The project file is written so that removing the child has a file to move to the deleted
    // location.
    ASSERT_TRUE(project->writeProjectFile());
    child->insertInProjectIdsAtIndex(project->uniqueIdentifier(), 0);
    auto group = ClientGroup::create();
    group->insertObjectInChildrenAtIndex(child, 0);
    list().insertInClientsAtIndex(group, -1);
    // The recorder collects only the keyed-relationship removals posted by the list.
    NotificationRecorder removed(
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueRemoved), &list());

    list().removeInClientsAtIndex(group, 1);

    // Two removals are posted, the group's and then its child's. Each carries the removed object
    // under the value key.
    ASSERT_EQ(removed.received().size(), 2);
    EXPECT_EQ(removed.received()[0]
                  .userInfo.value(QString::fromLatin1(kANObjectUtilsValueUserInfoKey))
                  .value<ObjectPtr>(),
        group);
    EXPECT_EQ(removed.received()[1]
                  .userInfo.value(QString::fromLatin1(kANObjectUtilsValueUserInfoKey))
                  .value<ObjectPtr>(),
        child);
    EXPECT_EQ(list().numberOfClients(), 1);
    EXPECT_EQ(Client::clientForId(child->uniqueIdentifier()), nullptr);
    // The child's project file has moved to the deleted path and is gone from the normal path.
    EXPECT_TRUE(QFileInfo::exists(Project::deletedProjectFilePathForId(QStringLiteral("P-CHILD"))));
    EXPECT_FALSE(QFileInfo::exists(Project::projectFilePathForId(QStringLiteral("P-CHILD"))));
    // The person stays in the address book but is no longer a member of the clients group.
    EXPECT_NE(book().personForUniqueId(kept->uniqueId()), nullptr);
    EXPECT_FALSE(list().addressBookClientsGroup()->hasMember(kept->uniqueId()));
}

// Duplicate clients

struct DuplicateCase {
    // Used as the test name suffix by the instantiation below.
    const char *name;
    const char *firstA, *lastA, *companyA;
    const char *firstB, *lastB, *companyB;
    // Whether clientMatchesAttributesOfClient should report the two clients as the same.
    bool match;
};

class ClientDuplicateTest : public ClientListTest, public ::testing::WithParamInterface<DuplicateCase> { };

TEST_P(ClientDuplicateTest, AttributesDecideAMatch)
{
    const DuplicateCase &c = GetParam();
    const ClientPtr a = client(c.firstA, c.lastA, c.companyA);
    const ClientPtr b = client(c.firstB, c.lastB, c.companyB);
    EXPECT_EQ(ClientList::clientMatchesAttributesOfClient(*a, *b), c.match);
}

// First and last names must match, and a null last name on both sides fails while two empty ones
// match. A null company matches any company, but "" against "Acme" fails because an empty string
// counts as a company.
INSTANTIATE_TEST_SUITE_P(Cases, ClientDuplicateTest,
    ::testing::Values(DuplicateCase { "SameCompany", "Jo", "Doe", "Acme", "Jo", "Doe", "Acme", true },
        DuplicateCase { "OneWithoutCompany", "Jo", "Doe", nullptr, "Jo", "Doe", "Acme", true },
        DuplicateCase { "DifferentCompanies", "Jo", "Doe", "Acme", "Jo", "Doe", "Bolt", false },
        DuplicateCase { "EmptyCompanyIsACompany", "Jo", "Doe", "", "Jo", "Doe", "Acme", false },
        DuplicateCase { "BothWithoutLastName", "Jo", nullptr, nullptr, "Jo", nullptr, nullptr, false },
        DuplicateCase { "EmptyLastNamesAreEqual", "Jo", "", nullptr, "Jo", "", nullptr, true },
        DuplicateCase { "OtherFirstName", "Jo", "Doe", nullptr, "Al", "Doe", nullptr, false }),
    [](const ::testing::TestParamInfo<DuplicateCase> &info) { return std::string(info.param.name); });

TEST_F(ClientListTest, AClientNeverMatchesItself)
{
    list().loadClients();
    const ClientPtr only = client("Jo", "Doe", "Acme");
    list().insertInClientsAtIndex(only, -1);
    // With only the client itself in the list, no match is found, so matching skips the client
    // being matched.
    EXPECT_EQ(list().clientMatchingClient(*only), nullptr);
    const ClientPtr twin = client("Jo", "Doe", nullptr);
    list().insertInClientsAtIndex(twin, -1);
    // The twin has a null company and so matches Acme, and the list then reports the client as
    // existing twice.
    EXPECT_EQ(list().clientMatchingClient(*only), twin);
    EXPECT_TRUE(list().clientExistsTwice(*only));
}

// The address book

struct PersonMatchCase {
    // Used as the test name suffix by the instantiation below.
    const char *name;
    const char *clientFirst, *clientLast, *clientCompany, *clientEmail;
    const char *personFirst, *personLast, *personOrganization, *personEmail;
    bool match;
};

class PersonMatchTest : public ClientListTest, public ::testing::WithParamInterface<PersonMatchCase> { };

TEST_P(PersonMatchTest, AttributesDecideInOrder)
{
    const PersonMatchCase &c = GetParam();
    const ClientPtr made = client(c.clientFirst, c.clientLast, c.clientCompany, c.clientEmail);
    const ABPersonPtr other = person(c.personFirst, c.personLast, c.personOrganization, c.personEmail);
    EXPECT_EQ(ClientList::clientMatchesAttributesOfABRecord(*made, *other), c.match);
}

// A shared email matches even when last names or companies differ, but differing first names still
// fail. A company or organisation missing on either side matches. Both last names absent fails.
INSTANTIATE_TEST_SUITE_P(Cases, PersonMatchTest,
    ::testing::Values(PersonMatchCase { "EmailBeatsLastName", "Jo", "Doe", "", "jo@x.org", "Jo", "Smith",
                          nullptr, "jo@x.org", true },
        PersonMatchCase { "EmailWithoutFirstNames", nullptr, "Doe", "", "jo@x.org", nullptr, "Roe", "Bolt",
            "jo@x.org", true },
        PersonMatchCase { "FirstNamesDifferDespiteEmail", "Jo", "Doe", "", "jo@x.org", "Al", "Doe", nullptr,
            "jo@x.org", false },
        PersonMatchCase {
            "SameNamesAndCompany", "Jo", "Doe", "Acme", nullptr, "Jo", "Doe", "Acme", nullptr, true },
        PersonMatchCase {
            "ClientWithoutCompany", "Jo", "Doe", nullptr, nullptr, "Jo", "Doe", "Acme", nullptr, true },
        PersonMatchCase {
            "PersonWithoutOrganization", "Jo", "Doe", "Acme", nullptr, "Jo", "Doe", nullptr, nullptr, true },
        PersonMatchCase {
            "OtherOrganization", "Jo", "Doe", "Acme", nullptr, "Jo", "Doe", "Bolt", nullptr, false },
        PersonMatchCase { "AbsentLastNameDiffers", "Jo", nullptr, nullptr, nullptr, "Jo", nullptr, nullptr,
            nullptr, false }),
    [](const ::testing::TestParamInfo<PersonMatchCase> &info) { return std::string(info.param.name); });

TEST_F(ClientListTest, APersonOfTheGroupTakesOverTheClientWithItsNames)
{
    list().loadClients();
    const ClientPtr local = client("Jo", "Doe", "Acme");
    const QString formerId = local->uniqueIdentifier();
    list().insertInClientsAtIndex(local, -1);
    const ABPersonPtr known = personInClientsGroup(person("Jo", "Doe", "Acme"));

    // Synchronising matches the person by names and company. The existing client then takes over
    // the person's uniqueId.
    list().doSyncWithAddressBookSequence();

    // The client's identifier becomes the person's id, and the former id is no longer registered.
    // The person stores that id in the client-id property.
    EXPECT_EQ(local->uniqueIdentifier(), known->uniqueId());
    EXPECT_EQ(Client::clientForId(known->uniqueId()), local);
    EXPECT_EQ(Client::clientForId(formerId), nullptr);
    EXPECT_EQ(known->stringForProperty(ClientList::clientIdPropertyName()), known->uniqueId());
    EXPECT_TRUE(local->linkedToAB());
    // No client is added for the person, the book is saved and the clients file is written with
    // version 3.
    EXPECT_EQ(list().numberOfClients(), 2);
    EXPECT_FALSE(book().hasUnsavedChanges());
    EXPECT_EQ(storedFile().value(QStringLiteral("versionNumber")).toLongLong(), 3);
}

TEST_F(ClientListTest, AnUnknownPersonOfTheGroupBecomesANewClient)
{
    list().loadClients();
    int refreshes = 0;
    // The callback counts how often synchronisation asks all connected users to refresh their
    // clients.
    list().setRefreshClientsOfAllConnectedUsers([&refreshes] { ++refreshes; });
    const ClientPtr unlinked = client("Al", "Able", "");
    list().insertInClientsAtIndex(unlinked, -1);
    ABPersonPtr stranger = person("Jo", "Doe", "Acme", "jo@x.org");
    ABMultiValue related;
    // A related-names entry labelled "VAT #" becomes the new client's VAT number.
    related.addValue(QStringLiteral("DE123"), QStringLiteral("VAT #"));
    stranger->setValueForProperty(QVariant::fromValue(related), kABRelatedNamesProperty);
    personInClientsGroup(stranger);
    ConsoleCapture console;

    list().synchronizeWithAddressBook();

    // The list now holds three entries: the all-clients entry, the unlinked client and the client
    // made from the stranger.
    ASSERT_EQ(list().numberOfClients(), 3);
    const ClientPtr made = Client::realClientForId(stranger->uniqueId());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->email(), QStringLiteral("jo@x.org"));
    EXPECT_EQ(made->VATNumber(), QStringLiteral("DE123"));
    // The refresh is requested once for the whole synchronisation.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(console.lines().contains(
        QStringLiteral("couldn't find client with id %1, going to create one from an AB record")
            .arg(stranger->uniqueId())));
    // A client without a person is no longer linked.
    EXPECT_FALSE(unlinked->linkedToAB());
    EXPECT_TRUE(made->linkedToAB());
}

TEST_F(ClientListTest, OutsideChangesWithoutRecordKeysDoNothing)
{
    list().loadClients();
    list().doSyncWithAddressBookSequence();
    // The file is deleted so that any later write by the notification handler shows up as the
    // file's return.
    ASSERT_TRUE(QFile::remove(clientsFilePath()));

    // A notification without record keys writes no file.
    NotificationCenter::defaultCenter().post(kABDatabaseChangedExternallyNotification, &book(), {});
    EXPECT_FALSE(QFileInfo::exists(clientsFilePath()));

    // The person is added to the book but not to the clients group; the notification below is what
    // puts it there.
    const ClientPtr local = Client::initWithAddressBookRecord(*[this] {
        const ABPersonPtr made = person("Jo", "Doe", "Acme");
        book().addRecord(made);
        return made;
    }());
    list().insertInClientsAtIndex(local, -1);
    // Listing the client's id under updated records makes the handler write the file and add the
    // person to the clients group.
    NotificationCenter::defaultCenter().post(kABDatabaseChangedExternallyNotification, &book(),
        { { kABUpdatedRecords, QStringList { local->uniqueIdentifier() } } });
    EXPECT_TRUE(QFileInfo::exists(clientsFilePath()));
    EXPECT_TRUE(list().addressBookClientsGroup()->hasMember(local->uniqueIdentifier()));
}

TEST_F(ClientListTest, AddingToAMissingNamedGroupPutsTheClientInTheClientsGroup)
{
    list().loadClients();
    // The first pass runs with the clients group present, the second after every group of that
    // name has been removed from the book.
    for (const bool clientsGroupExists : { true, false }) {
        SCOPED_TRACE(clientsGroupExists ? "clients group exists" : "clients group missing");
        if (!clientsGroupExists) {
            for (const ABGroupPtr &group : book().groupsNamed(ClientList::addressBookGroupName()))
                book().removeRecord(group);
        } else {
            list().addressBookClientsGroup();
        }
        const ABPersonPtr made = person("Jo", "Doe", "Acme");
        book().addRecord(made);
        const ClientPtr local = Client::initWithAddressBookRecord(*made);

        // The named group does not exist, so the client goes into the clients group instead. In
        // the second pass that group is created again, exactly once.
        list().addClientToAddressBookGroupNamed(*local, QStringLiteral("Key Accounts"));

        EXPECT_TRUE(book().groupsNamed(QStringLiteral("Key Accounts")).isEmpty());
        const QList<ABGroupPtr> groups = book().groupsNamed(ClientList::addressBookGroupName());
        ASSERT_EQ(groups.size(), 1);
        EXPECT_TRUE(groups.front()->hasMember(made->uniqueId()));
        // Saving clears the book's unsaved changes that the addition caused.
        list().saveAddressBookIfNecessary();
        EXPECT_FALSE(book().hasUnsavedChanges());
    }
}

TEST_F(ClientListTest, ShortIdsAreNeverLookedUpInTheAddressBook)
{
    list().loadClients();
    ConsoleCapture console;
    // An id made by generateUniqueId is too short for an address book lookup, so the call returns
    // null and logs why.
    EXPECT_EQ(list().recordForIdentifier(ANObjectUtils::generateUniqueId()), nullptr);
    EXPECT_TRUE(console.lines().contains(QStringLiteral("id length is too short, can't get AB")));

    const ABPersonPtr made = person("Jo", "Doe", nullptr);
    book().addRecord(made);
    // The stored client id differs from the one looked up only in letter case, and the lookup
    // still finds the person.
    made->setValueForProperty(
        QStringLiteral("com.qrnsoftware.Tavrin.client-ABCDEF-0123"), ClientList::clientIdPropertyName());
    EXPECT_EQ(list().recordForIdentifier(QStringLiteral("COM.QRNSOFTWARE.TAVRIN.CLIENT-abcdef-0123")), made);
}

TEST_F(ClientListTest, BackedUpPeopleComeBackUnderTheirIds)
{
    list().loadClients();
    // Creating the client also creates its address book person, and values such as the city are
    // read back from it.
    const ClientPtr local = Client::initAndCreateAddressBookPersonWithInfo({ { "firstName", "Jo" },
        { "lastName", "Doe" }, { "company", "Acme" }, { "email", "jo@x.org" }, { "city", "Bern" } });
    list().insertInClientsAtIndex(local, -1);
    EXPECT_EQ(local->city(), QStringLiteral("Bern"));
    const QVariantList backup = list().clientsBackupInfo();
    ASSERT_EQ(backup.size(), 1);

    // Removing all clients from the book deletes the person, while the client stays in the list.
    list().removeAllClientsFromAddressBook();
    EXPECT_EQ(book().personForUniqueId(local->uniqueIdentifier()), nullptr);

    // Restoring from the backup recreates the person under the same uniqueId and puts it back in
    // the clients group. The client still resolves to it.
    list().replaceABPeopleWithBackupedInfo(backup);
    const ABPersonPtr restored = book().personForUniqueId(local->uniqueIdentifier());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->stringForProperty(kABLastNameProperty), QStringLiteral("Doe"));
    EXPECT_TRUE(list().addressBookClientsGroup()->hasMember(restored->uniqueId()));
    EXPECT_EQ(Client::clientForId(restored->uniqueId()), local);
}

} // namespace
} // namespace tavrin::test
