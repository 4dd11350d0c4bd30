/*
 * Builds an on-disk store for benchmarks from a seeded shape and points the model at it.
 * writeStoreWorkload first calls useStoreWorkload. It then fills the shared client list and
 * address book with generated people, projects, invoices and payments, writes each to disk, and
 * returns the paths together with the first project's id. useStoreWorkload redirects XDG_DATA_HOME
 * and the root directory and resets shared model state, so it must run before each load that
 * should see a given workload. storePropertyListFiles lists the property-list files that store
 * holds.
 */
#include "support/StoreWorkload.h"

#include "documents/ArchivedInvoice.h"
#include "documents/DocumentsActivityStore.h"
#include "documents/TVRPayment.h"
#include "model/Client.h"
#include "model/ClientList.h"
#include "model/FlatRateJobEvent.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/TimedJobEvent.h"
#include "platform/ABGroup.h"
#include "platform/ABPerson.h"
#include "platform/AddressBook.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QTimeZone>

#include <random>
#include <vector>

namespace tavrin::bench {

namespace {

// Wraps one engine and draws from it in call order, so a given seed reproduces the whole store.
class Random {
public:
    explicit Random(std::uint32_t seed)
        : m_engine(seed)
    { }
    // Returns 0 to bound − 1 inclusive; bound must be at least 1.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_engine); }
    double real(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_engine);
    }
    QString pick(std::initializer_list<const char *> words)
    {
        return QString::fromUtf8(*(words.begin() + below(int(words.size()))));
    }
    // 32 hex digits in an 8-4-4-4-12 layout, 36 characters with the dashes.
    QString identifier()
    {
        QString id;
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20)
                id += QLatin1Char('-');
            id += QLatin1Char("0123456789ABCDEF"[below(16)]);
        }
        return id;
    }

private:
    std::mt19937 m_engine;
};

const QDateTime kStart(QDate(2022, 6, 1), QTime(8, 0), QTimeZone::utc());
// 730 days in seconds: 63,072,000.
constexpr qint64 kTwoYearsSeconds = qint64(730) * 24 * 3600;

ABPersonPtr makePerson(Random &random)
{
    ABPersonPtr person = ABPerson::create();
    const QString first
        = random.pick({ "Anna", "Ben", "Chloé", "Dara", "Emil", "Fatima", "Goran", "Hana", "Ivo" });
    const QString last
        = random.pick({ "Berg", "Costa", "Dubois", "Eriksen", "Fischer", "García", "Huber", "Ito" });
    person->setValueForProperty(first, kABFirstNameProperty);
    person->setValueForProperty(last, kABLastNameProperty);
    const QString organization
        = random.pick({ "Atelier", "Bureau", "Studio", "Werk" }) + QLatin1Char(' ') + last;
    person->setValueForProperty(organization, kABOrganizationProperty);
    ABMultiValue emails;
    // The address is built from the lowercased picked names, so it repeats whenever a pair of
    // names repeats.
    const QString email
        = first.toLower() + QLatin1Char('.') + last.toLower() + QStringLiteral("@example.org");
    emails.addValue(email, kABWorkLabel);
    person->setValueForProperty(QVariant::fromValue(emails), kABEmailProperty);
    ABMultiValue phones;
    phones.addValue(
        QStringLiteral("+41 31 %1 %2").arg(100 + random.below(900)).arg(1000 + random.below(9000)),
        kABWorkLabel);
    person->setValueForProperty(QVariant::fromValue(phones), kABPhoneProperty);
    ABMultiValue addresses;
    addresses.addValue(
        QVariantMap { { kABAddressStreetKey, QStringLiteral("Gasse %1").arg(1 + random.below(99)) },
            { kABAddressCityKey, random.pick({ "Bern", "Lyon", "Graz", "Porto" }) },
            { kABAddressZIPKey, QString::number(1000 + random.below(9000)) },
            { kABAddressCountryKey, random.pick({ "CH", "FR", "AT", "PT" }) } },
        kABWorkLabel);
    person->setValueForProperty(QVariant::fromValue(addresses), kABAddressProperty);
    return person;
}

QDateTime randomMoment(Random &random)
{
    // Draws one of 1,051,200 whole minutes (730 days), so every moment lies on a minute boundary
    // within two years after kStart.
    return kStart.addSecs(qint64(random.below(int(kTwoYearsSeconds / 60))) * 60);
}

JobEventPtr makeTimedEvent(Random &random)
{
    JobEventPtr event = JobEventGroup::jobEventByType(TimedJobEventType);
    event->setJobEventName(
        random.pick({ "Design", "Meeting", "Call", "Review", "Draft", "Research", "Layout" }));
    const QDateTime start = randomMoment(random);
    event->setJobEventStartDate(start);
    // Lasts 15 to 314 minutes, at a rate of 40 to 159.
    event->setJobEventEndDate(start.addSecs(60 * (15 + random.below(300))));
    event->setJobEventRate(40 + random.below(120));
    event->setJobEventPaid(random.below(3) == 0 ? 1 : 0);
    return event;
}

JobEventPtr makeFlatRateItem(Random &random)
{
    JobEventPtr event = JobEventGroup::jobEventByType(FlatRateJobEventType);
    event->setJobEventName(random.pick({ "Licence", "Printing", "Hosting", "Materials" }));
    event->setJobEventStartAndEndDate(randomMoment(random));
    // Rates of 10 to 909 in whole units.
    event->setJobEventRate(double(10 + random.below(900)));
    return event;
}

// How many of `total` items the project at `index` of `count` gets, the
// first project taking `first` of them.
int shareOf(int total, int first, int index, int count)
{
    // Total 101, first 40 and count 5 leave 61 for 4 projects: 15 each, plus one for the second,
    // giving 40, 16, 15, 15, 15. With count 1 only index 0 is asked for, so others is never zero
    // here.
    if (index == 0)
        return first;
    const int rest = total - first;
    const int others = count - 1;
    return rest / others + (index - 1 < rest % others ? 1 : 0);
}

} // namespace

StoreWorkload writeStoreWorkload(const QString &folder, const StoreWorkloadShape &shape)
{
    // Data lives under root and XDG data under xdg; largeProjectId stays empty until project 0 is
    // built.
    StoreWorkload workload { folder + QStringLiteral("/root"), folder + QStringLiteral("/xdg"), {} };
    useStoreWorkload(workload);
    DocumentsActivityStore::install();
    Random random(shape.seed);

    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    AddressBook *book = AddressBook::sharedAddressBook();
    const ABGroupPtr group = list.addressBookClientsGroup();

    std::vector<ClientPtr> clients;
    for (int index = 0; index < shape.clients; ++index) {
        const ABPersonPtr person = makePerson(random);
        book->addRecord(person);
        group->addMember(person);
        ClientPtr client = Client::initWithAddressBookRecord(*person);
        list.insertInClientsAtIndex(client, -1);
        clients.push_back(client);
    }
    (void)book->save();

    int timedLeft = shape.timedEvents;
    for (int index = 0; index < shape.projects; ++index) {
        // Projects go to clients in turn, so shape.clients must be above zero.
        const ClientPtr &client = clients[size_t(index % shape.clients)];
        auto project = std::make_shared<Project>();
        project->setUniqueIdentifier(random.identifier());
        project->setProjectName(random.pick({ "Website", "Brochure", "Audit", "Campaign", "Catalogue" })
            + QStringLiteral(" %1").arg(index));
        project->setProjectStartDate(randomMoment(random));
        client->insertInProjectIdsAtIndex(project->uniqueIdentifier(), -1);
        client->insertInProjectsAtIndex(project, -1);
        // timedLeft caps the running total at shape.timedEvents; project 0 gets largeProjectEvents
        // and the rest split what remains.
        const int timed = std::min(
            timedLeft, shareOf(shape.timedEvents, shape.largeProjectEvents, index, shape.projects));
        timedLeft -= timed;
        for (int event = 0; event < timed; ++event)
            project->insertInJobEventsAtIndex(makeTimedEvent(random), -1);
        // Flat-rate items are split evenly, with none reserved for project 0.
        const int flat = shareOf(shape.flatRateItems, 0, index, shape.projects);
        for (int item = 0; item < flat; ++item)
            project->insertInJobEventsAtIndex(makeFlatRateItem(random), -1);
        project->setProjectStatus(random.below(4) == 0 ? 0 : 1);
        // Project 0 is the one holding largeProjectEvents timed events, so its id is kept for
        // callers.
        if (index == 0)
            workload.largeProjectId = project->uniqueIdentifier();
        (void)project->writeProjectFile();
    }

    for (int index = 0; index < shape.invoices; ++index) {
        const ClientPtr &client = clients[size_t(random.below(shape.clients))];
        auto invoice = std::make_shared<ArchivedInvoice>();
        invoice->setUniqueIdentifier(random.identifier());
        // Invoice numbers count up from 1000, so each is distinct.
        invoice->setInvoiceNumber(QString::number(1000 + index));
        const QDateTime date = randomMoment(random);
        invoice->setDate(date);
        invoice->setDueDate(date.addDays(30));
        // Amounts are whole cents from 0 to 4,999.99; one in five invoices gets status 0.
        invoice->setInvoiceAmount(double(random.below(500000)) / 100.0);
        invoice->setStatus(random.below(5) == 0 ? 0 : 1);
        invoice->setNotes(QStringLiteral("Thank you for your business."));
        invoice->setInvoiceData(QByteArrayLiteral("{\\rtf1\\ansi Invoice}"));
        (void)invoice->writeToDisk();
        client->insertInInvoiceIdsAtIndex(invoice->uniqueIdentifier(), -1);
        client->insertInInvoicesAtIndex(invoice, -1);
    }

    for (int index = 0; index < shape.payments; ++index) {
        const ClientPtr &client = clients[size_t(random.below(shape.clients))];
        auto payment = std::make_shared<TVRPayment>();
        // Payments only go into memory here; each client's payments are written once, in the loop
        // below.
        payment->setAmount(Decimal::fromDouble(double(random.below(200000)) / 100.0));
        payment->setDateReceived(randomMoment(random));
        payment->setNotes(QStringLiteral("Bank transfer"));
        client->insertObjectInPaymentsAtIndex(payment, -1);
    }
    for (const ClientPtr &client : clients) {
        client->writePaymentsToDisk();
        client->updateClientStatus();
    }
    // The version is set before the list is written, so the stored list carries it.
    list.setVersionNumber(5);
    list.writeToDisk();
    return workload;
}

void useStoreWorkload(const StoreWorkload &workload)
{
    // The environment and root are set first, then the model, invoices and address book are reset,
    // so the next load reads this workload and none of the previous one's objects.
    qputenv("XDG_DATA_HOME", QFile::encodeName(workload.xdgDataHome));
    UserDefaults::standard().setObject(workload.root, QStringLiteral("RootDirectory"));
    ModelContext::reset();
    ArchivedInvoice::removeAllInvoices();
    AddressBook::resetSharedAddressBook();
}

QStringList storePropertyListFiles(const StoreWorkload &workload)
{
    // Collects the clients file, the project and payment files in name order, and each Attributes
    // file under Invoices outside any Deleted folder.
    const QString data = workload.root + QStringLiteral("/Tavrin");
    QStringList files { data + QStringLiteral("/clients") };
    for (const QString &name : QDir(data + QStringLiteral("/Projects"))
                                   .entryList({ QStringLiteral("*.tavrin") }, QDir::Files, QDir::Name))
        files.append(data + QStringLiteral("/Projects/") + name);
    for (const QString &name : QDir(data + QStringLiteral("/Payments"))
                                   .entryList({ QStringLiteral("*.tvrpayments") }, QDir::Files, QDir::Name))
        files.append(data + QStringLiteral("/Payments/") + name);
    QDirIterator documents(data + QStringLiteral("/Invoices"), { QStringLiteral("Attributes") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (documents.hasNext()) {
        const QString path = documents.next();
        if (!path.contains(QLatin1String("/Deleted/")))
            files.append(path);
    }
    return files;
}

} // namespace tavrin::bench
