/*
 * Orders projects and their job events by comparator names such as "projectNameAscending:". A
 * table of thirteen key definitions pairs each name stem with a key kind and a function that reads
 * that key from a project. comparisonNamed turns a full name into a row of that table plus a
 * direction flag. Both the generated pairwise comparators and sortProjectsWithKey use that result.
 * Job events use member comparators found by name in a second table, and their sort first orders
 * each top-level group's children, then the top-level list itself.
 */
#include "model/Project.h"

#include <QLatin1String>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

// Comparators of projects and the project's sort operations. A sort works
// out each object's value once and orders by those values, so the order is
// consistent however often a value would be recomputed.

namespace tavrin {

namespace {

// Tells compareKeys which one field of a SortKey to read; dates are stored as Integer keys in
// milliseconds.
enum class KeyKind { Text, Integer, Real };

// Holds one project's value for a key; only the field matching the definition's kind is filled,
// and the other two keep their defaults.
struct SortKey {
    QString text; // case-folded
    qint64 integer = 0;
    double real = 0;
};

// One row of projectKeys(). Its position in the table is the index the comparator macro passes, so
// reordering rows also means changing those indices.
struct ProjectKeyDef {
    const char *name; // without "Ascending"/"Descending"
    KeyKind kind;
    // The captureless lambdas in the table convert to this plain function pointer.
    SortKey (*key)(const Project &project);
};

SortKey textKey(const QString &text)
{
    // Folding here lets compareKeys use a case-sensitive compare and still ignore case.
    return SortKey { text.toCaseFolded(), 0, 0 };
}

SortKey integerKey(qint64 value)
{
    return SortKey { QString(), value, 0 };
}

SortKey realKey(double value)
{
    return SortKey { QString(), 0, value };
}

SortKey dateKey(const QDateTime &date)
{
    // A missing date sorts before every real one.
    return integerKey(date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
}

const std::array<ProjectKeyDef, 13> &projectKeys()
{
    // Built once, on the first call, and shared by every comparison and sort afterwards.
    static const std::array<ProjectKeyDef, 13> keys { {
        { "projectName", KeyKind::Text, [](const Project &p) { return textKey(p.projectName()); } },
        { "projectNumber", KeyKind::Text, [](const Project &p) { return textKey(p.projectNumber()); } },
        { "projectNotes", KeyKind::Text, [](const Project &p) { return textKey(p.projectNotes()); } },
        { "projectStartDate", KeyKind::Integer,
            [](const Project &p) { return dateKey(p.projectStartDate()); } },
        { "projectDueDate", KeyKind::Integer, [](const Project &p) { return dateKey(p.projectDueDate()); } },
        { "projectStatus", KeyKind::Integer, [](const Project &p) { return integerKey(p.projectStatus()); } },
        { "projectCompleteStatus", KeyKind::Integer,
            [](const Project &p) { return integerKey(p.projectCompleteStatus()); } },
        { "projectPaidStatus", KeyKind::Integer,
            [](const Project &p) { return integerKey(p.projectPaidStatus()); } },
        { "projectInvoiced", KeyKind::Integer,
            [](const Project &p) { return integerKey(p.projectInvoiced()); } },
        { "projectEstimate", KeyKind::Real, [](const Project &p) { return realKey(p.projectEstimate()); } },
        { "projectBalance", KeyKind::Real, [](const Project &p) { return realKey(p.projectBalance()); } },
        { "projectEarnings", KeyKind::Real, [](const Project &p) { return realKey(p.projectEarnings()); } },
        { "projectTime", KeyKind::Integer,
            [](const Project &p) { return integerKey(p.projectTimeSortValue()); } },
    } };
    return keys;
}

// Needs only operator< and maps any ordering to -1, 0 or 1: threeWay(3, 5) is -1 and threeWay(5,
// 5) is 0.
template <class T> int threeWay(const T &left, const T &right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

int compareReals(double left, double right)
{
    // Not-a-number sorts first and equals itself, so the order stays total.
    const bool leftNaN = std::isnan(left);
    const bool rightNaN = std::isnan(right);
    if (leftNaN || rightNaN)
        return threeWay(!leftNaN, !rightNaN);
    return threeWay(left, right);
}

int compareKeys(KeyKind kind, const SortKey &left, const SortKey &right)
{
    switch (kind) {
    case KeyKind::Text:
        // QString::compare may return any negative or positive size; comparing it with 0 narrows
        // it to -1, 0 or 1.
        return threeWay(QString::compare(left.text, right.text, Qt::CaseSensitive), 0);
    case KeyKind::Integer:
        return threeWay(left.integer, right.integer);
    case KeyKind::Real:
        return compareReals(left.real, right.real);
    }
    // Reached only for a kind value outside the enum, which then compares as equal.
    return 0;
}

// "projectNameAscending:" -> the name's definition and whether the other
// object's value comes first in the comparison.
struct Comparison {
    const ProjectKeyDef *def = nullptr;
    // Set for "Ascending" names, so the two operands are swapped.
    bool otherFirst = false;
};

// Takes the name by value so suffixes can be chopped. For example, "projectDueDateDescending:"
// loses the colon, then the 10 letters of "Descending", leaving "projectDueDate": row 4 with
// otherFirst false. A name with neither suffix, or with an unknown stem, yields a null def.
Comparison comparisonNamed(QString name)
{
    if (name.endsWith(u':'))
        name.chop(1);
    Comparison comparison;
    if (name.endsWith(QLatin1String("Ascending"))) {
        comparison.otherFirst = true;
        name.chop(9);
    } else if (name.endsWith(QLatin1String("Descending"))) {
        name.chop(10);
    } else {
        return {};
    }
    for (const ProjectKeyDef &def : projectKeys()) {
        if (name == QLatin1String(def.name)) {
            comparison.def = &def;
            return comparison;
        }
    }
    return {};
}

// Computes both keys on every call, so a sort built on these pairwise comparators reads each
// project's value many times; sortProjectsWithKey avoids that.
int compareProjects(std::size_t keyIndex, bool otherFirst, const Project &receiver, const Project &other)
{
    const ProjectKeyDef &def = projectKeys()[keyIndex];
    const SortKey mine = def.key(receiver);
    const SortKey theirs = def.key(other);
    // With otherFirst, receiver "a" and other "b" under projectName compare as compare("b", "a"),
    // giving 1.
    return otherFirst ? compareKeys(def.kind, theirs, mine) : compareKeys(def.kind, mine, theirs);
}

using JobEventComparator = int (JobEventGroup::*)(const JobEventGroup &other) const;

// Trims a trailing colon like comparisonNamed but matches the full name, suffix included. An
// unknown name gives nullptr, which the caller treats as no sort.
JobEventComparator jobEventComparatorNamed(QString name)
{
    if (name.endsWith(u':'))
        name.chop(1);
    static const std::array<std::pair<const char *, JobEventComparator>, 14> comparators { {
        { "jobEventNameAscending", &JobEventGroup::jobEventNameAscending },
        { "jobEventNameDescending", &JobEventGroup::jobEventNameDescending },
        { "jobEventNotesAscending", &JobEventGroup::jobEventNotesAscending },
        { "jobEventNotesDescending", &JobEventGroup::jobEventNotesDescending },
        { "jobEventStartDateAscending", &JobEventGroup::jobEventStartDateAscending },
        { "jobEventStartDateDescending", &JobEventGroup::jobEventStartDateDescending },
        { "jobEventRateAscending", &JobEventGroup::jobEventRateAscending },
        { "jobEventRateDescending", &JobEventGroup::jobEventRateDescending },
        { "jobEventEarningsAscending", &JobEventGroup::jobEventEarningsAscending },
        { "jobEventEarningsDescending", &JobEventGroup::jobEventEarningsDescending },
        { "jobEventTimeAscending", &JobEventGroup::jobEventTimeAscending },
        { "jobEventTimeDescending", &JobEventGroup::jobEventTimeDescending },
        { "jobEventPaidAscending", &JobEventGroup::jobEventPaidAscending },
        { "jobEventPaidDescending", &JobEventGroup::jobEventPaidDescending },
    } };
    for (const auto &[candidate, comparator] : comparators) {
        if (name == QLatin1String(candidate))
            return comparator;
    }
    return nullptr;
}

// Orders events by one of their comparators. Some comparators read one side's
// cached paid state and compute the other's; computing every event's state
// first makes both sides agree for the whole sort.
JobEventList sortedEvents(const JobEventList &events, JobEventComparator comparator)
{
    JobEventList sorted;
    sorted.reserve(events.size());
    for (const JobEventPtr &event : events) {
        // Null events are dropped here so the comparator never dereferences one.
        if (event) {
            event->jobEventPaid();
            sorted.push_back(event);
        }
    }
    // Stable, so events the comparator ranks equal keep their current order.
    std::stable_sort(
        sorted.begin(), sorted.end(), [comparator](const JobEventPtr &left, const JobEventPtr &right) {
            // Calls the member comparator on the left event with the right one as argument; a
            // negative result puts the left event first.
            return ((*left).*comparator)(*right) < 0;
        });
    // Null entries (never made by the model) keep to the end.
    sorted.resize(events.size());
    return sorted;
}

} // namespace

// Pairwise comparators

// The index is the key's row in projectKeys().
#define TAVRIN_PROJECT_COMPARATORS(Name, KeyIndex)                                                           \
    int Project::Name##Ascending(const Project &other) const                                                 \
    {                                                                                                        \
        return compareProjects(KeyIndex, true, *this, other);                                                \
    }                                                                                                        \
    int Project::Name##Descending(const Project &other) const                                                \
    {                                                                                                        \
        return compareProjects(KeyIndex, false, *this, other);                                               \
    }

// Each line defines the Ascending and Descending pair for one key. projectDueDate with 4, for
// example, must stay the fifth row of projectKeys().
TAVRIN_PROJECT_COMPARATORS(projectName, 0)
TAVRIN_PROJECT_COMPARATORS(projectNumber, 1)
TAVRIN_PROJECT_COMPARATORS(projectNotes, 2)
TAVRIN_PROJECT_COMPARATORS(projectStartDate, 3)
TAVRIN_PROJECT_COMPARATORS(projectDueDate, 4)
TAVRIN_PROJECT_COMPARATORS(projectStatus, 5)
TAVRIN_PROJECT_COMPARATORS(projectCompleteStatus, 6)
TAVRIN_PROJECT_COMPARATORS(projectPaidStatus, 7)
TAVRIN_PROJECT_COMPARATORS(projectInvoiced, 8)
TAVRIN_PROJECT_COMPARATORS(projectEstimate, 9)
TAVRIN_PROJECT_COMPARATORS(projectBalance, 10)
TAVRIN_PROJECT_COMPARATORS(projectEarnings, 11)
TAVRIN_PROJECT_COMPARATORS(projectTime, 12)

#undef TAVRIN_PROJECT_COMPARATORS

qint64 Project::projectTimeSortValue() const
{
    // Widened before the float sum so that many hours cannot overflow int.
    return qint64(float(60 * qint64(hours()) + minutes()) + quantity());
}

// Sorting lists

bool Project::isProjectComparatorName(const QString &comparatorName)
{
    // A name counts as a project comparator exactly when comparisonNamed finds a row for it, with
    // or without a trailing colon.
    return comparisonNamed(comparatorName).def != nullptr;
}

// For an unknown name, returns false and leaves the list untouched; otherwise reorders the list in
// place and returns true.
bool Project::sortProjectsWithKey(ProjectList &projects, const QString &comparatorName)
{
    const Comparison comparison = comparisonNamed(comparatorName);
    if (!comparison.def)
        return false;
    struct Keyed {
        SortKey key;
        ProjectPtr project;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(projects.size());
    for (ProjectPtr &project : projects)
        keyed.push_back(Keyed { project ? comparison.def->key(*project) : SortKey {}, std::move(project) });
    const KeyKind kind = comparison.def->kind;
    const bool otherFirst = comparison.otherFirst;
    // Stable, so projects with equal keys keep their relative order; the comparison matches
    // compareProjects without recomputing keys.
    std::stable_sort(
        keyed.begin(), keyed.end(), [kind, otherFirst](const Keyed &receiver, const Keyed &other) {
            return (otherFirst ? compareKeys(kind, other.key, receiver.key)
                               : compareKeys(kind, receiver.key, other.key))
                < 0;
        });
    // keyed has exactly as many entries as projects, so every slot is written back.
    for (std::size_t index = 0; index < keyed.size(); ++index)
        projects[index] = std::move(keyed[index].project);
    return true;
}

void Project::sortToDosWithKey(const QString &comparatorName)
{
    // An empty name is ignored; any other name is passed on to the to-do list unchecked.
    if (comparatorName.isEmpty())
        return;
    _toDoList.sortToDosWithKey(comparatorName);
}

void Project::sortEstimateJobEventsOrJobEventsWithKey(const QString &comparatorName)
{
    if (comparatorName.isEmpty())
        return;
    const JobEventComparator comparator = jobEventComparatorNamed(comparatorName);
    // An unknown name leaves the tree as it is.
    if (!comparator)
        return;
    // A reference, so the assignment at the end replaces the displayed tree itself.
    JobEventList &tree = displayedTree();
    for (const JobEventPtr &top : tree) {
        // Null groups and groups with fewer than two children have nothing to reorder.
        if (!top || top->countOfChildren() < 2)
            continue;
        const JobEventList sorted = sortedEvents(top->children(), comparator);
        // An unchanged order skips the replacements and the registry work.
        if (sorted == top->children())
            continue;
        // The group can only put children in place one position at a time,
        // and it rewrites registry entries as it goes; they are put back as
        // they were, since the same events stay in the tree.
        const QHash<QString, JobEventPtr> entries = registryEntriesOf(top->children());
        // Replaces position by position; sorted has the same length as the children, with any
        // nulls at the end.
        for (qsizetype index = 0; index < qsizetype(sorted.size()); ++index)
            top->replaceObjectInChildrenAtIndexWithObject(index, sorted[std::size_t(index)]);
        top->loadChildren();
        restoreRegistryEntries(entries);
    }
    // Top-level events are sorted last, after every group's children, with any null entries moved
    // to the end.
    tree = sortedEvents(tree, comparator);
}

} // namespace tavrin
