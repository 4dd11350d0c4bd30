/*
 * Implements the client group entry: it stores and restores itself as a dictionary or keyed
 * archive, holds an ordered vector of child clients with back-pointers to the group, and answers
 * client queries by asking each child. loadWithDictionary builds a fresh group and adds each
 * stored child through insertObjectInChildrenAtIndex, so every loaded child gets this group as its
 * parent and enters the client table. A child's parent pointer is set when it joins and cleared
 * when it leaves, or when the group dies while the child still points at it. List queries join the
 * children's answers in child order through joined(). Sums count a missing child value as zero.
 */
#include "model/ClientGroup.h"

#include "foundation/ObjectUtils.h"
#include "model/ClientList.h"
#include "platform/Console.h"
#include "platform/KeyedArchiver.h"

#include <algorithm>

namespace tavrin {

namespace {

// Pairs the name "ClientGroup", the same string className() returns, with a factory that makes an
// empty group.
const KeyedClassRegistrar registrar(
    QStringLiteral("ClientGroup"), [] { return std::make_shared<ClientGroup>(); });

} // namespace

// Each new group gets a fresh id; loadWithDictionary and initWithCoder replace it with the stored
// one.
ClientGroup::ClientGroup()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
{ }

ClientGroup::~ClientGroup()
{
    // A child that has since moved to another group points elsewhere and keeps its new parent.
    for (const ClientPtr &child : _children) {
        if (child->parent() == this)
            child->setParent(nullptr);
    }
}

QString ClientGroup::className() const
{
    return QStringLiteral("ClientGroup");
}

std::shared_ptr<ClientGroup> ClientGroup::create()
{
    return std::make_shared<ClientGroup>();
}

const QStringList &ClientGroup::saveKeys()
{
    // Built once on first call; the keys are those dictionary() writes.
    static const QStringList keys {
        QStringLiteral("name"),
        QStringLiteral("children"),
        QStringLiteral("clientStatus"),
        QStringLiteral("uniqueIdentifier"),
        QStringLiteral("clientAvailable"),
        QStringLiteral("addressBookId"),
        QStringLiteral("isClientGroup"),
    };
    return keys;
}

std::shared_ptr<ClientGroup> ClientGroup::loadWithDictionary(const QVariantMap &dictionary)
{
    auto group = create();
    const auto has = [&dictionary](const char *key) { return dictionary.contains(QLatin1String(key)); };
    if (has("name"))
        group->_name = dictionary.value(QStringLiteral("name")).toString();
    // "addressBookId" is read after "uniqueIdentifier", so it wins when both are present;
    // dictionary() writes both from the same field, so they normally agree.
    if (has("uniqueIdentifier"))
        group->_uniqueIdentifier = dictionary.value(QStringLiteral("uniqueIdentifier")).toString();
    if (has("addressBookId"))
        group->_uniqueIdentifier = dictionary.value(QStringLiteral("addressBookId")).toString();
    if (has("clientStatus"))
        group->_clientStatus = int(dictionary.value(QStringLiteral("clientStatus")).toLongLong());
    // The group's flag is stored as it was; each child keeps its own.
    if (has("clientAvailable"))
        group->_clientAvailable = dictionary.value(QStringLiteral("clientAvailable")).toBool();
    // Elements that are not dictionaries are skipped without a message. Each child is inserted at
    // the current size, which appends, so file order is kept; the insert also sets the child's
    // parent and enters it in the client table.
    for (const QVariant &element : dictionary.value(QStringLiteral("children")).toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            group->insertObjectInChildrenAtIndex(
                Client::loadWithDictionary(element.toMap()), qsizetype(group->_children.size()));
    }
    return group;
}

QVariantMap ClientGroup::dictionary()
{
    QVariantList children;
    for (const ClientPtr &child : _children)
        children.append(child->dictionary());
    // A null name is written as an empty string, so the stored "name" is never null.
    return {
        { QStringLiteral("name"), _name.isNull() ? QStringLiteral("") : _name },
        { QStringLiteral("children"), children },
        { QStringLiteral("clientStatus"), _clientStatus },
        { QStringLiteral("uniqueIdentifier"), _uniqueIdentifier },
        { QStringLiteral("clientAvailable"), _clientAvailable },
        { QStringLiteral("addressBookId"), _uniqueIdentifier },
        { QStringLiteral("isClientGroup"), true },
    };
}

void ClientGroup::encodeWithCoder(KeyedArchiver &coder) const
{
    // dictionary() is not const, hence the cast; the whole group, children included, goes under
    // the one key.
    coder.encodeValue(const_cast<ClientGroup *>(this)->dictionary(), QStringLiteral("dictionary"));
}

bool ClientGroup::initWithCoder(KeyedUnarchiver &coder)
{
    // A missing key gives an empty map, so the load below yields an unnamed, childless group with
    // a new id; the method still returns true.
    const QVariantMap stored = coder.decodeValue(QStringLiteral("dictionary")).toMap();
    const std::shared_ptr<ClientGroup> loaded = loadWithDictionary(stored);
    _name = loaded->_name;
    _uniqueIdentifier = loaded->_uniqueIdentifier;
    _clientStatus = loaded->_clientStatus;
    _clientAvailable = loaded->_clientAvailable;
    // setChildren reparents the children to this group before the temporary group is destroyed, so
    // its destructor finds their parent is no longer itself and leaves it set.
    setChildren(loaded->_children);
    return true;
}

void ClientGroup::setClientAvailable(bool available)
{
    _clientAvailable = available;
    // Iterates a copy, so the loop stays valid even if a child's setter changes this group's
    // children.
    for (const ClientPtr &child : ClientVector(_children))
        child->setClientAvailable(available);
}

void ClientGroup::setDelegate(ClientList *list)
{
    _delegate = list;
}

// Children

ClientPtr ClientGroup::childAtIndex(qsizetype index) const
{
    // Negative and too-large indexes both give null.
    if (index < 0 || index >= qsizetype(_children.size()))
        return nullptr;
    return _children[size_t(index)];
}

void ClientGroup::setChildren(const ClientVector &children)
{
    // A child left out may outlive the group; it must not point at it then.
    for (const ClientPtr &child : _children) {
        if (child && child->parent() == this)
            child->setParent(nullptr);
    }
    // Unlike insertObjectInChildrenAtIndex, this does not enter the new children in the client
    // table.
    _children = children;
    for (const ClientPtr &child : _children)
        child->setParent(this);
}

void ClientGroup::insertObjectInChildrenAtIndex(const ClientPtr &child, qsizetype index)
{
    if (!child)
        return;
    child->setParent(this);
    const qsizetype count = qsizetype(_children.size());
    // Out-of-range indexes append: with 3 children, index 7 or -1 gives 3; index 1 puts the child
    // before the former second one.
    const qsizetype at = (index < 0 || index > count) ? count : index;
    _children.insert(_children.begin() + at, child);
    Client::addClient(child);
}

bool ClientGroup::removeObjectInChildren(const ClientPtr &child)
{
    const auto found = std::find(_children.begin(), _children.end(), child);
    // A null child is simply never found, so it takes the same logged false path.
    if (!child || found == _children.end()) {
        consoleLine(QStringLiteral("couldn't find child in client group, can't delete"));
        return false;
    }
    // With no delegate set, the process-wide shared list handles the address-book removal.
    ClientList *list = _delegate ? _delegate : &ClientList::sharedInstance();
    // The person leaves the address-book group while the child is still linked; only then are the
    // parent pointer, the vector slot and the client-table entry dropped.
    list->removeFromAddressBookGroup(*child);
    child->setParent(nullptr);
    _children.erase(found);
    Client::removeClient(child);
    return true;
}

// Passed on

void ClientGroup::updateClientStatus()
{
    for (const ClientPtr &child : _children)
        child->updateClientStatus();
}

void ClientGroup::writePaymentsToDisk()
{
    for (const ClientPtr &child : _children)
        child->writePaymentsToDisk();
}

bool ClientGroup::loadProjects()
{
    bool loaded = false;
    for (const ClientPtr &child : _children)
        loaded = child->loadProjects() || loaded;
    return loaded;
}

// Appends each child's answer in child order; string lists use +=, the others a range insert. No
// children gives an empty list.
template <typename List, typename Answer> List ClientGroup::joined(Answer answer) const
{
    List all;
    for (const ClientPtr &child : _children) {
        const auto part = answer(*child);
        if constexpr (std::is_same_v<List, QStringList>)
            all += part;
        else
            all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

AccountActivityList ClientGroup::accountActivities()
{
    return joined<AccountActivityList>([](Client &child) { return child.accountActivities(); });
}

ProjectList ClientGroup::projects()
{
    return joined<ProjectList>([](Client &child) { return child.projects(); });
}

QStringList ClientGroup::projectIds()
{
    return joined<QStringList>([](Client &child) { return child.projectIds(); });
}

AccountActivityList ClientGroup::invoices()
{
    return joined<AccountActivityList>([](Client &child) { return child.invoices(); });
}

AccountActivityList ClientGroup::estimates()
{
    return joined<AccountActivityList>([](Client &child) { return child.estimates(); });
}

AccountActivityList ClientGroup::statements()
{
    return joined<AccountActivityList>([](Client &child) { return child.statements(); });
}

AccountActivityList ClientGroup::invoiceReminders()
{
    return joined<AccountActivityList>([](Client &child) { return child.invoiceReminders(); });
}

AccountActivityList ClientGroup::payments()
{
    return joined<AccountActivityList>([](Client &child) { return child.payments(); });
}

ProjectList ClientGroup::allProjects()
{
    return joined<ProjectList>([](Client &child) { return child.allProjects(); });
}

AccountActivityList ClientGroup::overdueInvoices()
{
    return joined<AccountActivityList>([](Client &child) { return child.overdueInvoices(); });
}

ProjectList ClientGroup::projectsForProjectSpecs()
{
    return joined<ProjectList>([](Client &child) { return child.projectsForProjectSpecs(); });
}

std::vector<ProjectList> ClientGroup::projectSpecsByChild()
{
    // Empty lists are kept, so entry i always belongs to child i.
    std::vector<ProjectList> lists;
    for (const ClientPtr &child : _children)
        lists.push_back(child->projectsForProjectSpecs());
    return lists;
}

std::optional<Decimal> ClientGroup::overdueBalance()
{
    Decimal sum;
    // An invoice without an amount counts as zero; for example, amounts 10, none and 5 give 15.
    // The result always holds a value.
    for (const AccountActivityPtr &invoice : overdueInvoices())
        sum += invoice->amount().value_or(Decimal::zero());
    return sum;
}

std::optional<Decimal> ClientGroup::displayBalance()
{
    Decimal sum;
    // Children with no balance count as zero, so the sum is never empty.
    for (const ClientPtr &child : _children)
        sum += child->displayBalance().value_or(Decimal::zero());
    return sum;
}

std::optional<qint64> ClientGroup::displayNumberOverdueInvoices()
{
    qint64 sum = 0;
    for (const ClientPtr &child : _children)
        sum += child->displayNumberOverdueInvoices().value_or(0);
    return sum;
}

} // namespace tavrin
