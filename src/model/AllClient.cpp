/*
 * Builds the All Clients entry, which answers documents, payments, project ids and projects by
 * asking every other entry of its list and joining the answers. otherEntries picks those entries,
 * and gathered concatenates one kind of list from them in list order. invoices, estimates and
 * projectIds also store their joined result in the inherited fields.
 */
#include "model/AllClient.h"

#include "model/ClientList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavrin {

AllClient::AllClient()
{
    _uniqueIdentifier = QString::fromLatin1(kAllClientIdentifier);
    // The stored name is the short translated "All", while clientName answers "All Clients".
    _clientName = QCoreApplication::translate("AllClient", "All");
}

AllClient::~AllClient() = default;

QString AllClient::className() const
{
    return QStringLiteral("AllClient");
}

std::shared_ptr<AllClient> AllClient::create()
{
    return std::make_shared<AllClient>();
}

QString AllClient::clientName() const
{
    return QCoreApplication::translate("AllClient", "All Clients");
}

ClientListEntryVector AllClient::otherEntries() const
{
    const ClientList &list = owningList() ? *owningList() : ClientList::sharedInstance();
    ClientListEntryVector others;
    for (const ClientListEntryPtr &entry : list.clients()) {
        // Filtering by class name keeps every All Clients entry out, so this entry never asks
        // itself and cannot recurse.
        if (entry->className() != QLatin1String("AllClient"))
            others.push_back(entry);
    }
    return others;
}

template <typename Answer> AccountActivityList AllClient::gathered(Answer answer) const
{
    AccountActivityList all;
    for (const ClientListEntryPtr &entry : otherEntries()) {
        const AccountActivityList part = answer(*entry);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

AccountActivityList AllClient::invoices()
{
    _invoices = gathered([](ClientListEntry &entry) { return entry.invoices(); });
    return _invoices;
}

AccountActivityList AllClient::estimates()
{
    _estimates = gathered([](ClientListEntry &entry) { return entry.estimates(); });
    return _estimates;
}

AccountActivityList AllClient::statements()
{
    return gathered([](ClientListEntry &entry) { return entry.statements(); });
}

AccountActivityList AllClient::invoiceReminders()
{
    return gathered([](ClientListEntry &entry) { return entry.invoiceReminders(); });
}

AccountActivityList AllClient::payments()
{
    return gathered([](ClientListEntry &entry) { return entry.payments(); });
}

QStringList AllClient::projectIds()
{
    _projectIds.clear();
    for (const ClientListEntryPtr &entry : otherEntries())
        _projectIds += entry->projectIds();
    return _projectIds;
}

ProjectList AllClient::projectsForProjectSpecs()
{
    // These calls are made only so that each entry registers its projects before the folder is
    // read; the returned lists are dropped.
    for (const ClientListEntryPtr &entry : otherEntries())
        (void)entry->projectsForProjectSpecs();
    ProjectList found;
    const QStringList names
        = QDir(Project::projectSavePath()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        // These two names are never taken as project files.
        if (name == QLatin1String(".DS_Store") || name == QLatin1String("Deleted"))
            continue;
        // completeBaseName drops only the last suffix, so "Job.2.tvrproject" yields "Job.2". A
        // name that the project table does not know gives null and is left out.
        const QString identifier = QFileInfo(name).completeBaseName();
        if (ProjectPtr project = Project::projectForId(identifier))
            found.push_back(project);
    }
    return found;
}

} // namespace tavrin
