#pragma once

#include "documents/ArchivedInvoice.h"
#include "model/AccountActivity.h"
#include "platform/Expected.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class TVRPayment;
using TVRPaymentPtr = std::shared_ptr<TVRPayment>;

// Money received from a client, stored negative, and how it is split over the
// client's documents (its allocations). A client's payments are kept in one
// file, "Payments/<paymentsIdentifier>.tvrpayments".
class TVRPayment : public AccountActivity {
public:
    TVRPayment();
    ~TVRPayment() override;
    TVRPayment(const TVRPayment &) = delete;
    TVRPayment &operator=(const TVRPayment &) = delete;

    // A payment from a stored or received dictionary: plain keys by key
    // (unknown ones ignored), then each allocation made, inserted in order and
    // attached to its document, which updates that document's status.
    static TVRPaymentPtr initWithDictionary(const QVariantMap &dictionary);

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    // Stored fields

    QString notes() const override { return _notes; }
    void setNotes(const QString &notes) { _notes = notes; }
    QString uniqueIdentifier() const override { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    QString clientIdentifier() const override { return _clientIdentifier; }
    void setClientIdentifier(const QString &identifier) override { _clientIdentifier = identifier; }
    std::optional<Decimal> amount() const override { return _amount; }
    void setAmount(const std::optional<Decimal> &amount) { _amount = amount; }
    bool setAmountValue(const QVariant &amount);
    std::optional<Decimal> remainingAmount() const { return _remainingAmount; }
    void setRemainingAmount(const std::optional<Decimal> &amount) { _remainingAmount = amount; }
    bool setRemainingAmountValue(const QVariant &amount);
    std::optional<Decimal> balance() const override { return _balance; }
    void setBalance(const Decimal &balance) override;
    bool setBalanceValue(const QVariant &balance);
    QDateTime dateReceived() const { return _dateReceived; }
    void setDateReceived(const QDateTime &date) { _dateReceived = date; }

    std::shared_ptr<Object> client() const { return _client.lock(); }
    void setClient(const std::shared_ptr<Object> &client) override { _client = client; }
    // The service-side client's name; empty without a client.
    QString clientName() const;
    ObjectPtr clientSpec() const override { return _clientSpec; }
    void setClientSpec(const ObjectPtr &clientSpec) override { _clientSpec = clientSpec; }

    // Allocations

    const PaymentAllocationList &paymentAllocations() const override { return _paymentAllocations; }
    // Takes the allocations and makes the receiver their payment.
    void setPaymentAllocations(const PaymentAllocationList &allocations) override;
    // Makes the receiver the allocation's payment, then inserts it (an index
    // past the end appends).
    void insertObjectInPaymentAllocationsAtIndex(
        const PaymentAllocationPtr &allocation, qsizetype index) override;
    bool removePaymentAllocationWithIdentifier(const QString &identifier);
    Decimal payments() const override;

    // Account-activity answers

    QString activityType() const override;
    void setActivityType(const QString &ignored) override { }
    QString typeName() const override;
    bool isStatement() const override;
    bool isEstimate() const override;
    bool isReminder() const override;
    int status() const override;
    void setStatus(int ignored) override { }
    QString statusName() const override;
    bool canEdit() const override;
    bool canEditStatus() const override;
    bool isCancelled() const override;
    // The allocations do not add up to the payment.
    bool overdue() const override;
    int daysOverdue() const override;
    std::optional<qint64> number() const override;
    QString invoiceNumber() const override;
    QDateTime date() const override;
    QDateTime dueDate() const override;
    QString shortDateString() const override;
    std::optional<Decimal> amountForBalance() const override;
    std::optional<Decimal> displayBalance() const override;
    std::optional<double> taxes1() const override;
    std::optional<double> taxes2() const override;
    std::optional<Decimal> totalTaxes() const override;
    QByteArray invoiceData() const override;
    void setInvoiceData(const QByteArray &ignored) override { }
    QByteArray cachedPDFData() const override;
    void setCachedPDFData(const QByteArray &ignored) override { }
    QByteArray webArchiveData() const override;
    QString XMLString() const override;
    QString previewTabViewIdentifier() const override;
    void setPreviewTabViewIdentifier(const QString &ignored) override { }
    void checkOverdueForBalance(const QVariant &ignored) { }
    QString imageName() const override;
    int imageSize() const override;
    ActivityTextColor textColor() const override;
    QString headerText() const override;
    QString deleteMessageTitle() const override;
    QString deleteMessage() const override;

    ActivityText attributedInfo() const override { return _attributedInfo; }
    ActivityText attributedBalance() const override { return _attributedBalance; }
    void refreshAttributedInfo() override;
    void refreshAttributedBalance() override;

    QVariantMap statementInfo() const override;
    QVariantMap recordInfo() const override;
    QVariantMap openStatusInfo() const override;
    // The transaction handed to the finance program (money received, positive).
    QVariantMap notificationDictionary() const;

    // Stored forms

    QVariantMap dictionary() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    // A payment travels as itself.
    AccountActivityPtr networkVersion() const override;

    // The data folder's "Payments".
    static QString savePath();
    // Null when the identifier is not one a payments file may be named by.
    static QString paymentsFilePath(const QString &paymentsIdentifier);
    // The payments of the file: none when it is missing, an error naming the
    // file when it cannot be read or the identifier names no file.
    static Expected<std::vector<TVRPaymentPtr>> paymentsFromFile(const QString &paymentsIdentifier);
    static Expected<void> writePaymentsFile(
        const QString &paymentsIdentifier, const AccountActivityList &payments);
    // Renames the file to "<name>.corrupt-<UTC time>" so that writing the
    // payments known now does not destroy the ones it may still hold.
    static Expected<void> movePaymentsFileAside(const QString &paymentsIdentifier);

    static ActivityPredicate paymentPredicate();

private:
    // A payment decoded from an archive is a copy: its allocations stay off
    // the documents, which hold the live ones.
    enum class Allocations { AttachToDocuments, KeepDetached };
    void applyDictionary(const QVariantMap &dictionary, Allocations allocations);
    void rebuildAllocations(const QVariant &allocations, Allocations mode);

    QString _notes;
    QString _uniqueIdentifier;
    QString _clientIdentifier;
    std::optional<Decimal> _amount;
    std::optional<Decimal> _remainingAmount;
    std::optional<Decimal> _balance;
    QDateTime _dateReceived;
    std::weak_ptr<Object> _client;
    PaymentAllocationList _paymentAllocations;
    ObjectPtr _clientSpec;
    ActivityText _attributedInfo;
    ActivityText _attributedBalance;
};

} // namespace tavrin
