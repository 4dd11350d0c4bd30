/*
 * Keeps a project's three top-level event lists (work, estimate and retainer) and its table from
 * identifier to event, and changes them by inserting, removing or replacing events. The public
 * calls look at _projectDisplayCode and forward to the list the project currently shows. On the
 * way they go through adoptJobEvent, forgetJobEvent and releaseJobEvent, which keep four things in
 * step: the event's delegate and project links, the class-wide JobEventGroup registry (only when
 * entersClassRegistries() holds), and _allEvents. Every successful change ends with
 * objectChanged(). Removal looks at the top level first, then for a child below a top-level event
 * of the same list. The lookups search the work or estimate list at most one level deep.
 */
#include "foundation/ObjectUtils.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "platform/Console.h"

#include <algorithm>

// The project's three job-event trees: insertion, removal, replacement,
// lookup and the project's own event table.

namespace tavrin {

namespace {

// With three events, an index of 0 stays 0, 3 stays 3 (append), and 7 or -1 both become 3.
qsizetype clampedInsertIndex(qsizetype index, const JobEventList &tree)
{
    // Positions come from callers as unsigned numbers: anything outside the
    // list (a -1 included) means its end.
    const auto count = qsizetype(tree.size());
    return (index < 0 || index > count) ? count : index;
}

// Callers return right after this call, so a null event never reaches a list or the table.
void logNilEvent()
{
    consoleLine(QStringLiteral("server: tried to insert nil event into dictionary"));
}

} // namespace

// The estimate and retainer codes each pick their own list. Any other code, work included, picks
// the work list.
const JobEventList &Project::jobEventsOrEstimateJobEvents() const
{
    switch (_projectDisplayCode) {
    case ProjectDisplaysEstimate:
        return _estimateJobEvents;
    case ProjectDisplaysRetainer:
        return _retainerJobEvents;
    default:
        return _jobEvents;
    }
}

// The reference is to a member of this object, so casting const away gives a writable view of that
// same list, not a copy.
JobEventList &Project::displayedTree()
{
    return const_cast<JobEventList &>(jobEventsOrEstimateJobEvents());
}

// The delegate is set first, then the class registry entry (only for projects that enter it), then
// _allEvents, which also records the event's direct children. Every insert method here passes
// true, so the project link is set last.
void Project::adoptJobEvent(const JobEventPtr &event, bool setProject)
{
    event->setDelegate(this);
    if (entersClassRegistries())
        JobEventGroup::addJobEvent(event);
    addJobEvent(event);
    if (setProject)
        event->setProject(this);
}

// Only clears links that still point at this project, so an event already taken over by another
// delegate or project keeps those links. The cast is needed because delegate() returns the base
// type.
void Project::releaseJobEvent(const JobEventPtr &event)
{
    if (event->delegate() == static_cast<JobEventDelegate *>(this))
        event->setDelegate(nullptr);
    if (event->project() == this)
        event->setProject(nullptr);
}

// Drops the event from the class registry and from _allEvents, both by its identifier.
void Project::forgetJobEvent(const JobEventPtr &event)
{
    // A copy carrying the same identifier must not unregister the live event.
    if (JobEventGroup::jobEventForId(event->uniqueIdentifier()) == event)
        JobEventGroup::removeJobEvent(event);
    // Only the event's own key is removed; entries that addJobEvent made for its children stay in
    // _allEvents.
    removeJobEvent(event);
}

// Inserting

void Project::insertInJobEventsAtIndex(const JobEventPtr &event, qsizetype index)
{
    // adoptJobEvent dereferences the event, so the null check must come first.
    if (!event) {
        logNilEvent();
        return;
    }
    // Adoption happens before dispatch. The estimate and retainer inserts adopt again and call
    // objectChanged themselves, so on those paths the table keys are written twice and two change
    // notices go out.
    adoptJobEvent(event, true);
    switch (_projectDisplayCode) {
    case ProjectDisplaysEstimate:
        insertInEstimateJobEventsAtIndex(event, index);
        break;
    case ProjectDisplaysRetainer:
        insertInRetainerJobEventsAtIndex(event, index);
        break;
    default:
        // Only work-list events take the project's discount rate and flag on insertion; estimate
        // and retainer events keep their own.
        event->setDiscountRate(_projectDiscountRate);
        event->setDiscounted(unsigned(_projectDiscounted));
        _jobEvents.insert(_jobEvents.begin() + clampedInsertIndex(index, _jobEvents), event);
        break;
    }
    objectChanged();
}

void Project::insertInEstimateJobEventsAtIndex(const JobEventPtr &event, qsizetype index)
{
    if (!event) {
        logNilEvent();
        return;
    }
    adoptJobEvent(event, true);
    _estimateJobEvents.insert(
        _estimateJobEvents.begin() + clampedInsertIndex(index, _estimateJobEvents), event);
    objectChanged();
}

void Project::insertInRetainerJobEventsAtIndex(const JobEventPtr &event, qsizetype index)
{
    // Without a retainer tree the call does nothing at all: no log, no adoption, no change notice.
    // This check comes before the null check.
    if (!_hasRetainerTree)
        return;
    if (!event) {
        logNilEvent();
        return;
    }
    adoptJobEvent(event, true);
    _retainerJobEvents.insert(
        _retainerJobEvents.begin() + clampedInsertIndex(index, _retainerJobEvents), event);
    objectChanged();
}

// Each event goes to the end of the work list by index, but with the estimate or retainer list
// displayed it lands in that list. There the index is clamped, so an index past that list's end
// appends. Null entries are logged and skipped.
void Project::addJobEvents(const JobEventList &events)
{
    for (const JobEventPtr &event : events)
        insertInJobEventsAtIndex(event, qsizetype(_jobEvents.size()));
}

// Removing

bool Project::removeFromTree(JobEventList &tree, const JobEventPtr &event)
{
    // Matches by pointer, not identifier, and removes only the first occurrence. When the event
    // isn't at the top level it returns false with nothing changed, which lets callers go on to
    // removeBelowTop.
    const auto found = std::find(tree.begin(), tree.end(), event);
    if (found == tree.end())
        return false;
    tree.erase(found);
    forgetJobEvent(event);
    releaseJobEvent(event);
    objectChanged();
    return true;
}

// The event must be a direct child of its parent, and the parent's topmost ancestor must be a
// top-level item of the given list (compared by raw pointer). Otherwise it returns false.
bool Project::removeBelowTop(JobEventList &tree, const JobEventPtr &event)
{
    JobEventGroup *parent = event->parent();
    if (!parent)
        return false;
    const JobEventGroup *top = parent;
    while (top->parent())
        top = top->parent();
    const bool inTree = std::any_of(
        tree.begin(), tree.end(), [top](const JobEventPtr &candidate) { return candidate.get() == top; });
    if (!inTree)
        return false;
    const JobEventList &siblings = parent->children();
    const auto position = std::find(siblings.begin(), siblings.end(), event);
    if (position == siblings.end())
        return false;

    // The group unregisters everything it lets go; a copy's events were never
    // registered, and the entries under their identifiers are live events.
    QHash<QString, JobEventPtr> entries;
    // Before the group removes the child, the registry values for the event and its whole subtree
    // are recorded; a null is recorded where an identifier had no entry.
    if (!entersClassRegistries())
        entries = registryEntriesOf({ event });
    const bool removed = parent->removeInChildrenAtIndex(event, qsizetype(position - siblings.begin()));
    if (!entersClassRegistries())
        restoreRegistryEntries(entries);
    // The registry is restored even when the group refused the removal, so it ends as it began
    // either way.
    if (!removed)
        return false;
    removeJobEvent(event);
    objectChanged();
    return true;
}

// The index is not used on any path; removal always searches by pointer. A null event gives false.
bool Project::removeInJobEventsAtIndex(const JobEventPtr &event, qsizetype index)
{
    if (!event)
        return false;
    switch (_projectDisplayCode) {
    case ProjectDisplaysEstimate:
        return removeInEstimateJobEventsAtIndex(event, index);
    case ProjectDisplaysRetainer:
        return removeInRetainerJobEventsAtIndex(event, index);
    default:
        // The || stops at the first success, so the search below the top level only runs when the
        // event is not top-level.
        return removeFromTree(_jobEvents, event) || removeBelowTop(_jobEvents, event);
    }
}

bool Project::removeInEstimateJobEventsAtIndex(const JobEventPtr &event, qsizetype)
{
    return event && (removeFromTree(_estimateJobEvents, event) || removeBelowTop(_estimateJobEvents, event));
}

bool Project::removeInRetainerJobEventsAtIndex(const JobEventPtr &event, qsizetype)
{
    return event && (removeFromTree(_retainerJobEvents, event) || removeBelowTop(_retainerJobEvents, event));
}

// Replacing

void Project::relinkChildren(const JobEventPtr &event)
{
    // Projects in the class registries let loadChildren do the relinking. The loop below handles
    // only direct children, not grandchildren.
    if (entersClassRegistries()) {
        event->loadChildren();
        return;
    }
    // What loadChildren does, without the class-wide registry.
    for (const JobEventPtr &child : event->children()) {
        child->setDelegate(event.get());
        child->setParent(event.get());
        addJobEvent(child);
        child->setProject(event->project());
    }
}

// A null event or an index outside 0..size-1 returns false with nothing changed. Unlike insertion,
// an index equal to the size is rejected here rather than appended.
bool Project::replaceInTree(JobEventList &tree, qsizetype index, const JobEventPtr &event, bool registers)
{
    if (!event || index < 0 || index >= qsizetype(tree.size()))
        return false;
    event->setDelegate(this);
    event->setProject(this);
    // The old pointer is held in a local so it can still be released after its slot is
    // overwritten.
    const JobEventPtr old = tree[std::size_t(index)];
    tree[std::size_t(index)] = event;
    // Only the work-list path passes registers as true; estimate and retainer replacements never
    // touch the class registry.
    if (registers && entersClassRegistries())
        JobEventGroup::replaceJobEventWithJobEvent(event, event);
    addJobEvent(event);
    relinkChildren(event);
    // Replacing an event with itself, as loadJobEvents does, keeps its links instead of clearing
    // them right after setting them.
    if (old && old != event)
        releaseJobEvent(old);
    objectChanged();
    return true;
}

bool Project::replaceObjectInJobEventsAtIndexWithObject(qsizetype index, const JobEventPtr &event)
{
    switch (_projectDisplayCode) {
    case ProjectDisplaysEstimate:
        return replaceObjectInEstimateJobEventsAtIndexWithObject(index, event);
    case ProjectDisplaysRetainer:
        return replaceObjectInRetainerJobEventsAtIndexWithObject(index, event);
    default:
        return replaceInTree(_jobEvents, index, event, true);
    }
}

bool Project::replaceObjectInEstimateJobEventsAtIndexWithObject(qsizetype index, const JobEventPtr &event)
{
    return replaceInTree(_estimateJobEvents, index, event, false);
}

bool Project::replaceObjectInRetainerJobEventsAtIndexWithObject(qsizetype index, const JobEventPtr &event)
{
    return _hasRetainerTree && replaceInTree(_retainerJobEvents, index, event, false);
}

// Replaces each work event with itself, which sets its delegate and project, registers it, adds it
// to _allEvents and relinks its children. Each pass calls objectChanged, so n events give n
// notices. An empty list returns false.
bool Project::loadJobEvents()
{
    if (_jobEvents.empty())
        return false;
    for (qsizetype index = 0; index < qsizetype(_jobEvents.size()); ++index) {
        const JobEventPtr event = _jobEvents[std::size_t(index)];
        replaceInTree(_jobEvents, index, event, true);
    }
    return true;
}

// The inserts below dispatch on the display code, so it is set to work first for them to land in
// the work list. They also give each moved event the project's discount rate and flag.
void Project::moveRetainerEventsToJobEvents()
{
    setProjectDisplayCode(ProjectDisplaysWork);
    // The loop runs over a copy of the list; the original is cleared only after every event has
    // been moved.
    const JobEventList retainer = _retainerJobEvents;
    for (const JobEventPtr &event : retainer) {
        if (!event)
            continue;
        event->setJobEventType(PaymentJobEventType);
        insertInJobEventsAtIndex(event, qsizetype(_jobEvents.size()));
    }
    _retainerJobEvents.clear();
    // With the flag off, later retainer inserts and replacements do nothing.
    _hasRetainerTree = false;
}

// The event table

void Project::addJobEvent(const JobEventPtr &event)
{
    // Children go in before the event itself, so if a child shares the event's identifier, the
    // event's entry wins. QHash::insert replaces any earlier pointer under the same key.
    if (!event) {
        logNilEvent();
        return;
    }
    for (const JobEventPtr &child : event->children()) {
        if (child)
            _allEvents.insert(child->uniqueIdentifier(), child);
    }
    _allEvents.insert(event->uniqueIdentifier(), event);
}

void Project::removeJobEvent(const JobEventPtr &event)
{
    if (event)
        _allEvents.remove(event->uniqueIdentifier());
}

// An unknown identifier gives a null pointer, QHash::value's default.
JobEventPtr Project::jobEventForId(const QString &identifier) const
{
    return _allEvents.value(identifier);
}

// Walks the whole subtree with a vector used as a stack. If two events share an identifier, the
// one visited last decides the recorded value.
QHash<QString, JobEventPtr> Project::registryEntriesOf(const JobEventList &roots)
{
    QHash<QString, JobEventPtr> entries;
    std::vector<JobEventPtr> pending(roots.begin(), roots.end());
    while (!pending.empty()) {
        const JobEventPtr event = pending.back();
        pending.pop_back();
        if (!event)
            continue;
        entries.insert(event->uniqueIdentifier(), JobEventGroup::jobEventForId(event->uniqueIdentifier()));
        pending.insert(pending.end(), event->children().begin(), event->children().end());
    }
    return entries;
}

// Writes straight into the current context's registry. A recorded live event is put back, and a
// recorded null removes the key, so identifiers that had no entry before the removal don't keep
// one afterward.
void Project::restoreRegistryEntries(const QHash<QString, JobEventPtr> &entries)
{
    auto &registry = ModelContext::current().jobEventsDict;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (entry.value())
            registry.insert(entry.key(), entry.value());
        else
            registry.remove(entry.key());
    }
}

// Finding

JobEventPtr Project::jobEventWithId(const QString &identifier) const
{
    // The list is chosen by _estimateSelected, not the display code, so the retainer list is never
    // searched. Top-level events are checked before any child, and grandchildren are not reached.
    const JobEventList &tree = _estimateSelected ? _estimateJobEvents : _jobEvents;
    for (const JobEventPtr &event : tree) {
        if (event && event->uniqueIdentifier() == identifier)
            return event;
    }
    for (const JobEventPtr &event : tree) {
        if (!event)
            continue;
        for (const JobEventPtr &child : event->children()) {
            if (child && child->uniqueIdentifier() == identifier)
                return child;
        }
    }
    return nullptr;
}

// Counts top-level work events only, whatever list is displayed.
int Project::numberOfJobEvents() const
{
    return int(_jobEvents.size());
}

// Returns null for a null event and for a top-level work event (matched by identifier). Otherwise
// it returns the first top-level work event whose direct children hold that same pointer.
JobEventPtr Project::parentForItem(const JobEventPtr &event) const
{
    if (!event || ANObjectUtils::indexOfObjectWithIdentifier(_jobEvents, event->uniqueIdentifier()) != -1)
        return nullptr;
    for (const JobEventPtr &top : _jobEvents) {
        if (!top)
            continue;
        const JobEventList &children = top->children();
        if (std::find(children.begin(), children.end(), event) != children.end())
            return top;
    }
    return nullptr;
}

// Returns the argument itself when that exact pointer is a top-level work event or one of their
// direct children, and null otherwise.
JobEventPtr Project::identicalJobEvent(const JobEventPtr &event) const
{
    if (!event)
        return nullptr;
    if (std::find(_jobEvents.begin(), _jobEvents.end(), event) != _jobEvents.end())
        return event;
    for (const JobEventPtr &top : _jobEvents) {
        if (!top)
            continue;
        const JobEventList &children = top->children();
        if (std::find(children.begin(), children.end(), event) != children.end())
            return event;
    }
    return nullptr;
}

} // namespace tavrin
