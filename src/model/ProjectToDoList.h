#pragma once

#include "model/ProjectToDo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

namespace tavrin {

// A project's to-dos: the array in display order, the table by identifier and
// their entries in the class-wide to-do registry, kept in step. The project
// holds one and forwards its to-do operations here; it passes itself as the
// sender of the relationship notifications and a callback that stamps its own
// change.
class ProjectToDoList {
public:
    ProjectToDoList(const void *notificationSender, std::function<void()> ownerChanged);
    ProjectToDoList(const ProjectToDoList &) = delete;
    ProjectToDoList &operator=(const ProjectToDoList &) = delete;

    const QList<ProjectToDoPtr> &toDos() const { return _toDos; }
    qsizetype count() const { return _toDos.size(); }

    // Announces kANObjectUtilsNotifyKeyedRelationshipValueAdded with the to-do
    // and the position it takes, registers it, inserts it, enters it
    // in the table and stamps the owner. An index below 0 or past the end
    // appends. A null to-do is refused.
    void insertInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index);
    // The to-do is found by identifier, so a copy made from a mirror removes
    // the project's own; an index of -1 (or one that does not hold it) is
    // replaced by its actual position, which the removal notification carries.
    // false, with nothing changed, when the list has no to-do of that identifier.
    bool removeInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index);
    // Puts the to-do in place of the element at the index and enters it in the
    // table and the registry; no notification, no stamp. false for an index
    // outside the list or a null to-do.
    bool replaceObjectInToDosAtIndex(qsizetype index, const ProjectToDoPtr &toDo);

    // The table alone.
    void addToDo(const ProjectToDoPtr &toDo);
    ProjectToDoPtr toDoForId(const QString &identifier) const;

    // Sorts the array in place with the comparator of that name (stable);
    // false and no change for an empty or unknown name.
    bool sortToDosWithKey(const QString &comparatorName);

    // The project file's "toDos" array.
    QVariantList dictionaries() const;
    // Reads a stored "toDos" array, inserting each to-do at positions 0, 1, 2...
    // Elements that are not dictionaries are skipped.
    void loadWithDictionaries(const QVariantList &dictionaries);

private:
    const void *m_sender;
    std::function<void()> m_ownerChanged;
    QList<ProjectToDoPtr> _toDos;
    QHash<QString, ProjectToDoPtr> _toDosDict;
};

} // namespace tavrin
