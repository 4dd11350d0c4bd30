#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Object.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace tavrin {

class KeyTable;
class ProjectToDo;

using ProjectToDoPtr = std::shared_ptr<ProjectToDo>;

// One task of a project. Every change made through a notifying setter is
// announced under the property's key, and the to-do hears its own
// announcements to stamp lastModifiedDate, so whoever posts a change for a
// to-do (the setters, the data service) also dates it.
//
// The calendar link (calEventID, iCalLinkType) is only kept here; the calendar
// component gives it its meaning. The network mirror of a to-do is made from
// and read into these accessors by the mirror classes, which own that
// conversion.
class ProjectToDo : public Object {
public:
    // Priorities, from the most urgent down; any other value shows as none.
    static constexpr int PriorityNone = 0;
    static constexpr int PriorityHigh = 1;
    static constexpr int PriorityMedium = 5;
    static constexpr int PriorityLow = 9;

    // A new to-do: fresh identifier, due now (not in force), priority none,
    // not completed, no alarm, one day before, named "Untitled".
    ProjectToDo();
    ~ProjectToDo() override;
    ProjectToDo(const ProjectToDo &) = delete;
    ProjectToDo &operator=(const ProjectToDo &) = delete;

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    // Stored forms. The dictionary is one element of the project file's
    // "toDos" array; a stored lastModifiedDate survives reading.
    static ProjectToDoPtr loadWithDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() const;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // Notifying setters: store, then announce the key (which stamps the date).
    void setName(const QString &name);
    void setNotes(const QString &notes);
    void setAssignedTo(const QString &assignedTo);
    void setDueDate(const QDateTime &dueDate);
    void setCompleted(int completed);
    void setPriority(int priority);
    void setHasDueDate(int hasDueDate);
    void setHasAlarm(int hasAlarm);
    void setDaysBeforeDueDate(int days);

    // Plain setters: no announcement, no stamp.
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    void setLastModifiedDate(const QDateTime &date) { _lastModifiedDate = date; }
    void setCalEventID(const QString &identifier) { calEventID_ = identifier; }
    void setProjectIdentifier(const QString &identifier) { projectIdentifier_ = identifier; }
    void setICalLinkType(int linkType) { iCalLinkType_ = linkType; }

    const QString &uniqueIdentifier() const { return _uniqueIdentifier; }
    const QDateTime &dueDate() const { return _dueDate; }
    int priority() const { return _priority; }
    int completed() const { return _completed; }
    int hasDueDate() const { return _hasDueDate; }
    int hasAlarm() const { return _hasAlarm; }
    int daysBeforeDueDate() const { return _daysBeforeDueDate; }
    const QString &name() const { return _name; }
    const QString &notes() const { return _notes; }
    const QString &assignedTo() const { return _assignedTo; }
    const QDateTime &lastModifiedDate() const { return _lastModifiedDate; }
    const QString &calEventID() const { return calEventID_; }
    int iCalLinkType() const { return iCalLinkType_; }
    const QString &projectIdentifier() const { return projectIdentifier_; }

    // Display. Pictures are answered as resource names for the windows to load.
    // "high_priority.tiff", "medium_priority.tiff", "low_priority.tiff" or
    // "no_priority.tiff".
    QString priorityImage() const;
    // The cycle none -> low -> medium -> high -> none; a value off the scale
    // starts again at none.
    int nextPriority() const;
    // "alert_image.tif" while an open to-do's due date in force has passed
    // (by the process clock), else a null string.
    QString dueDateStatusImage() const;
    // The click on the priority picture: one step along nextPriority's cycle,
    // announced as "priorityImage" and not as "priority". The argument is the
    // picture the window had; it is not used.
    void setPriorityImage(const QVariant &unused = {});

    // Class-wide registry of live to-dos (see ModelContext). Additions are
    // refused while DataManager's gate is closed; a removal only takes out the
    // entry when it is this very to-do, so a copy never unregisters the live one.
    static void addProjectToDo(const ProjectToDoPtr &toDo);
    static void removeProjectToDo(const ProjectToDoPtr &toDo);
    static ProjectToDoPtr projectToDoWithId(const QString &identifier);

    // Comparators: -1 when the receiver goes first, 0 for the same, 1 after.
    // "...Ascending" compares the other's value with the receiver's (largest
    // first); "...Descending" the receiver's with the other's. Text compares
    // without case.
    using Comparator = int (ProjectToDo::*)(const ProjectToDo &other) const;
    int nameAscending(const ProjectToDo &other) const;
    int nameDescending(const ProjectToDo &other) const;
    int assignedToAscending(const ProjectToDo &other) const;
    int assignedToDescending(const ProjectToDo &other) const;
    int completedAscending(const ProjectToDo &other) const;
    int completedDescending(const ProjectToDo &other) const;
    int priorityImageAscending(const ProjectToDo &other) const;
    int priorityImageDescending(const ProjectToDo &other) const;
    // The comparator named as the windows send it ("nameAscending:", with or
    // without the colon); null for an unknown name.
    static Comparator comparatorForKey(const QString &key);

private:
    void objectChanged();
    void announce(const char *key);

    QString _uniqueIdentifier;
    QDateTime _dueDate;
    int _priority = PriorityNone;
    int _completed = 0;
    int _hasDueDate = 0;
    int _hasAlarm = 0;
    int _daysBeforeDueDate = 1;
    QString _name;
    QString _notes;
    QString _assignedTo;
    QDateTime _lastModifiedDate;
    QString calEventID_;
    int iCalLinkType_ = 0;
    QString projectIdentifier_;

    ObserverHandle m_selfObservation;
};

} // namespace tavrin
