/*
 * Climbs from an event to the root of its tree and casts the root's delegate to project hooks,
 * null when it is none.
 */
#include "model/JobEventProjectHooks.h"

namespace tavrin {

JobEventProjectHooks::~JobEventProjectHooks() = default;

JobEventProjectHooks *JobEventProjectHooks::forEvent(const JobEventGroup &event)
{
    const JobEventGroup *top = &event;
    while (top->parent())
        top = top->parent();
    return dynamic_cast<JobEventProjectHooks *>(top->delegate());
}

} // namespace tavrin
