/*
 * Keeps a group's members as a list of person ids and resolves them through the group's address
 * book only when asked. The name is an ordinary record property. Adding requires both records to
 * be in the same book and the id to be absent, and removing drops every copy of the id.
 */
#include "platform/ABGroup.h"

#include "platform/ABPerson.h"
#include "platform/AddressBook.h"

#include <QUuid>

namespace tavrin {

ABGroup::ABGroup(QString uniqueId)
    : ABRecord(std::move(uniqueId))
{ }

std::shared_ptr<ABGroup> ABGroup::create()
{
    // The id is an uppercase UUID without braces, followed by ":ABGroup".
    return createWithUniqueId(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(":ABGroup"));
}

std::shared_ptr<ABGroup> ABGroup::createWithUniqueId(const QString &uniqueId)
{
    return std::shared_ptr<ABGroup>(new ABGroup(uniqueId));
}

void ABGroup::setName(const QString &name)
{
    setValueForProperty(name, kABGroupNameProperty);
}

QList<std::shared_ptr<ABPerson>> ABGroup::members() const
{
    QList<std::shared_ptr<ABPerson>> people;
    // A group outside a book answers no people, even when it has stored ids.
    if (!addressBook())
        return people;
    for (const QString &id : m_memberIds) {
        // Ids the book cannot resolve are skipped but stay in m_memberIds.
        if (ABPersonPtr person = addressBook()->personForUniqueId(id))
            people.append(person);
    }
    return people;
}

bool ABGroup::addMember(const std::shared_ptr<ABPerson> &person)
{
    if (!person || !addressBook() || person->addressBook() != addressBook() || hasMember(person->uniqueId()))
        return false;
    m_memberIds.append(person->uniqueId());
    noteChanged();
    return true;
}

bool ABGroup::removeMember(const std::shared_ptr<ABPerson> &person)
{
    // removeAll answers how many copies it removed; 0 means the person was not a member, so no
    // change is noted.
    if (!person || m_memberIds.removeAll(person->uniqueId()) == 0)
        return false;
    noteChanged();
    return true;
}

std::optional<ABPropertyType> ABGroup::typeOfProperty(const QString &property) const
{
    if (property == kABGroupNameProperty)
        return ABPropertyType::String;
    return std::nullopt;
}

QString ABGroup::className() const
{
    return QStringLiteral("ABGroup");
}

QVariant ABGroup::valueForKey(const QString &key) const
{
    // Every other key goes to the record's own lookup.
    if (key != QLatin1String("members"))
        return ABRecord::valueForKey(key);
    QVariantList people;
    for (const ABPersonPtr &person : members())
        people.append(QVariant::fromValue<ObjectPtr>(person));
    return people;
}

} // namespace tavrin
