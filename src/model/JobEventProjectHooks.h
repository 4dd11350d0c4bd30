#pragma once

#include "model/JobEventGroup.h"

#include <QString>

namespace tavrin {

// What a job event asks of the project that holds its tree, beyond what
// JobEventDelegate carries: the names a timed event shows, and the list
// operations with which calendar changes replace the events made from a
// recurring event. The project implements it next to JobEventDelegate; an
// event finds it as the delegate of the topmost event of its tree.
class JobEventProjectHooks {
public:
    virtual ~JobEventProjectHooks();

    virtual QString uniqueIdentifier() const = 0;
    virtual QString projectName() const = 0;
    // The name of the client the project belongs to.
    virtual QString clientName() const = 0;

    // An index of -1 asks the project to find the event itself, at any depth.
    virtual bool removeInJobEventsAtIndex(const JobEventPtr &event, qsizetype index) = 0;
    // Appends each event to the displayed list, in order.
    virtual void addJobEvents(const JobEventList &events) = 0;
    virtual void writeProjectToDisk() = 0;

    // The hooks of the project holding the event's tree; null while the tree
    // belongs to no project.
    static JobEventProjectHooks *forEvent(const JobEventGroup &event);
};

} // namespace tavrin
