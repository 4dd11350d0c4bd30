/*
 * Tests an event's start date against the inclusive range; an invalid start or range end gives
 * false.
 */
#include "model/JobEventDateRangePredicate.h"

#include "model/JobEventGroup.h"

namespace tavrin {

bool JobEventDateRangePredicate::evaluateWithObject(const JobEventGroup &event) const
{
    const QDateTime start = event.jobEventStartDate();
    if (!start.isValid() || !m_from.isValid() || !m_to.isValid())
        return false;
    return m_from <= start && start <= m_to;
}

} // namespace tavrin
