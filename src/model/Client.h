#pragma once

#include "model/AccountActivity.h"
#include "model/ClientListEntry.h"
#include "model/Project.h"
#include "model/ProjectDelegate.h"
#include "model/ProjectRateGroup.h"
#include "platform/Decimal.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavrin {

class ABPerson;
class ClientGroup;
class JobEventGroup;

// One customer of the data owner: its projects by id (project files are read
// on first use), the ids of its archived documents with the loaded ones, its
// payments (one file per client), cached balance and overdue figures, its
// status code, its rate group and copies of the contact data whose home is
// the address book. The client's id is, as a rule, the unique id of its
// address-book person. The class-wide client table (ModelContext) maps ids to
// live entries; the data service finds clients there.
//
// Windows never see a Client but its mirror, which the mirror module makes
// from the getters below (firstName ... invoiceValues).
class Client : public ClientListEntry, public ProjectDelegate {
public:
    Client();
    ~Client() override;
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    QString className() const override;

    // Construction. Clients are owned through shared pointers (payments keep
    // a link to their client), so they are made by these.
    static ClientPtr create();
    // A client filled from its element of the clients file, entered in the
    // client table (a duplicate id is replaced by a fresh one first).
    static ClientPtr loadWithDictionary(const QVariantMap &dictionary);
    // A client that copies the person's data.
    static ClientPtr initWithAddressBookRecord(const ABPerson &person);
    // A new person from the dictionary ("firstName", "lastName", "company",
    // "address", "city", "state", "zip", "country", "email", "phone") is added
    // to the address book and its clients group, and the client copies it.
    static ClientPtr initAndCreateAddressBookPersonWithInfo(const QVariantMap &info);
    // The same with a placeholder person ("Tavrin" "Customer", "A Company").
    static ClientPtr initAndCreateAddressBookPerson();

    // The class-wide client table

    static ClientListEntryPtr clientForId(const QString &identifier);
    // The client (not a group) with that id; null otherwise.
    static ClientPtr realClientForId(const QString &identifier);
    // Enters the entry under its id; a null entry is refused and logged.
    static void addClient(const ClientListEntryPtr &client);
    static void removeClient(const ClientListEntryPtr &client);
    static void removeAllClients();
    static const QHash<QString, ClientListEntryPtr> &clientsDict();
    // "com.qrnsoftware.Tavrin.client-<UUID>".
    static QString uniqueClientId();

    // Stored form

    QVariantMap dictionary() override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // Identity and names

    QString uniqueIdentifier() const override { return _uniqueIdentifier; }
    // Also becomes the client id of every loaded project.
    void setUniqueIdentifier(const QString &identifier) override;
    // The display name, in the form the user default "clientsSortedByName" picks.
    QString clientName() const override;
    QString displayClientName() const override { return clientName(); }
    // The name set by decoding or by the all-clients entry.
    QString storedClientName() const { return _clientName; }
    void setClientName(const QString &name) { _clientName = name; }
    QString firstName() const override { return _firstName; }
    void setFirstName(const QString &name);
    QString lastName() const override { return _lastName; }
    void setLastName(const QString &name);
    QString clientCompany() const override { return _clientCompany; }
    void setClientCompany(const QString &company) { _clientCompany = company; }
    // "<last>, <first>".
    QString formattedClientName() const;

    QString street() const { return _street; }
    void setStreet(const QString &value) { _street = value; }
    QString city() const { return _city; }
    void setCity(const QString &value) { _city = value; }
    QString state() const { return _state; }
    void setState(const QString &value) { _state = value; }
    QString country() const { return _country; }
    void setCountry(const QString &value) { _country = value; }
    QString zipCode() const { return _zipCode; }
    void setZipCode(const QString &value) { _zipCode = value; }
    QString phone() const { return _phone; }
    void setPhone(const QString &value) { _phone = value; }
    QString email() const { return _email; }
    void setEmail(const QString &value) { _email = value; }
    QString VATNumber() const { return _VATNumber; }
    void setVATNumber(const QString &value) { _VATNumber = value; }
    // The person's picture as image file data.
    QByteArray image() const { return _image; }
    void setImage(const QByteArray &data) { _image = data; }
    // The primary address as the address book formats it.
    QString addressFull() const { return _addressFull; }
    void setAddressFull(const QString &address) { _addressFull = address; }
    // {"email", "phone"} and {"city", "street", "country", "state", "zipCode"}.
    QVariantMap communicationProperties() const;
    QVariantMap addressProperties() const;

    bool isClientGroup() const override { return false; }
    bool isAllClient() const override { return false; }
    bool expandable() const override { return false; }
    ClientGroup *parent() const override { return _parent; }
    void setParent(ClientGroup *group) { _parent = group; }
    // The list this client belongs to: its own delegate, else its group's.
    ClientList *owningList() const;

    // Address book

    // Copies the person's names, primary address, phone, e-mail, VAT number
    // and picture, takes its unique id as the client's id and writes that id
    // into the person's client-id property. The address book is not saved.
    void setAddressBookPropertiesFromRecord(ABPerson &person);
    bool linkedToAB() const { return _linkedToAB; }
    void setLinkedToAB(bool linked) { _linkedToAB = linked; }
    // {"vCardRepresentation": the person's vCard, "uniqueIdentifier": the id};
    // the vCard is absent when the address book has no person for the id.
    QVariantMap backupInfo() const;

    // Availability, status, check-out

    bool clientAvailable() const override { return _clientAvailable; }
    // Stores the flag, has the owning list write the clients file and asks the
    // data service to refresh the connected users' client lists.
    void setClientAvailable(bool available) override;
    int clientStatus() const override { return _clientStatus; }
    // Announces "clientStatus" only when the value changes.
    void setClientStatus(int status) override;
    int shouldCheckout() const { return _shouldCheckout; }
    void setShouldCheckout(int value) { _shouldCheckout = value; }
    void setCheckedout(bool checkedout);

    // Projects

    ProjectList projects() override { return _projects; }
    const ProjectList &loadedProjectList() const { return _projects; }
    QStringList projectIds() override { return _projectIds; }
    const QStringList &storedProjectIds() const { return _projectIds; }
    // Registers the project globally and in the client's table, makes the
    // client its delegate and owner, inserts it and announces the addition.
    // An index past the end appends, and says so on the console.
    virtual void insertInProjectsAtIndex(const ProjectPtr &project, qsizetype index);
    // Takes the project out of both tables, its id out of the ids and the
    // project itself (by identity) out of the loaded list.
    void removeInProjectsAtIndex(const ProjectPtr &project, qsizetype index);
    void replaceObjectInProjectsAtIndexWithObject(qsizetype index, const ProjectPtr &project);
    // An index past the end appends.
    void insertInProjectIdsAtIndex(const QString &identifier, qsizetype index);
    void setProjectIds(const QStringList &identifiers) { _projectIds = identifiers; }
    void setProjects(const ProjectList &projects);
    const QStringList &deletedProjectsIds() const { return _deletedProjectsIds; }
    void insertInDeletedProjectsIdsAtIndex(const QString &identifier, qsizetype index);
    void removeInDeletedProjectsIdsAtIndex(qsizetype index);
    int numberOfProjects() const { return int(_projects.size()); }
    // The client's own table.
    ProjectPtr projectForId(const QString &identifier) const;
    void addProject(const ProjectPtr &project);
    void removeProject(const ProjectPtr &project);

    bool loadProjects() override;
    ProjectList loadedProjects();
    ProjectList allProjects() override;
    ProjectList projectsForProjectSpecs() override;
    // Every loaded project, each to its own file (a failure is shown and the
    // others are still written).
    void writeProjectsToDisk();
    // Each project goes to the deleted-projects folder; its live file is
    // removed only once the copy is written.
    void deleteProjects();
    void changeProjectsClientIdentifiersTo(const QString &identifier);
    // The client-identifier comparators are ignored (all projects share it).
    void sortProjectsWithKey(const QString &comparatorName);

    // Project numbers: per client when the user default
    // "projectNumbersIncrementSelection" is 1, else the list's counter.
    QString lastProjectNumber() const { return _lastProjectNumber; }
    void setLastProjectNumber(const QString &number) { _lastProjectNumber = number; }
    QString nextProjectNumber() override;
    void incrementLastProjectNumber(const QString &number) override;

    // Archived documents. Each list is rebuilt from the document ids when it
    // is empty; ids without a document are skipped and kept.

    AccountActivityList invoices() override;
    AccountActivityList estimates() override;
    AccountActivityList statements() override;
    AccountActivityList invoiceReminders() override;
    void insertInInvoicesAtIndex(const AccountActivityPtr &invoice, qsizetype index);
    void insertInEstimatesAtIndex(const AccountActivityPtr &estimate, qsizetype index);
    void insertInStatementsAtIndex(const AccountActivityPtr &statement, qsizetype index);
    void insertInInvoiceRemindersAtIndex(const AccountActivityPtr &reminder, qsizetype index);
    // By identity; the index is not used.
    void removeInInvoicesAtIndex(const AccountActivityPtr &invoice, qsizetype index);
    void removeInEstimatesAtIndex(const AccountActivityPtr &estimate, qsizetype index);
    void removeInStatementsAtIndex(const AccountActivityPtr &statement, qsizetype index);
    void removeInInvoiceRemindersAtIndex(const AccountActivityPtr &reminder, qsizetype index);
    // False for an index outside the list.
    bool replaceObjectInInvoicesAtIndexWithObject(qsizetype index, const AccountActivityPtr &invoice);
    bool replaceObjectInEstimatesAtIndexWithObject(qsizetype index, const AccountActivityPtr &estimate);
    bool replaceObjectInStatementsAtIndexWithObject(qsizetype index, const AccountActivityPtr &statement);
    bool replaceObjectInInvoiceRemindersAtIndexWithObject(
        qsizetype index, const AccountActivityPtr &reminder);
    const QStringList &invoiceIds() const { return _invoiceIds; }
    // An index past the end appends.
    void insertInInvoiceIdsAtIndex(const QString &identifier, qsizetype index);
    AccountActivityPtr invoiceForId(const QString &identifier) const;
    // Takes over the other client's invoices, project ids and document ids.
    void mergeWithClient(Client &other);

    // Payments: read from "Payments/<paymentsIdentifier>.tvrpayments" on first use.

    AccountActivityList payments() override;
    void insertObjectInPaymentsAtIndex(const AccountActivityPtr &payment, qsizetype index);
    bool replaceObjectInPaymentsAtIndexWithObject(qsizetype index, const AccountActivityPtr &payment);
    bool removeObjectFromPaymentsAtIndex(qsizetype index);
    void loadPaymentsFromDisk();
    void writePaymentsToDisk() override;
    Expected<void> writePaymentsFile();
    QString paymentsIdentifier() const { return _paymentsIdentifier; }
    void setPaymentsIdentifier(const QString &identifier) { _paymentsIdentifier = identifier; }

    // Money and status

    // Documents and payments by date, each given the running balance (sums
    // rounded to two places, halves away from zero).
    AccountActivityList accountActivities() override;
    void updateClientStatus() override;
    void updateOverdueBalance();
    void updateNumberOfOverdueInvoices();
    void updateNumberOfOverdueStatements();
    void updateOpenInvoicesInfo();
    void updateStatusBasedOnOpenInvoicesInfo();
    bool hasUnpaidBalance();
    void updateInvoiceValues();
    AccountActivityList overdueInvoices() override;

    std::optional<Decimal> balance() const { return _balance; }
    void setBalance(const std::optional<Decimal> &balance) { _balance = balance; }
    std::optional<Decimal> overdueBalance() override { return _overdueBalance; }
    void setOverdueBalance(const std::optional<Decimal> &balance) { _overdueBalance = balance; }
    std::optional<qint64> numberOverdueInvoices() const { return _numberOverdueInvoices; }
    void setNumberOverdueInvoices(const std::optional<qint64> &count) { _numberOverdueInvoices = count; }
    std::optional<qint64> numberOverdueStatements() const { return _numberOverdueStatements; }
    void setNumberOverdueStatements(const std::optional<qint64> &count) { _numberOverdueStatements = count; }
    const QVariantList &openInvoicesInfo() const { return _openInvoicesInfo; }
    void setOpenInvoicesInfo(const QVariantList &info) { _openInvoicesInfo = info; }
    const QVariantMap &invoiceValues() const { return _invoiceValues; }
    std::optional<Decimal> displayBalance() override;
    std::optional<qint64> displayNumberOverdueInvoices() override;

    // Timers

    bool timerRunning() const { return _timerRunning; }
    void setTimerRunning(bool running) override { _timerRunning = running; }
    bool checkTimerRunning() const override;
    void stopAllTimers(const void *sender);
    // Starts the timer of the last loaded project.
    void startTimerUserUserId(const void *sender, const QString &user, const QString &userId);
    // The last top-level event of the last project, or that event's last child.
    std::shared_ptr<JobEventGroup> lastJobEvent();

    // Rate group

    QString groupRateIdentifier() const { return _groupRateIdentifier; }
    ProjectRateGroupPtr groupRate() const;
    // Stores the group's id (none for null), announces "groupRate" and has
    // the owning list write the clients file.
    void setGroupRate(const ProjectRateGroupPtr &group);
    void removeGroupRate() { setGroupRate(nullptr); }
    std::optional<double> rateForConnectedUserInfo(const QVariantMap &info) const override;

protected:
    // Registers a project in the global table; a check-out copy keeps out of it.
    virtual void registerProject(const ProjectPtr &project);
    virtual void unregisterProject(const ProjectPtr &project);
    // A fresh client's lists and defaults, with fresh ids.
    void fillFromStoredDictionary(const QVariantMap &dictionary);
    // The loaded list of a kind, rebuilt from the document ids when empty.
    AccountActivityList &documentsOfKind(int kind);

    ProjectList _projects;
    QStringList _projectIds;
    AccountActivityList _invoices;
    AccountActivityList _estimates;
    QString _uniqueIdentifier;
    QString _lastName;
    QString _firstName;
    QString _street;
    QString _city;
    QString _country;
    QString _state;
    QString _phone;
    QString _email;
    QString _zipCode;
    QString _VATNumber;
    QString _clientName;
    QString _clientCompany;
    QString _lastProjectNumber;
    QString _groupRateIdentifier;
    QByteArray _image;
    QString _addressFull;
    QStringList _deletedProjectsIds;
    QStringList _invoiceIds;
    QHash<QString, ProjectPtr> _clientsProjects;
    std::optional<AccountActivityList> _payments;
    // Which document lists reflect the ids (a list may rightly be empty).
    bool _documentsLoaded[4] = { false, false, false, false };
    // Document dictionaries of an older file that no reader took over yet;
    // written back unchanged so nothing is lost.
    QVariantList _olderInvoices;
    QVariantList _olderEstimates;
    AccountActivityList _invoiceReminders;
    AccountActivityList _statements;
    QString _paymentsIdentifier;
    bool _clientAvailable = true;
    bool _timerRunning = false;
    bool _linkedToAB = true;
    int _shouldCheckout = 0;
    int _clientStatus = 1;
    std::optional<Decimal> _balance;
    std::optional<Decimal> _overdueBalance;
    std::optional<qint64> _numberOverdueInvoices;
    std::optional<qint64> _numberOverdueStatements;
    QVariantMap _invoiceValues;
    QVariantList _openInvoicesInfo;
    ClientGroup *_parent = nullptr;

private:
    void registerDocument(const AccountActivityPtr &document);
    void insertDocument(AccountActivityList &list, const AccountActivityPtr &document, qsizetype index);
    bool replaceDocument(AccountActivityList &list, qsizetype index, const AccountActivityPtr &document);
    void announce(const QString &key);
};

} // namespace tavrin
