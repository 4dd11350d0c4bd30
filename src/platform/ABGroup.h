#pragma once

#include "platform/ABRecord.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace tavrin {

class ABPerson;

// A named group of people. Membership is kept by person id, so a group read
// from disk may name a person whose card is momentarily missing; members()
// answers only the people its book holds. A group must belong to a book
// before people can join it, and only people of the same book can.
class ABGroup : public ABRecord {
public:
    // A new, empty group with a fresh id "<UUID>:ABGroup".
    static std::shared_ptr<ABGroup> create();
    static std::shared_ptr<ABGroup> createWithUniqueId(const QString &uniqueId);

    QString name() const { return stringForProperty(kABGroupNameProperty); }
    void setName(const QString &name);

    // The members its book holds, in the order they joined.
    QList<std::shared_ptr<ABPerson>> members() const;
    // Every member id as stored, present in the book or not.
    const QStringList &memberIds() const { return m_memberIds; }
    bool hasMember(const QString &personId) const { return m_memberIds.contains(personId); }

    // False when the group or the person is not in the same book, or the
    // person is already a member.
    bool addMember(const std::shared_ptr<ABPerson> &person);
    // False when the person is not a member.
    bool removeMember(const std::shared_ptr<ABPerson> &person);

    std::optional<ABPropertyType> typeOfProperty(const QString &property) const override;
    QString className() const override;
    // Adds "members" (a list of the member persons) to the record's keys.
    QVariant valueForKey(const QString &key) const override;

private:
    friend class AddressBook;
    explicit ABGroup(QString uniqueId);
    QStringList m_memberIds;
};

using ABGroupPtr = std::shared_ptr<ABGroup>;

} // namespace tavrin
