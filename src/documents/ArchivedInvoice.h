#pragma once

#include "documents/PrintInfo.h"
#include "model/AccountActivity.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class ArchivedInvoice;
using ArchivedInvoicePtr = std::shared_ptr<ArchivedInvoice>;
using ActivityPredicate = std::function<bool(const AccountActivity &)>;

// A committed invoice or estimate: the rendered document as bytes (rich text,
// web archive, PDF, XML) with the bookkeeping the billing list works on. The
// base of archived statements and invoice reminders. In the data service it is
// the stored record (a folder per record in "Invoices"); on the client side a
// light copy of it (networkVersion) is shown and edited.
class ArchivedInvoice : public AccountActivity {
public:
    ArchivedInvoice();
    ~ArchivedInvoice() override;
    ArchivedInvoice(const ArchivedInvoice &) = delete;
    ArchivedInvoice &operator=(const ArchivedInvoice &) = delete;

    static ArchivedInvoicePtr initWithData(const QByteArray &invoiceData);

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    // Stored fields

    QByteArray invoiceData() const override { return _invoiceData; }
    void setInvoiceData(const QByteArray &data) override { _invoiceData = data; }
    QByteArray persistentPDFData() const { return _persistentPDFData; }
    void setPersistentPDFData(const QByteArray &data) { _persistentPDFData = data; }
    QByteArray webArchiveData() const override { return _webArchiveData; }
    void setWebArchiveData(const QByteArray &data) { _webArchiveData = data; }
    QByteArray printInfoData() const { return _printInfoData; }
    void setPrintInfoData(const QByteArray &data) { _printInfoData = data; }
    // The stored page setup, else the shared one.
    PrintInfo printInfo() const;
    void setPrintInfo(const std::optional<PrintInfo> &printInfo);

    QDateTime date() const override { return _date; }
    void setDate(const QDateTime &date) { _date = date; }
    // What the record answers as its due date (nil for reminders).
    QDateTime dueDate() const override;
    QDateTime storedDueDate() const { return _dueDate; }
    void setDueDate(const QDateTime &date) { _dueDate = date; }

    QString uniqueIdentifier() const override { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    QString clientIdentifier() const override { return _clientIdentifier; }
    void setClientIdentifier(const QString &identifier) override { _clientIdentifier = identifier; }
    ObjectPtr clientSpec() const override { return _clientSpec; }
    void setClientSpec(const ObjectPtr &clientSpec) override { _clientSpec = clientSpec; }

    QString invoiceNumber() const override;
    QString storedInvoiceNumber() const { return _invoiceNumber; }
    void setInvoiceNumber(const QString &number) { _invoiceNumber = number; }
    // A number is stored as its integer value in decimal digits, text as given.
    bool setInvoiceNumberValue(const QVariant &number);
    QString projectNumber() const { return _projectNumber; }
    void setProjectNumber(const QString &number) { _projectNumber = number; }
    QString notes() const override { return _notes; }
    void setNotes(const QString &notes) { _notes = notes; }
    QString XMLString() const override { return _XMLString; }
    void setXMLString(const QString &xml) { _XMLString = xml; }

    std::optional<double> taxes1() const override { return _taxes1; }
    void setTaxes1(const std::optional<double> &taxes) { _taxes1 = taxes; }
    std::optional<double> taxes2() const override { return _taxes2; }
    void setTaxes2(const std::optional<double> &taxes) { _taxes2 = taxes; }
    std::optional<QVariantMap> printAttributes() const { return _printAttributes; }
    void setPrintAttributes(const std::optional<QVariantMap> &attributes) { _printAttributes = attributes; }
    QStringList jobEventIDs() const { return _jobEventIDs; }
    void setJobEventIDs(const QStringList &ids) { _jobEventIDs = ids; }
    QStringList projectIDs() const { return _projectIDs; }
    void setProjectIDs(const QStringList &ids) { _projectIDs = ids; }
    std::optional<QStringList> reminderIDs() const { return _reminderIDs; }
    void setReminderIDs(const std::optional<QStringList> &ids) { _reminderIDs = ids; }

    double invoiceAmount() const { return _invoiceAmount; }
    // Infinities and NaN are stored as 0.0: they cannot be money.
    void setInvoiceAmount(double amount);
    // The legacy paid flag; changed only through the key "paid".
    bool paid() const { return _paid; }
    void setPaid(bool paid) { _paid = paid; }
    bool isEstimate() const override;
    void setIsEstimate(bool estimate) { _isEstimate = estimate; }
    int status() const override { return _status; }
    void setStatus(int status) override { _status = status; }

    QByteArray cachedPDFData() const override { return _cachedPDFData; }
    void setCachedPDFData(const QByteArray &data) override { _cachedPDFData = data; }
    QString tempPDFFilePath() const { return _tempPDFFilePath; }
    void setTempPDFFilePath(const QString &path) { _tempPDFFilePath = path; }

    // Accepted and ignored, so that a dictionary holding these keys can be
    // applied by key.
    void setActivityType(const QString &ignored) override { }
    void setIsReminder(bool ignored) { }
    void setIsStatement(bool ignored) { }
    void setCanEditStatus(bool ignored) { }
    void setCanEditTaxes(bool ignored) { }
    void setPreviewTabViewIdentifier(const QString &ignored) override { }

    // Derived values

    QString activityType() const override;
    QString typeName() const override;
    std::optional<Decimal> amount() const override;
    std::optional<Decimal> balance() const override;
    void setBalance(const Decimal &balance) override;
    // Any number, made decimal; refuses what is no number.
    bool setBalanceValue(const QVariant &balance);
    std::optional<Decimal> displayBalance() const override;
    std::optional<Decimal> amountForBalance() const override;
    Decimal payments() const override;
    Decimal unpaidBalance() const;
    std::optional<Decimal> totalTaxes() const override;
    bool isCancelled() const override;
    bool canEditStatus() const override;
    bool canEdit() const override;
    virtual bool canEditTaxes() const;
    bool isReminder() const override;
    bool isStatement() const override;
    bool overdue() const override;
    int daysOverdue() const override;
    QString statusName() const override;
    std::optional<qint64> number() const override;
    void setNumber(qint64 number);
    virtual QString displayNumber() const;
    QDateTime displayDate() const;
    QString shortDateString() const override;
    virtual QString allocateDisplayInfo() const;
    QString headerText() const override;
    ActivityTextColor textColor() const override;
    QString imageName() const override;
    int imageSize() const override;
    QString previewTabViewIdentifier() const override;
    bool isWebarchive() const;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;

    QString IIFTrnsType() const;
    QString IIFPaid() const;
    QString IIFAmount() const;
    QString IIFClientName() const;
    QString IIFDueDate() const;
    QString IIFAccount() const;
    QString IIFDate() const;

    QVariantMap statementInfo() const override;
    QVariantMap recordInfo() const override;
    QVariantMap openStatusInfo() const override;

    // Allocations and status

    const PaymentAllocationList &paymentAllocations() const override { return _paymentAllocations; }
    void setPaymentAllocations(const PaymentAllocationList &allocations) override;
    // Inserts (an index past the end appends), then updates the status.
    void insertObjectInPaymentAllocationsAtIndex(
        const PaymentAllocationPtr &allocation, qsizetype index) override;
    // Takes out the allocation with that identifier; false when there is none.
    bool removePaymentAllocationWithIdentifier(const QString &identifier);
    // Paid when the allocations settle the amount (or exceed it), open when
    // they do not, unchanged without allocations.
    void updateStatus();

    // Billed job events: 0 open, 1 paid, -1 invoiced; the paid form takes
    // YES as 1 and NO as -1.
    void setInvoicedJobEventsStatus(int status);
    void setInvoicedJobEventsPaidStatus(bool paid);

    // List texts

    ActivityText attributedInfo() const override { return _attributedInfo; }
    ActivityText attributedBalance() const override { return _attributedBalance; }
    void refreshAttributedInfo() override;
    void refreshAttributedBalance() override;
    void refreshAttributedInfoForEstimate();

    // Stored forms

    QVariantMap dictionary() const override;
    // Starts from a new record and takes the stored values; answers itself.
    virtual ArchivedInvoice &loadWithDictionary(const QVariantMap &dictionary);
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    AccountActivityPtr networkVersion() const override;
    // The light copy for the wire: the stored values without the rich text and
    // the web archive. An invoice or estimate keeps one copy and refreshes it
    // at every call.
    virtual ArchivedInvoicePtr archivedNetworkVersion() const;

    // Folders

    // The data folder's "Invoices", and its "Deleted".
    static QString savePath();
    static QString deletedPath();
    // Null when the identifier is not one a record folder may be named by.
    static QString folderPathForIdentifier(const QString &identifier, const QString &parent);
    Expected<void> writeToDisk() const;
    Expected<void> writeToDiskAtPath(const QString &path) const;
    Expected<void> writeToDeleteDirectory() const;

    // The class-wide registry and loading

    static void addArchivedInvoice(const ArchivedInvoicePtr &record);
    static void removeArchivedInvoice(const ArchivedInvoicePtr &record);
    static ArchivedInvoicePtr archivedInvoiceForId(const QString &identifier);
    static ArchivedInvoicePtr loadArchivedInvoiceWithId(const QString &identifier);
    static void removeAllInvoices();
    // A record of the kind the stored activity type names, loaded from it.
    static ArchivedInvoicePtr recordWithDictionary(const QVariantMap &dictionary);

    // Predicates over activities

    static ActivityPredicate invoicePredicate();
    static ActivityPredicate paidInvoicePredicate();
    static ActivityPredicate unpaidInvoicePredicate();
    static ActivityPredicate estimatePredicate();
    static ActivityPredicate reminderPredicate();
    static ActivityPredicate statementPredicate();
    static ActivityPredicate overduePredicate();
    static ActivityPredicate overdueAndUnpaidPredicate();
    static ActivityPredicate overdueAndUnpaidStatementsPredicate();
    static ActivityPredicate statementCompatiblePredicate();

protected:
    // A new, empty record of the receiver's class.
    virtual ArchivedInvoicePtr makeEmpty() const;
    // Puts every field back to what a new record holds.
    virtual void resetToNew();
    // Loads `copy` with the receiver's stored values, without the heavy
    // document data.
    void fillLightCopy(ArchivedInvoice &copy, bool keepPersistentPDF) const;

    // List-text steps shared with the kinds.
    void setAttributedInfo(const ActivityText &text) { _attributedInfo = text; }
    void setAttributedBalanceText(const ActivityText &text) { _attributedBalance = text; }
    // The subtitle of an open, dated document: due today, overdue or due on.
    ActivityTextRun openDocumentSubtitle() const;
    QString numberText() const;

private:
    void markBilledJobEvents(int paid);
    void loadAllocationsFromArchive(const QByteArray &data);
    QByteArray archivedAllocations() const;

    QByteArray _invoiceData;
    QByteArray _persistentPDFData;
    QByteArray _webArchiveData;
    QByteArray _printInfoData;
    QDateTime _date;
    QDateTime _dueDate;
    QString _uniqueIdentifier;
    QString _clientIdentifier;
    QString _invoiceNumber;
    QString _projectNumber;
    QString _notes;
    QString _XMLString;
    Decimal _balance;
    std::optional<double> _taxes1;
    std::optional<double> _taxes2;
    std::optional<QVariantMap> _printAttributes;
    QStringList _jobEventIDs;
    QStringList _projectIDs;
    PaymentAllocationList _paymentAllocations;
    std::optional<QStringList> _reminderIDs;
    double _invoiceAmount = 0.0;
    bool _paid = false;
    bool _isEstimate = false;
    bool _overdue = false;
    ObjectPtr _clientSpec;
    int _status = 0;
    QByteArray _cachedPDFData;
    mutable ArchivedInvoicePtr _networkVersion;
    ActivityText _attributedInfo;
    ActivityText _attributedBalance;
    QString _tempPDFFilePath;
};

} // namespace tavrin
