/*
 * Makes the check-out project keep out of every class-wide registry. The static table calls are
 * replaced with no-ops, and the inherited dictionary read runs behind a closed registry gate.
 * Inserting a job event wires it only into the copy's own lists.
 */
#include "model/CheckoutProject.h"

#include "model/DataManager.h"
#include "platform/Console.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

// Keyed archives naming "CheckoutProject" decode into this subclass.
const KeyedClassRegistrar registrar(
    QStringLiteral("CheckoutProject"), [] { return std::make_shared<CheckoutProject>(); });

} // namespace

CheckoutProject::CheckoutProject() = default;
CheckoutProject::~CheckoutProject() = default;

QString CheckoutProject::className() const
{
    return QStringLiteral("CheckoutProject");
}

// These hide Project's static table functions with no-ops, so a lookup through this class always
// answers null.
ProjectPtr CheckoutProject::projectForId(const QString &)
{
    return nullptr;
}

void CheckoutProject::addProject(const ProjectPtr &)
{ }

void CheckoutProject::removeProject(const ProjectPtr &)
{ }

void CheckoutProject::replaceProjectWithProject(const ProjectPtr &, const ProjectPtr &)
{ }

void CheckoutProject::loadWithDictionary(const QVariantMap &dictionary)
{
    // The gate stays closed only while this object lives, so the base read, including nested
    // groups, to-dos and files, registers nothing.
    ScopedClosedRegistryGate gate;
    Project::loadWithDictionary(dictionary);
}

void CheckoutProject::insertInJobEventsAtIndex(const JobEventPtr &event, qsizetype index)
{
    if (!event) {
        consoleLine(QStringLiteral("server: tried to insert nil event into dictionary"));
        return;
    }
    // The copy becomes the delegate before the event is added, so any callback during insertion
    // reaches the copy.
    event->setDelegate(this);
    addJobEvent(event);
    switch (projectDisplayCode()) {
    // Estimate and retainer displays keep their own lists and do their own placement.
    case ProjectDisplaysEstimate:
        insertInEstimateJobEventsAtIndex(event, index);
        break;
    case ProjectDisplaysRetainer:
        insertInRetainerJobEventsAtIndex(event, index);
        break;
    default: {
        const auto count = qsizetype(_jobEvents.size());
        // An index that is negative or past the end appends. With 3 events, index 7 or -1 both
        // insert at position 3.
        _jobEvents.insert(_jobEvents.begin() + ((index < 0 || index > count) ? count : index), event);
        break;
    }
    }
    objectChanged();
}

} // namespace tavrin
