#pragma once

#include "model/JobEventDateRangePredicate.h"
#include "model/JobEventGroup.h"
#include "model/JobEventProjectHooks.h"
#include "model/ProjectRateGroup.h"
#include "model/ProjectToDoList.h"
#include "platform/Decimal.h"
#include "platform/Expected.h"
#include "platform/Object.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class AssociatedFile;
class Project;
class ProjectDelegate;

using ProjectPtr = std::shared_ptr<Project>;
using ProjectList = std::vector<ProjectPtr>;

// Which tree a project shows and edits.
enum ProjectDisplayCode : int {
    ProjectDisplaysWork = 0,
    ProjectDisplaysEstimate = 1,
    ProjectDisplaysRetainer = 2,
};

// One job for one client: three trees of job events (work, estimate,
// retainer), its to-dos, its attached files, a history of previous balances,
// and the figures and states derived from the trees. Each project is stored in
// a property-list file of its own, "<data folder>/Projects/<id>.tavrin", and
// is loaded on first lookup by identifier (projectForId). The owning client is
// the project's delegate.
//
// Getters of derived figures compute and leave their answer in the matching
// field, which the windows show as it stands; those fields are mutable.
class Project : public Object, public JobEventDelegate, public JobEventProjectHooks {
public:
    using AssociatedFileList = QList<std::shared_ptr<AssociatedFile>>;

    Project();
    ~Project() override;
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    // A new project numbered with the client's next project number.
    static ProjectPtr initForClient(ProjectDelegate &client);

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;
    // The mirror class that stands for a project on the wire. The mirror
    // module makes a mirror of a project (projectSpec, projectSpecForReport,
    // projectSpecForInvoice) and copies one back (setPropertiesFromProjectSpec)
    // by this name; jobEventSpecs are the mirrors of jobEventsOrEstimateJobEvents().
    virtual QString mirrorClassName() const;

    // Class-wide state (ModelContext)

    static bool projectsAreLoading();
    static void setProjectsAreLoading(bool loading);
    static const QHash<QString, ProjectPtr> &projectsDict();
    // Additions honour the registry gate of DataManager.
    static void addProject(const ProjectPtr &project);
    static void removeProject(const ProjectPtr &project);
    static void replaceProjectWithProject(const ProjectPtr &oldProject, const ProjectPtr &newProject);
    static void removeAllProjects();
    // The registered project, loading it from its file on first lookup.
    static ProjectPtr projectForId(const QString &identifier);
    // A new, unregistered project read from the file of the identifier; null
    // when there is no file or it cannot be read (then the user is told which
    // file, and the file is left as it is).
    static ProjectPtr loadProjectWithId(const QString &identifier);

    static QString projectSavePath();
    static QString projectDeletePath();
    // The three files of an identifier; empty for an identifier that is not a
    // plain file name (it could point outside the folder).
    static QString projectFilePathForId(const QString &identifier);
    static QString bareProjectFilePathForId(const QString &identifier);
    static QString deletedProjectFilePathForId(const QString &identifier);

    // The rate groups' lookup by identifier (see ProjectRateGroup.h).
    static void setGroupRateLookup(ProjectRateGroupLookup lookup);

    // Stored forms

    // Fills a freshly made project from a stored dictionary; notifying setters
    // stay quiet meanwhile.
    virtual void loadWithDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() const;
    // The keyed form carries the stored dictionary under "dictionary".
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // Files. writeProjectToDisk() writes atomically and removes the bare file
    // only after a good write; a failure is logged and shown as a critical
    // alert, and the project stays in memory as it was. writeProjectFile() is
    // the same write answering the error instead of alerting.
    void writeProjectToDisk() override;
    Expected<void> writeProjectFile();
    Expected<void> writeProjectToDeleteDirectory();
    // Removes the project file and the bare file, whichever exist.
    void deleteFromDisk();
    // The deleted copy first; only once it is written are the live files removed.
    Expected<void> moveToDeleteDirectory();

    // Job-event trees. The displayed tree is the estimate tree for display
    // code 1, the retainer tree for 2, else the work tree. Indexes past the
    // end append.

    const JobEventList &jobEvents() const { return _jobEvents; }
    const JobEventList &estimateJobEvents() const { return _estimateJobEvents; }
    const JobEventList &retainerJobEvents() const { return _retainerJobEvents; }
    const JobEventList &jobEventsOrEstimateJobEvents() const;

    virtual void insertInJobEventsAtIndex(const JobEventPtr &event, qsizetype index);
    // Removes that very event from the displayed tree, at the top or (for an
    // index of -1 or an event the top does not hold) below it; false when the
    // tree does not hold it. The index is otherwise not used.
    bool removeInJobEventsAtIndex(const JobEventPtr &event, qsizetype index) override;
    // False for an index outside the tree.
    bool replaceObjectInJobEventsAtIndexWithObject(qsizetype index, const JobEventPtr &event);
    void insertInEstimateJobEventsAtIndex(const JobEventPtr &event, qsizetype index);
    bool removeInEstimateJobEventsAtIndex(const JobEventPtr &event, qsizetype index);
    bool replaceObjectInEstimateJobEventsAtIndexWithObject(qsizetype index, const JobEventPtr &event);
    // The retainer operations do nothing once moveRetainerEventsToJobEvents() ran.
    void insertInRetainerJobEventsAtIndex(const JobEventPtr &event, qsizetype index);
    bool removeInRetainerJobEventsAtIndex(const JobEventPtr &event, qsizetype index);
    bool replaceObjectInRetainerJobEventsAtIndexWithObject(qsizetype index, const JobEventPtr &event);
    void addJobEvents(const JobEventList &events) override;

    // The project's event table: an event and its direct children.
    void addJobEvent(const JobEventPtr &event);
    void removeJobEvent(const JobEventPtr &event);
    JobEventPtr jobEventForId(const QString &identifier) const;
    const QHash<QString, JobEventPtr> &allEvents() const { return _allEvents; }

    // The top level and the direct children of the estimate tree when the
    // estimate is selected, else of the work tree.
    JobEventPtr jobEventWithId(const QString &identifier) const;
    int numberOfJobEvents() const;
    // The top-level work event whose direct children hold that very event.
    JobEventPtr parentForItem(const JobEventPtr &event) const;
    // The event itself when the work tree's top level or its direct children
    // hold that very object, else null.
    JobEventPtr identicalJobEvent(const JobEventPtr &event) const;
    // Links the work tree's top-level events to the project again; false
    // when there are none.
    bool loadJobEvents();
    // Data upgrade: retainer events become payments at the end of the work
    // tree, and the project has no retainer tree from then on.
    void moveRetainerEventsToJobEvents();
    bool hasRetainerJobEvents() const { return _hasRetainerTree; }

    int projectDisplayCode() const { return _projectDisplayCode; }
    void setProjectDisplayCode(int code) { _projectDisplayCode = code; }
    bool estimateSelected() const { return _estimateSelected; }
    void setEstimateSelected(bool selected) { _estimateSelected = selected; }

    // Attached files, previous balances, to-dos

    const AssociatedFileList &associatedFiles() const { return _associatedFiles; }
    // False (nothing changes) for a null file or an index past the end.
    bool insertInAssociatedFilesAtIndex(const std::shared_ptr<AssociatedFile> &file, qsizetype index);
    // Finds the file by identifier; the index is not used.
    bool removeInAssociatedFilesAtIndex(const std::shared_ptr<AssociatedFile> &file, qsizetype index);

    const QVariantList &previousBalances() const { return _previousBalances; }
    // Appends whatever the index.
    void insertInPreviousBalancesAtIndex(const QVariant &balance, qsizetype index);
    // Appends: the number becomes the current previous balance.
    void setPreviousBalance(double balance);
    double previousBalance() const;

    // The to-dos in display order (ProjectToDoList tells the rules).
    const QList<ProjectToDoPtr> &toDos() const { return _toDoList.toDos(); }
    void insertInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index);
    bool removeInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index);
    bool replaceObjectInToDosAtIndexWithObject(qsizetype index, const ProjectToDoPtr &toDo);
    void addToDo(const ProjectToDoPtr &toDo);
    ProjectToDoPtr toDoForId(const QString &identifier) const;

    // Stored values

    QString projectName() const override { return _projectName; }
    void setProjectName(const QString &name);
    QString projectNumber() const { return _projectNumber; }
    void setProjectNumber(const QString &number);
    QString projectNotes() const { return _projectNotes; }
    void setProjectNotes(const QString &notes);
    QDateTime projectStartDate() const { return _projectStartDate; }
    // An invalid date leaves the old one.
    void setProjectStartDate(const QDateTime &date);
    QDateTime projectDueDate() const { return _projectDueDate; }
    void setProjectDueDate(const QDateTime &date);

    QString uniqueIdentifier() const override { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    QString clientIdentifier() const { return _clientIdentifier; }
    void setClientIdentifier(const QString &identifier) { _clientIdentifier = identifier; }
    QString groupRateIdentifier() const { return _groupRateIdentifier; }
    void setGroupRateIdentifier(const QString &identifier) { _groupRateIdentifier = identifier; }
    QString calendarIdentifier() const { return _calendarIdentifier; }
    void setCalendarIdentifier(const QString &identifier) { _calendarIdentifier = identifier; }
    QString calendarName() const { return _calendarName; }
    void setCalendarName(const QString &name) { _calendarName = name; }
    QDateTime lastModifiedDate() const { return _lastModifiedDate; }
    void setLastModifiedDate(const QDateTime &date) { _lastModifiedDate = date; }

    bool synced() const { return _synced; }
    void setSynced(bool synced) { _synced = synced; }
    bool syncWithiCal() const { return _syncWithiCal; }
    void setSyncWithiCal(bool sync) { _syncWithiCal = sync; }
    int syncDirection() const { return syncDirection_; }
    void setSyncDirection(int direction) { syncDirection_ = direction; }
    bool needsSaving() const { return _needsSaving; }
    void setNeedsSaving(bool needsSaving) { _needsSaving = needsSaving; }

    ProjectDelegate *delegate() const { return _delegate; }
    void setDelegate(ProjectDelegate *client) { _delegate = client; }
    // JobEventProjectHooks: the owning client's name (empty without one).
    QString clientName() const override;

    // Stamps lastModifiedDate with now.
    void objectChanged();

    // Figures (computed from the top level of the trees, cached)

    int hours() const;
    void setHours(int hours) { _hours = hours; }
    int minutes() const;
    // Carries whole hours out of the minutes.
    void setMinutes(int minutes);
    float quantity() const;
    void setQuantity(float quantity) { _quantity = quantity; }
    QString projectTime() const;
    void setProjectTime(const QString &time) { _projectTime = time; }
    double projectEarnings() const;
    double projectBalance() const;
    double projectEstimate() const;
    void setProjectEstimate(double estimate) { _projectEstimate = estimate; }
    double invoicedRetainerTotal() const;
    double unInvoicedRetainerTotal() const;
    double retainerBalance() const;
    double totalOfInvoicedJobEvents() const;
    double totalOfPaidJobEvents() const;
    double earningsFromTaxes1() const;
    double earningsFromTaxes2() const;

    // States: 0 open / 1 complete; invoiced and paid 0 none, 1 all, -1 some.

    int projectStatus() const { return _projectStatus; }
    // 0 reopens invoiced events, 1 marks open events invoiced.
    void setProjectStatus(int status);
    void updateProjectStatus();
    int projectInvoiced() const;
    void setProjectInvoiced(int invoiced);
    int projectPaidStatus() const;
    void setProjectPaidStatus(int paid);
    int projectCompleteStatus() const { return _projectCompleteStatus; }
    void setProjectCompleteStatus(int status) { _projectCompleteStatus = status; }

    // Rates and discount

    float projectRate() const { return _projectRate; }
    void setProjectRate(float rate) { _projectRate = rate; }
    // A project with a rate group never uses its fixed rate: reading this
    // clears the flag and the rate when a group is set.
    bool useFixedRate() const;
    void setUseFixedRate(bool use) { _useFixedRate = use; }
    ProjectRateGroupPtr groupRate() const;
    // Stores the group's identifier (none for null) and writes the project file.
    void setGroupRate(const ProjectRateGroupPtr &group);
    void removeGroupRate();
    std::optional<double> rateForConnectedUserInfo(const QVariantMap &info) const;
    // Both pass the value on to every top-level work event.
    float projectDiscountRate() const { return _projectDiscountRate; }
    void setProjectDiscountRate(float rate);
    int projectDiscounted() const { return _projectDiscounted; }
    void setProjectDiscounted(int discounted);

    // Timers

    bool timerRunning() const { return _timerRunning; }
    void setTimerRunning(bool running) override;
    bool checkTimerRunning() const override;
    // Starts the timer of the last top-level work event when it is timed.
    void startTimerUserUserId(const void *sender, const QString &user, const QString &userId);
    void stopAllTimers(const void *sender);

    // Check-out: passed on to every top-level event of the three trees.
    bool checkedout() const { return _checkedout; }
    void setCheckedout(bool checkedout);

    // JobEventDelegate: an event entered a tree of the project at any depth.
    void jobEventWasAdded(const JobEventPtr &event) override;

    // Sorting. Comparators answer -1, 0 or 1; "Ascending" compares the other
    // project's value with the receiver's (largest first), "Descending" the
    // receiver's with the other's. Derived values are computed for both sides.
    int projectNameAscending(const Project &other) const;
    int projectNameDescending(const Project &other) const;
    int projectNumberAscending(const Project &other) const;
    int projectNumberDescending(const Project &other) const;
    int projectNotesAscending(const Project &other) const;
    int projectNotesDescending(const Project &other) const;
    int projectStartDateAscending(const Project &other) const;
    int projectStartDateDescending(const Project &other) const;
    int projectDueDateAscending(const Project &other) const;
    int projectDueDateDescending(const Project &other) const;
    int projectStatusAscending(const Project &other) const;
    int projectStatusDescending(const Project &other) const;
    int projectCompleteStatusAscending(const Project &other) const;
    int projectCompleteStatusDescending(const Project &other) const;
    int projectPaidStatusAscending(const Project &other) const;
    int projectPaidStatusDescending(const Project &other) const;
    int projectInvoicedAscending(const Project &other) const;
    int projectInvoicedDescending(const Project &other) const;
    int projectEstimateAscending(const Project &other) const;
    int projectEstimateDescending(const Project &other) const;
    int projectBalanceAscending(const Project &other) const;
    int projectBalanceDescending(const Project &other) const;
    int projectEarningsAscending(const Project &other) const;
    int projectEarningsDescending(const Project &other) const;
    int projectTimeAscending(const Project &other) const;
    int projectTimeDescending(const Project &other) const;
    // The time value the time comparators compare: whole minutes plus quantity.
    qint64 projectTimeSortValue() const;

    // Sorts a list of projects in place by the comparator of that name
    // ("projectNameAscending:" or "projectNameAscending"); each project's
    // value is computed once, and equal values keep their order. False (the
    // list unchanged) for an unknown name.
    static bool sortProjectsWithKey(ProjectList &projects, const QString &comparatorName);
    static bool isProjectComparatorName(const QString &comparatorName);
    // The to-dos by a to-do comparator name; an empty or unknown name does nothing.
    void sortToDosWithKey(const QString &comparatorName);
    // The displayed tree by a job-event comparator name: the children of each
    // top-level event (one level), then the top level.
    void sortEstimateJobEventsOrJobEventsWithKey(const QString &comparatorName);

    // Export

    // The desktop-search dictionary of the project.
    QVariantMap metadataInfo() const;
    // Start and due date, name, number, time, earnings and notes, tab-separated.
    QString tabDelimitedString() const;

    // Reporting totals (ProjectReporting.cpp): what invoices, estimates and
    // reports are filled from. Nothing is cached: every call recomputes from
    // the job events, the user defaults "sumEachEventTax" and "compoundTaxes"
    // and the predicate. Money is summed in exact decimals; only the invoice
    // discount and the per-invoice first tax are rounded (2 places, halves
    // away from zero).

    // The extra filter the service sets around the building of one mirror;
    // empty otherwise. Not stored.
    const std::optional<JobEventDateRangePredicate> &invoiceJobEventsPredicate() const
    {
        return _invoiceJobEventsPredicate;
    }
    void setInvoiceJobEventsPredicate(const std::optional<JobEventDateRangePredicate> &predicate)
    {
        _invoiceJobEventsPredicate = predicate;
    }

    // The displayed tree (work or estimate) with each top-level group
    // replaced by its children; empty for the retainer tree.
    JobEventList jobEventsWithoutChildren() const;
    // The work tree so flattened, filtered, without non-billable events.
    JobEventList jobEventsForReport() const;
    // The displayed tree so flattened, without paid or non-billable events.
    JobEventList jobEventsForInvoice() const;
    JobEventList retainerEventsForInvoice() const;
    JobEventList jobEventsAndRetainerEventsForInvoice() const;
    QVariantList reportJobEventDictionaries() const;

    Decimal invoiceAmountWithoutTaxes() const;
    Decimal invoiceDeductionsTotal() const;
    Decimal invoiceAmountBeforeTaxesAndBeforeDeductions() const;
    Decimal invoiceDiscountAmount() const;
    Decimal invoiceAmountWithoutTaxesAfterDiscount() const;
    Decimal invoiceAmountAfterDeductions() const;
    Decimal invoiceTaxableAmount() const;
    Decimal invoiceTaxes1() const;
    Decimal invoiceTaxes2() const;
    Decimal invoiceTaxes1PlusTaxes2() const;
    Decimal invoiceSubTotalAndTaxes() const;
    Decimal invoiceSubTotalAndTaxesAmountAfterDiscount() const;
    Decimal invoiceTotalEarnings() const;
    Decimal invoiceTotalEarningsWithoutPayments() const;
    Decimal invoiceNonPaymentsTotal() const;
    Decimal invoicePaymentsTotal() const;
    Decimal invoiceFlatRateTotal() const;
    Decimal invoiceNonFlatRateTotal() const;
    Decimal invoiceExpensesTotal() const;
    Decimal invoiceNonBillablesTotal() const;
    Decimal invoiceMileage() const;
    double invoiceTotalQuantity() const;
    double invoiceTotalTimeInterval() const;
    QString invoiceTotalTime() const;
    QString invoiceNonBillablesTime() const;
    Decimal invoiceRetainerBalance() const;
    QStringList invoiceEmployees() const;

    Decimal reportAmountWithoutTaxes() const;
    Decimal reportDiscountAmount() const;
    Decimal reportAmountWithoutTaxesAfterDiscount() const;
    Decimal reportTaxableAmount() const;
    Decimal reportTaxes1() const;
    Decimal reportTaxes2() const;
    Decimal reportTaxes1PlusTaxes2() const;
    Decimal reportSubTotalAndTaxes() const;
    Decimal reportTotalEarnings() const;
    Decimal reportTotalEarningsWithoutPayments() const;
    Decimal reportNonPaymentsTotal() const;
    Decimal reportPaymentsTotal() const;
    Decimal reportFlatRateTotal() const;
    Decimal reportNonFlatRateTotal() const;
    Decimal reportExpensesTotal() const;
    Decimal reportNonBillablesTotal() const;
    double reportTotalQuantity() const;
    double reportTotalTimeInterval() const;
    QString reportTotalTime() const;
    QString reportNonBillablesTime() const;
    Decimal reportRetainerBalance() const;
    QStringList reportEmployees() const;
    // One row per person who ran a timer: "name", "totalTimeInterval",
    // "rates"; the formatted rows add "averageRate", "totalTimeAsString" and
    // "cost".
    QVariantList userLogReportDictionaries() const;
    QVariantList formattedUserLogReportDictionaries() const;

    QVariantMap currentInvoiceInfo() const;
    QVariantMap currentReportInfo() const;

protected:
    // The kinds of projects that keep out of the class-wide registries (the
    // checked-out copies) answer false.
    virtual bool entersClassRegistries() const { return true; }
    // Announces a change of the key and stamps the project, unless loading.
    void notifyChanged(const QString &key);
    // Makes an event part of one of the trees: delegate, project, registries.
    void adoptJobEvent(const JobEventPtr &event, bool setProject);
    // Undoes adoptJobEvent for an event that left the trees.
    void releaseJobEvent(const JobEventPtr &event);
    JobEventList &displayedTree();

    void loadStoredValues(const QVariantMap &dictionary);
    void loadStoredTrees(const QVariantMap &dictionary);
    void loadStoredStatus(const QVariantMap &dictionary);

    JobEventList _jobEvents;
    JobEventList _estimateJobEvents;
    JobEventList _retainerJobEvents;

private:
    bool removeFromTree(JobEventList &tree, const JobEventPtr &event);
    bool removeBelowTop(JobEventList &tree, const JobEventPtr &event);
    bool replaceInTree(JobEventList &tree, qsizetype index, const JobEventPtr &event, bool registers);
    // The event's children point at it again (one level down).
    void relinkChildren(const JobEventPtr &event);
    // Drops a removed event from the registries (only where the entry is that
    // very event) and from the project's table.
    void forgetJobEvent(const JobEventPtr &event);
    // The class-wide registry's entries for the roots and everything below
    // them, to put back after a tree operation that rewrites them.
    static QHash<QString, JobEventPtr> registryEntriesOf(const JobEventList &roots);
    static void restoreRegistryEntries(const QHash<QString, JobEventPtr> &entries);
    void unlinkAllEvents();
    // Paid-state counts of the top-level work events: billed (1 or -1), open
    // (0), paid (1), unpaid (0 or -1).
    struct PaidCounts {
        bool billed = false;
        bool open = false;
        bool paid = false;
        bool unpaid = false;
    };
    PaidCounts paidCounts() const;
    void setPaidOfWorkEvents(int from, int to);
    // The tree whose time and quantity the project sums.
    const JobEventList &summedTree() const;
    // Whole hours out of the cached minutes into the cached hours.
    void carryMinutes() const;

    QString _projectName;
    QString _projectNumber;
    QString _projectNotes;
    QDateTime _projectStartDate;
    QDateTime _projectDueDate;
    QString _calendarName;
    AssociatedFileList _associatedFiles;
    QVariantList _previousBalances;
    QHash<QString, JobEventPtr> _allEvents;
    // The to-do array and table.
    ProjectToDoList _toDoList;
    int _projectStatus = 0;
    QString _uniqueIdentifier;
    mutable QString _projectTime;
    QString _clientIdentifier;
    QString _groupRateIdentifier;
    QString _calendarIdentifier;
    QDateTime _lastModifiedDate;
    mutable int _projectPaidStatus = 0;
    int _projectCompleteStatus = 0;
    mutable int _projectInvoiced = 0;
    int _projectDiscounted = 0;
    float _projectDiscountRate = 0;
    mutable float _projectRate = 0;
    mutable double _projectEarnings = 0;
    mutable double _projectBalance = 0;
    mutable double _projectEstimate = 0;
    mutable int _hours = 0;
    mutable int _minutes = 0;
    mutable float _quantity = 0;
    int _projectDisplayCode = ProjectDisplaysWork;
    bool _timerRunning = false;
    bool _estimateSelected = false;
    bool _synced = false;
    bool _checkedout = false;
    mutable bool _useFixedRate = false;
    bool _syncWithiCal = false;
    ProjectDelegate *_delegate = nullptr;
    bool _needsSaving = false;
    int syncDirection_ = 0;
    bool _hasRetainerTree = true;
    bool _readingStoredForm = false; // inside loadWithDictionary
    // Reporting: the builders' extra filter, set only while one mirror is built.
    std::optional<JobEventDateRangePredicate> _invoiceJobEventsPredicate;
};

} // namespace tavrin
