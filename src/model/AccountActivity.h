#pragma once

#include "platform/Decimal.h"
#include "platform/Expected.h"
#include "platform/Object.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class AccountActivity;
class TVRPaymentAllocation;

using AccountActivityPtr = std::shared_ptr<AccountActivity>;
using AccountActivityList = std::vector<AccountActivityPtr>;
using PaymentAllocationPtr = std::shared_ptr<TVRPaymentAllocation>;
using PaymentAllocationList = std::vector<PaymentAllocationPtr>;

// The text styles of the two-line list texts. Windows map them to fonts and
// colours: MainTitle bold system font 11 pt black; SubTitle label font 11 pt
// grey; BlueSubTitle label font 11 pt, calibrated RGB (0.1, 0.3, 0.8);
// AlertSubTitle label font 11 pt, calibrated RGB (0.8, 0.2, 0.2). The template
// lists draw larger names: TemplateTitle label font 13 pt black,
// TemplateSubtitle label font 10 pt grey.
enum class ActivityTextStyle {
    MainTitle,
    SubTitle,
    BlueSubTitle,
    AlertSubTitle,
    TemplateTitle,
    TemplateSubtitle,
};

struct ActivityTextRun {
    QString text;
    ActivityTextStyle style = ActivityTextStyle::MainTitle;
    bool operator==(const ActivityTextRun &other) const = default;
};

// Styled text without a display: what the list cells draw.
using ActivityText = QList<ActivityTextRun>;
QString plainText(const ActivityText &text);

enum class ActivityTextColor { Black, Red };

// What every kind of a client's account activity answers - archived invoices,
// estimates, statements, reminders and payments - so that the client can hold
// them in one date-ordered list with a running balance without knowing their
// classes. Nil answers are empty optionals, null strings and invalid dates.
class AccountActivity : public Object {
public:
    ~AccountActivity() override;

    // Identity and owner
    virtual QString uniqueIdentifier() const = 0;
    virtual QString clientIdentifier() const = 0;
    virtual void setClientIdentifier(const QString &identifier) = 0;
    // The owning client's mirror, on the client side only.
    virtual ObjectPtr clientSpec() const = 0;
    virtual void setClientSpec(const ObjectPtr &clientSpec) = 0;
    // The owning model client in the data service (not owned). Only payments
    // keep it; the documents keep the client identifier alone.
    virtual void setClient(const std::shared_ptr<Object> &client);

    // Kind: "activityTypeInvoice", "activityTypeEstimate", "activityTypeStatement",
    // "activityTypeInvoiceReminder" or "activityTypePayment".
    virtual QString activityType() const = 0;
    virtual void setActivityType(const QString &ignored) = 0;
    virtual QString typeName() const = 0;
    virtual bool isStatement() const = 0;
    virtual bool isEstimate() const = 0;
    virtual bool isReminder() const = 0;

    // Status: 0 open, 1 paid, 2 canceled.
    virtual int status() const = 0;
    virtual void setStatus(int status) = 0;
    virtual QString statusName() const = 0;
    virtual bool canEdit() const = 0;
    virtual bool canEditStatus() const = 0;
    virtual bool isCancelled() const = 0;
    virtual bool overdue() const = 0;
    virtual int daysOverdue() const = 0;

    // Numbers and dates
    virtual std::optional<qint64> number() const = 0;
    virtual QString invoiceNumber() const = 0;
    // The sort key of the activity list.
    virtual QDateTime date() const = 0;
    virtual QDateTime dueDate() const = 0;
    virtual QString shortDateString() const = 0;
    virtual QString notes() const = 0;

    // Money. Money received is negative.
    virtual std::optional<Decimal> amount() const = 0;
    // What the running balance adds (nil counts as zero).
    virtual std::optional<Decimal> amountForBalance() const = 0;
    virtual std::optional<Decimal> balance() const = 0;
    virtual void setBalance(const Decimal &balance) = 0;
    virtual std::optional<Decimal> displayBalance() const = 0;
    virtual std::optional<double> taxes1() const = 0;
    virtual std::optional<double> taxes2() const = 0;
    virtual std::optional<Decimal> totalTaxes() const = 0;

    // Allocations of payments: on a document those made against it, on a
    // payment those it is split into.
    virtual const PaymentAllocationList &paymentAllocations() const = 0;
    virtual void setPaymentAllocations(const PaymentAllocationList &allocations) = 0;
    virtual void insertObjectInPaymentAllocationsAtIndex(
        const PaymentAllocationPtr &allocation, qsizetype index)
        = 0;
    // The sum of the allocations' amounts.
    virtual Decimal payments() const = 0;

    // Document data (empty for payments)
    virtual QByteArray invoiceData() const = 0;
    virtual void setInvoiceData(const QByteArray &data) = 0;
    virtual QByteArray cachedPDFData() const = 0;
    virtual void setCachedPDFData(const QByteArray &data) = 0;
    virtual QByteArray webArchiveData() const = 0;
    virtual QString XMLString() const = 0;
    virtual QString previewTabViewIdentifier() const = 0;
    virtual void setPreviewTabViewIdentifier(const QString &ignored) = 0;

    // List display
    virtual QString imageName() const = 0;
    virtual int imageSize() const = 0; // points, square
    virtual ActivityTextColor textColor() const = 0;
    virtual QString headerText() const = 0;
    virtual ActivityText attributedInfo() const = 0;
    virtual ActivityText attributedBalance() const = 0;
    virtual void refreshAttributedInfo() = 0;
    virtual void refreshAttributedBalance() = 0;
    virtual QString deleteMessageTitle() const = 0;
    virtual QString deleteMessage() const = 0;

    // Dictionaries
    virtual QVariantMap statementInfo() const = 0;
    virtual QVariantMap recordInfo() const = 0;
    // One entry of the client's open-documents summary; payments answer an
    // empty dictionary.
    virtual QVariantMap openStatusInfo() const = 0;
    // The stored form (property-list values; Decimals are written as reals).
    virtual QVariantMap dictionary() const = 0;
    // The copy sent over the wire.
    virtual AccountActivityPtr networkVersion() const = 0;
};

// How the model reaches the stored activities without knowing their classes:
// the documents library installs the real store; the model's client asks it
// to find, register and make activities and to read and write payments files.
class AccountActivityStore {
public:
    virtual ~AccountActivityStore();

    // A registered document, else the one read from its folder (not
    // registered); null when there is none.
    virtual AccountActivityPtr archivedInvoiceForId(const QString &identifier) = 0;
    virtual void addArchivedInvoice(const AccountActivityPtr &record) = 0;
    // Moves the record's folder to "Deleted" and unregisters it.
    virtual void removeArchivedInvoice(const AccountActivityPtr &record) = 0;

    // A document made from the dictionary form older clients files hold in
    // place of ids (null when it makes none), marked as estimate when asked.
    // It is neither registered nor written.
    virtual AccountActivityPtr documentWithDictionary(const QVariantMap &dictionary, bool estimate) = 0;
    // Writes the document's own files.
    virtual Expected<void> writeDocument(const AccountActivityPtr &document) = 0;

    // A payment made from its stored or received dictionary (its allocations
    // attached to their documents).
    virtual AccountActivityPtr paymentWithDictionary(const QVariantMap &dictionary) = 0;
    // The payments of "Payments/<paymentsIdentifier>.tvrpayments": an empty
    // list when there is no such file, an error naming the file when it cannot
    // be read. A file that could not be read is never written over: the next
    // writePayments first keeps it as "<name>.corrupt-<UTC time>".
    virtual Expected<AccountActivityList> loadPayments(const QString &paymentsIdentifier) = 0;
    virtual Expected<void> writePayments(
        const QString &paymentsIdentifier, const AccountActivityList &payments)
        = 0;

    // Null until one is installed.
    static AccountActivityStore *current();
    static void install(std::shared_ptr<AccountActivityStore> store);
};

} // namespace tavrin
