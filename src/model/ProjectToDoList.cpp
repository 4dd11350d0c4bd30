/*
 * Keeps a project's to-dos in three places in step: the ordered array, the identifier table and
 * the class-wide registry of ProjectToDo. Insertion and removal send the relationship notification
 * with the position before changing the containers, and then call the owner's callback.
 * Replacement and table additions do neither. Loading from stored dictionaries goes through the
 * same insertion path, so each loaded to-do is announced and registered in turn. Sorting reorders
 * only the array and leaves the table and registry as they were.
 */
#include "model/ProjectToDoList.h"

#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"

#include <algorithm>

namespace tavrin {

namespace {

// Wraps the to-do as an ObjectPtr inside a QVariant, the value the relationship notifications
// carry.
QVariant asValue(const ProjectToDoPtr &toDo)
{
    return QVariant::fromValue(ObjectPtr(toDo));
}

} // namespace

ProjectToDoList::ProjectToDoList(const void *notificationSender, std::function<void()> ownerChanged)
    : m_sender(notificationSender)
    , m_ownerChanged(std::move(ownerChanged))
{ }

void ProjectToDoList::insertInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index)
{
    if (!toDo)
        return;
    // Callers send positions from windows that may be out of date; a position
    // past the end (or -1, "the end") appends rather than corrupting the list.
    if (index < 0 || index > _toDos.size())
        index = _toDos.size();
    // The notification carries the corrected index, so with three to-dos an index of 7 or -1 is
    // announced as 3, the position the to-do actually takes.
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(m_sender,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueAdded), asValue(toDo),
        qulonglong(index));
    // Registration can be refused while DataManager's gate is closed, but the array and table
    // still take the to-do.
    ProjectToDo::addProjectToDo(toDo);
    _toDos.insert(index, toDo);
    addToDo(toDo);
    if (m_ownerChanged)
        m_ownerChanged();
}

bool ProjectToDoList::removeInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index)
{
    if (!toDo)
        return false;
    const QString &identifier = toDo->uniqueIdentifier();
    // The given index is trusted only when the element there has the same identifier; otherwise a
    // search by identifier runs, and a negative answer means no member has it.
    const bool indexHoldsIt = index >= 0 && index < _toDos.size() && _toDos.at(index)
        && _toDos.at(index)->uniqueIdentifier() == identifier;
    if (!indexHoldsIt)
        index = ANObjectUtils::indexOfObjectWithIdentifier(_toDos, identifier);
    if (index < 0)
        return false;

    // The list's own to-do leaves, whichever copy the caller holds.
    const ProjectToDoPtr member = _toDos.at(index);
    ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex(m_sender,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueRemoved), asValue(member),
        qulonglong(index));
    ProjectToDo::removeProjectToDo(member);
    // The identifier is the caller's, which equals the member's, since the member was found by it.
    _toDosDict.remove(identifier);
    _toDos.removeAt(index);
    if (m_ownerChanged)
        m_ownerChanged();
    return true;
}

bool ProjectToDoList::replaceObjectInToDosAtIndex(qsizetype index, const ProjectToDoPtr &toDo)
{
    if (!toDo || index < 0 || index >= _toDos.size())
        return false;
    const ProjectToDoPtr old = _toDos.at(index);
    // The table and registry answer only members of the list.
    if (old && old != toDo) {
        // The entry is removed only when it is the old to-do itself, so another member's entry
        // under the same identifier stays.
        if (_toDosDict.value(old->uniqueIdentifier()) == old)
            _toDosDict.remove(old->uniqueIdentifier());
        ProjectToDo::removeProjectToDo(old);
    }
    _toDos[index] = toDo;
    addToDo(toDo);
    ProjectToDo::addProjectToDo(toDo);
    return true;
}

void ProjectToDoList::addToDo(const ProjectToDoPtr &toDo)
{
    if (toDo)
        _toDosDict.insert(toDo->uniqueIdentifier(), toDo);
}

ProjectToDoPtr ProjectToDoList::toDoForId(const QString &identifier) const
{
    return _toDosDict.value(identifier);
}

bool ProjectToDoList::sortToDosWithKey(const QString &comparatorName)
{
    const ProjectToDo::Comparator comparator = ProjectToDo::comparatorForKey(comparatorName);
    if (!comparator)
        return false;
    std::stable_sort(
        _toDos.begin(), _toDos.end(), [comparator](const ProjectToDoPtr &a, const ProjectToDoPtr &b) {
            // A comparator answers -1 when the receiver goes first, so a negative result puts a
            // before b; equal elements keep their order.
            return ((*a).*comparator)(*b) < 0;
        });
    return true;
}

QVariantList ProjectToDoList::dictionaries() const
{
    QVariantList list;
    list.reserve(_toDos.size());
    for (const ProjectToDoPtr &toDo : _toDos)
        list.append(toDo->dictionary());
    return list;
}

void ProjectToDoList::loadWithDictionaries(const QVariantList &dictionaries)
{
    for (const QVariant &element : dictionaries) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        // Each insertion notifies and calls the owner's callback, so both happen once per loaded
        // to-do.
        insertInToDosAtIndex(ProjectToDo::loadWithDictionary(element.toMap()), _toDos.size());
    }
}

} // namespace tavrin
