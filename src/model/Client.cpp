/*
 * Implements the client model: the class-wide client table in ModelContext, display names chosen
 * by a user default, and availability and status. It also covers project-number counters, timers
 * over loaded projects and rate-group lookup. Changes are announced by key unless projects are
 * loading. Counter and availability changes go through the owning list, which is the client's
 * delegate or its group's, falling back to the shared ClientList.
 */
#include "model/Client.h"

#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/ClientGroup.h"
#include "model/ClientList.h"
#include "model/ModelContext.h"
#include "model/TVRGroupRateManager.h"
#include "platform/Console.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace tavrin {

namespace {

// Keyed archives naming "Client" decode into this class.
const KeyedClassRegistrar registrar(QStringLiteral("Client"), [] { return std::make_shared<Client>(); });

QString localized(const char *text)
{
    return QCoreApplication::translate("Client", text);
}

bool isEmptyText(const QString &text)
{
    return text.isEmpty();
}

// The integer value of a counter text: leading blanks, an optional sign, then
// the digits up to the first other character; 0 when there are none.
qint64 integerValue(const QString &text)
{
    // Example: " -42abc" skips one blank, reads the '-', then the digits 4 and 2, and returns -42.
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+'))) {
        negative = text.at(at) == QLatin1Char('-');
        ++at;
    }
    qint64 value = 0;
    for (; at < text.size() && text.at(at).isDigit(); ++at) {
        const int digit = text.at(at).digitValue();
        // This check runs before multiplying, so a long digit run clamps to the largest or
        // smallest qint64 instead of overflowing.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool projectNumbersPerClient()
{
    // Only the value 1 selects per-client counters. An absent key or any other value means the
    // list-wide counter.
    return UserDefaults::standard().integerForKey(QStringLiteral("projectNumbersIncrementSelection")) == 1;
}

} // namespace

// Client and payments get separate fresh ids. The counter starts at "100", so the first per-client
// nextProjectNumber gives "101".
Client::Client()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _lastName(QStringLiteral(""))
    , _firstName(QStringLiteral(""))
    , _clientName(QStringLiteral(""))
    , _clientCompany(QStringLiteral(""))
    , _lastProjectNumber(QStringLiteral("100"))
    , _paymentsIdentifier(ANObjectUtils::generateUniqueId())
{ }

Client::~Client()
{
    // Projects outlive their client in the class-wide table; they must not
    // call back into a client that is gone.
    for (const ProjectPtr &project : _projects) {
        // The delegate is held as a ProjectDelegate pointer. With two base classes that subobject
        // can sit at a different address than this, so the cast is needed for the comparison to
        // match.
        if (project && project->delegate() == static_cast<ProjectDelegate *>(this))
            project->setDelegate(nullptr);
    }
    // Projects held only in the client's own table are detached too. as_const keeps the loop from
    // detaching the shared hash.
    for (const ProjectPtr &project : std::as_const(_clientsProjects)) {
        if (project && project->delegate() == static_cast<ProjectDelegate *>(this))
            project->setDelegate(nullptr);
    }
}

QString Client::className() const
{
    return QStringLiteral("Client");
}

ClientPtr Client::create()
{
    return std::make_shared<Client>();
}

// The class-wide client table

ClientListEntryPtr Client::clientForId(const QString &identifier)
{
    // Returns null for an unknown id.
    return ModelContext::current().clientsDict.value(identifier);
}

ClientPtr Client::realClientForId(const QString &identifier)
{
    // Null when the id belongs to a group entry rather than a client.
    return std::dynamic_pointer_cast<Client>(clientForId(identifier));
}

void Client::addClient(const ClientListEntryPtr &client)
{
    if (!client) {
        consoleLine(QStringLiteral("server: tried to add nil client to dictionary"));
        return;
    }
    // An existing entry under the same id is replaced.
    ModelContext::current().clientsDict.insert(client->uniqueIdentifier(), client);
}

void Client::removeClient(const ClientListEntryPtr &client)
{
    if (!client)
        return;
    auto &table = ModelContext::current().clientsDict;
    // Only that very entry: a newer entry under the same id stays.
    const auto found = table.constFind(client->uniqueIdentifier());
    if (found != table.cend() && found.value() == client)
        table.erase(found);
}

void Client::removeAllClients()
{
    // Swapping empties the table first. The entries are released only when the local copy dies, so
    // any destructor that looks at the table then finds it empty.
    QHash<QString, ClientListEntryPtr> released;
    released.swap(ModelContext::current().clientsDict);
}

const QHash<QString, ClientListEntryPtr> &Client::clientsDict()
{
    return ModelContext::current().clientsDict;
}

QString Client::uniqueClientId()
{
    return QStringLiteral("com.qrnsoftware.Tavrin.client-%1").arg(ANObjectUtils::generateUniqueId());
}

// Identity and names

void Client::setUniqueIdentifier(const QString &identifier)
{
    _uniqueIdentifier = identifier;
    // Loaded projects take the new id too, so they keep pointing at this client.
    changeProjectsClientIdentifiersTo(identifier);
}

QString Client::clientName() const
{
    const QString &last = _lastName;
    const QString &first = _firstName;
    const QString &company = _clientCompany;
    // Null and empty differ here. When both names are non-null they are formatted even if empty:
    // last "Doe" with first "" gives "Doe, ". The constructor sets both to "", so they are null
    // only if a setter stores a null string.
    const auto lastFirst = [&](const QString &bothFormat, bool firstBeforeLast) -> QString {
        if (!last.isNull() && !first.isNull())
            return firstBeforeLast ? bothFormat.arg(first, last) : bothFormat.arg(last, first);
        if (!last.isNull())
            return last.isEmpty() ? company : last;
        return isEmptyText(first) ? company : first;
    };

    switch (UserDefaults::standard().integerForKey(QStringLiteral("clientsSortedByName"))) {
    case 0:
        // Mode 0 prefers a non-empty company and otherwise falls back to "last, first".
        if (!isEmptyText(company))
            return company;
        return lastFirst(QStringLiteral("%1, %2"), false);
    case 1:
        return lastFirst(QStringLiteral("%1, %2"), false);
    case 2:
        return lastFirst(QStringLiteral("%1 %2"), true);
    case 3:
        // Example: company "Acme", first "Jane", last "Doe" gives "Acme (Jane Doe)".
        if (!isEmptyText(company) && !isEmptyText(last) && !first.isNull())
            return QStringLiteral("%1 (%2 %3)").arg(company, first, last);
        if (!isEmptyText(last) && !first.isNull())
            return QStringLiteral("%1 %2").arg(first, last);
        if (!isEmptyText(last))
            return last;
        if (!isEmptyText(first))
            return first;
        if (!company.isNull())
            return company;
        return localized("No name");
    default:
        // An unknown mode, such as an unset default read as an integer other than 0 through 3,
        // shows the translated "No name".
        return localized("No name");
    }
}

void Client::setFirstName(const QString &name)
{
    _firstName = name;
    announce(QStringLiteral("firstName"));
}

void Client::setLastName(const QString &name)
{
    _lastName = name;
    announce(QStringLiteral("lastName"));
}

QString Client::formattedClientName() const
{
    return QStringLiteral("%1, %2").arg(_lastName, _firstName);
}

QVariantMap Client::communicationProperties() const
{
    return { { QStringLiteral("email"), _email }, { QStringLiteral("phone"), _phone } };
}

QVariantMap Client::addressProperties() const
{
    return {
        { QStringLiteral("city"), _city },
        { QStringLiteral("street"), _street },
        { QStringLiteral("country"), _country },
        { QStringLiteral("state"), _state },
        { QStringLiteral("zipCode"), _zipCode },
    };
}

ClientList *Client::owningList() const
{
    // The client's own delegate wins. A client inside a group uses the group's delegate, and a
    // client with neither has no list.
    if (_delegate)
        return _delegate;
    return _parent ? _parent->delegate() : nullptr;
}

void Client::announce(const QString &key)
{
    // Suppressed while projects load, so a bulk load does not fire a notification per field.
    if (!Project::projectsAreLoading())
        ANObjectUtils::notifyKeyedPropertyValueChanged(this, key);
}

// Availability and status

void Client::setClientAvailable(bool available)
{
    // Nothing is announced here. The change reaches others through the rewritten clients file and
    // the connected users' refresh.
    _clientAvailable = available;
    if (ClientList *list = owningList()) {
        list->writeToDisk();
        list->refreshClientsOfAllConnectedUsers();
    }
}

void Client::setClientStatus(int status)
{
    // An unchanged value returns early, so observers see no duplicate notifications.
    if (_clientStatus == status)
        return;
    _clientStatus = status;
    announce(QStringLiteral("clientStatus"));
}

void Client::setCheckedout(bool checkedout)
{
    // Only loaded projects are updated. Ids not yet loaded are untouched.
    for (const ProjectPtr &project : _projects)
        project->setCheckedout(checkedout);
}

// Project numbers

QString Client::nextProjectNumber()
{
    // With no owning list the shared list's counter is used.
    ClientList *list = owningList() ? owningList() : &ClientList::sharedInstance();
    const bool perClient = projectNumbersPerClient();
    const QString counter = perClient ? _lastProjectNumber : list->lastProjectNumber();
    // Non-numeric text counts as 0. A counter of "100" gives "101", and "abc" gives "1".
    const QString next = QString::number(integerValue(counter) + 1);
    if (perClient)
        _lastProjectNumber = next;
    else
        list->setLastProjectNumber(next);
    return next;
}

void Client::incrementLastProjectNumber(const QString &number)
{
    // The number is stored as the counter, not added to it, even when it is lower. "0042" is
    // stored as "42", while an empty, "0" or "P-17" value reads as 0 and leaves the counter as it
    // is.
    const qint64 value = integerValue(number);
    if (value == 0)
        return;
    const QString counter = QString::number(value);
    if (projectNumbersPerClient())
        _lastProjectNumber = counter;
    else
        (owningList() ? owningList() : &ClientList::sharedInstance())->setLastProjectNumber(counter);
}

// Timers

bool Client::checkTimerRunning() const
{
    // Only loaded projects are checked, without loading the rest.
    return std::any_of(_projects.begin(), _projects.end(),
        [](const ProjectPtr &project) { return project->timerRunning(); });
}

void Client::stopAllTimers(const void *sender)
{
    // The loop runs over a copy, so it is unaffected if stopping a timer changes the project list.
    for (const ProjectPtr &project : ProjectList(_projects)) {
        if (project->timerRunning())
            project->stopAllTimers(sender);
    }
}

void Client::startTimerUserUserId(const void *sender, const QString &user, const QString &userId)
{
    // Does nothing when no project is loaded.
    if (!_projects.empty())
        _projects.back()->startTimerUserUserId(sender, user, userId);
}

std::shared_ptr<JobEventGroup> Client::lastJobEvent()
{
    // Projects are loaded first, so the answer does not depend on earlier calls having loaded
    // them.
    loadProjects();
    if (_projects.empty() || _projects.back()->jobEvents().empty())
        return nullptr;
    const JobEventPtr &last = _projects.back()->jobEvents().back();
    // A top-level event with children yields its last child, so the deepest-last entry is
    // returned.
    return last->children().empty() ? last : last->children().back();
}

// Rate group

ProjectRateGroupPtr Client::groupRate() const
{
    // An empty or unknown identifier leaves the lookup to the manager.
    return TVRGroupRateManager::groupRateForIdentifier(_groupRateIdentifier);
}

void Client::setGroupRate(const ProjectRateGroupPtr &group)
{
    // A null group clears the identifier, which is how removeGroupRate detaches the client.
    _groupRateIdentifier = group ? group->uniqueIdentifier() : QString();
    announce(QStringLiteral("groupRate"));
    if (ClientList *list = owningList())
        list->writeToDisk();
}

std::optional<double> Client::rateForConnectedUserInfo(const QVariantMap &info) const
{
    ProjectRateGroupPtr group = groupRate();
    // When the client has no group and no default-rate function is set, the shared manager is
    // created. Then the default is checked again before falling back.
    if (!group && !ModelContext::current().defaultGroupRate)
        TVRGroupRateManager::sharedGroupRateManager();
    if (!group && ModelContext::current().defaultGroupRate)
        group = ModelContext::current().defaultGroupRate();
    // No group at all yields no rate rather than zero.
    return group ? group->rateForConnectedUserInfo(info) : std::nullopt;
}

} // namespace tavrin
