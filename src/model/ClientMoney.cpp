/*
 * Computes a client's money figures from its account activities. accountActivities merges
 * invoices, estimates, invoice reminders, payments and statements into one list ordered by date
 * and stamps a running balance on each entry. updateClientStatus, hasUnpaidBalance and
 * updateInvoiceValues then read those balances back from the newest end. Overdue counts and the
 * overdue balance come either from the loaded invoices and statements or, through
 * updateStatusBasedOnOpenInvoicesInfo, from the cached open-invoice entries. Every sum goes
 * through addRounded, so totals keep at most two decimal places.
 */
#include "model/Client.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>

#include <algorithm>

namespace tavrin {

namespace {

// Activity type strings that mark a payment and an invoice reminder; anything else is told apart
// only through isEstimate.
const QString kPaymentType = QStringLiteral("activityTypePayment");
const QString kReminderType = QStringLiteral("activityTypeInvoiceReminder");

bool isPayment(const AccountActivity &activity)
{
    return activity.activityType() == kPaymentType;
}

// A document or payment that counts for the balance: a payment, or a
// document that is no estimate.
bool countsForBalance(const AccountActivity &activity)
{
    return isPayment(activity) || !activity.isEstimate();
}

// Only overdue documents whose status is 0 pass; updateOpenInvoicesInfo uses the same status test
// to pick the entries it caches.
bool overdueAndUnpaid(const AccountActivity &document)
{
    return document.overdue() && document.status() == 0;
}

Decimal decimalOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    if (value.typeId() == QMetaType::QString)
        return Decimal::fromString(value.toString()).value_or(Decimal::zero());
    return Decimal::fromDouble(value.toDouble());
}

// Sums in the client's decimal behaviour: two places, halves away from
// zero; a result that cannot be represented counts as no change.
Decimal addRounded(const Decimal &sum, const Decimal &amount)
{
    // The sum is rounded after every addition, so a running total never carries more than two
    // places. For example, 1.234 + 0.001 gives 1.235, which rounds to 1.24.
    const Decimal result = (sum + amount).rounded(2, Decimal::RoundingMode::Plain);
    // The amount is dropped and the previous sum is kept, so one unrepresentable amount cannot
    // turn every later total into NaN.
    if (result.isNaN()) {
        consoleLine(QStringLiteral("server: a balance could not be computed, the amount %1 is left out")
                        .arg(amount.toString()));
        return sum;
    }
    return result;
}

} // namespace

// Rebuilds the list on every call and writes a balance into each shared activity object, so any
// call rewrites the stored balances.
AccountActivityList Client::accountActivities()
{
    AccountActivityList activities;
    for (const AccountActivityList &list :
        { invoices(), estimates(), invoiceReminders(), payments(), statements() })
        activities.insert(activities.end(), list.begin(), list.end());
    // Undated activities first; equal dates keep the order above.
    std::stable_sort(
        activities.begin(), activities.end(), [](const AccountActivityPtr &a, const AccountActivityPtr &b) {
            const QDateTime left = a->date();
            const QDateTime right = b->date();
            // Two undated activities compare equal, and an undated one sorts before any dated one.
            // This keeps the ordering strict and weak, as std::stable_sort requires.
            if (!left.isValid() || !right.isValid())
                return !left.isValid() && right.isValid();
            return left < right;
        });
    Decimal running;
    for (const AccountActivityPtr &activity : activities) {
        // An activity with no amount for the balance adds zero but still receives the running
        // figure. For example, amounts of 100 and then -40 give balances of 100 and 60.
        running = addRounded(running, activity->amountForBalance().value_or(Decimal::zero()));
        activity->setBalance(running);
    }
    return activities;
}

void Client::updateClientStatus()
{
    const AccountActivityList activities = accountActivities();
    Decimal balance;
    // Walks from the newest activity and takes the balance of the first one that counts, is not in
    // status 2 and is no reminder. If none qualifies, the balance stays default-constructed.
    for (auto it = activities.rbegin(); it != activities.rend(); ++it) {
        const AccountActivity &activity = **it;
        if (countsForBalance(activity) && activity.status() != 2
            && activity.activityType() != kReminderType) {
            balance = activity.balance().value_or(Decimal::zero());
            break;
        }
    }
    setBalance(balance);

    // Status is 1 when the client has no project ids. With ids it is 4 if any loaded project has
    // projectStatus 0 or hasUnpaidBalance holds, and 2 otherwise.
    int status = 1;
    if (!_projectIds.isEmpty()) {
        const bool openProject = std::any_of(_projects.begin(), _projects.end(),
            [](const ProjectPtr &project) { return project->projectStatus() == 0; });
        status = (openProject || hasUnpaidBalance()) ? 4 : 2;
    }
    // These must run before the check below, because that check reads the overdue invoice count
    // they have just recomputed.
    updateNumberOfOverdueInvoices();
    updateNumberOfOverdueStatements();
    updateOverdueBalance();
    if (_numberOverdueInvoices.value_or(0) > 0)
        status = 5;
    setClientStatus(status);
}

// Rebuilds the activity list and looks only at the newest running balance. That balance includes
// every activity type, estimates too.
bool Client::hasUnpaidBalance()
{
    const AccountActivityList activities = accountActivities();
    if (activities.empty())
        return false;
    const Decimal balance = activities.back()->balance().value_or(Decimal::zero());
    // Only a positive balance counts. For example, -5 and 0 both give false.
    return !balance.isZero() && float(balance.toDouble()) > 0.0f;
}

// Filters on the overdue flag alone, unlike the counts below, which also require status 0.
AccountActivityList Client::overdueInvoices()
{
    AccountActivityList overdue;
    for (const AccountActivityPtr &invoice : invoices()) {
        if (invoice->overdue())
            overdue.push_back(invoice);
    }
    return overdue;
}

// Uses the same overdueAndUnpaid test as the two counters, so the overdue sum and the counts
// describe the same documents.
void Client::updateOverdueBalance()
{
    Decimal sum;
    for (const AccountActivityPtr &invoice : invoices()) {
        if (overdueAndUnpaid(*invoice))
            sum = addRounded(sum, invoice->amount().value_or(Decimal::zero()));
    }
    for (const AccountActivityPtr &statement : statements()) {
        if (overdueAndUnpaid(*statement))
            sum = addRounded(sum, statement->amount().value_or(Decimal::zero()));
    }
    _overdueBalance = sum;
}

void Client::updateNumberOfOverdueInvoices()
{
    const AccountActivityList list = invoices();
    _numberOverdueInvoices = qint64(std::count_if(list.begin(), list.end(),
        [](const AccountActivityPtr &invoice) { return overdueAndUnpaid(*invoice); }));
}

void Client::updateNumberOfOverdueStatements()
{
    const AccountActivityList list = statements();
    _numberOverdueStatements = qint64(std::count_if(list.begin(), list.end(),
        [](const AccountActivityPtr &statement) { return overdueAndUnpaid(*statement); }));
}

void Client::updateOpenInvoicesInfo()
{
    // Documents never read leave the cache as it was read: it still tells
    // the next start the overdue figures without reading every document.
    if (!_documentsLoaded[0])
        return;
    // Rebuilt from scratch from the status-0 invoices and statements. Each one contributes its
    // openStatusInfo map.
    QVariantList info;
    for (const AccountActivityPtr &invoice : _invoices) {
        if (invoice->status() == 0)
            info.append(invoice->openStatusInfo());
    }
    for (const AccountActivityPtr &statement : statements()) {
        if (statement->status() == 0)
            info.append(statement->openStatusInfo());
    }
    _openInvoicesInfo = info;
}

void Client::updateStatusBasedOnOpenInvoicesInfo()
{
    if (!_openInvoicesInfo.isEmpty()) {
        const QDateTime now = Clock::current().now();
        qint64 overdueInvoiceCount = 0;
        qint64 overdueStatementCount = 0;
        Decimal invoiceSum;
        Decimal statementSum;
        for (const QVariant &element : std::as_const(_openInvoicesInfo)) {
            const QVariantMap entry = element.toMap();
            const QDateTime due = plist::dateFromValue(entry.value(QStringLiteral("dueDate")));
            // Entries with no valid due date, or due later than now, are skipped; an entry due
            // exactly now counts as overdue.
            if (!due.isValid() || due > now)
                continue;
            const QVariant type = entry.value(QStringLiteral("type"));
            const Decimal amount = decimalOf(entry.value(QStringLiteral("invoiceAmount")));
            // An entry without a type counts as an invoice, and types other than Invoice and
            // Statement are ignored. For example, an Invoice of 100 and a Statement of 50, both
            // due yesterday, give one of each and an overdue balance of 150.
            if (!type.isValid() || type.toString() == QLatin1String("Invoice")) {
                ++overdueInvoiceCount;
                invoiceSum = addRounded(invoiceSum, amount);
            } else if (type.toString() == QLatin1String("Statement")) {
                ++overdueStatementCount;
                statementSum = addRounded(statementSum, amount);
            }
        }
        _numberOverdueInvoices = overdueInvoiceCount;
        _numberOverdueStatements = overdueStatementCount;
        _overdueBalance = addRounded(statementSum, invoiceSum);
    }
    // Reached with no overdue balance only when the cache was empty and nothing had computed one.
    // The documents are then read and summed directly.
    if (!_overdueBalance) {
        invoices();
        payments();
        updateOverdueBalance();
    }
}

// Walks from the newest activity, skipping estimates. The balance key takes the newest payment or
// document, while the other keys are overwritten until all three exist. Take activities, oldest
// first, P1, D2, D3: D3 sets the balance and the previous amount, D2 overwrites the previous
// amount, and P1 sets the payment keys, then the walk stops. The previous amount is therefore
// D2's.
void Client::updateInvoiceValues()
{
    _invoiceValues.clear();
    const AccountActivityList activities = accountActivities();
    const QString balanceKey = QStringLiteral("balance");
    const QString previousKey = QStringLiteral("previousInvoiceAmount");
    const QString paymentKey = QStringLiteral("lastPaymentAmount");
    for (auto it = activities.rbegin(); it != activities.rend(); ++it) {
        const AccountActivity &activity = **it;
        const bool payment = isPayment(activity);
        const bool document = !payment && !activity.isEstimate();
        if ((payment || document) && !_invoiceValues.contains(balanceKey))
            _invoiceValues.insert(
                balanceKey, QVariant::fromValue(activity.balance().value_or(Decimal::zero())));
        if (document)
            _invoiceValues.insert(
                previousKey, QVariant::fromValue(activity.amount().value_or(Decimal::zero())));
        if (payment) {
            _invoiceValues.insert(
                paymentKey, QVariant::fromValue(activity.amount().value_or(Decimal::zero())));
            _invoiceValues.insert(QStringLiteral("lastPaymentNotes"), activity.notes());
            _invoiceValues.insert(QStringLiteral("lastPaymentDate"), activity.date());
        }
        if (_invoiceValues.contains(previousKey) && _invoiceValues.contains(balanceKey)
            && _invoiceValues.contains(paymentKey))
            break;
    }
}

// A zero balance is reported the same way as a missing one.
std::optional<Decimal> Client::displayBalance()
{
    if (!_balance || _balance->isZero())
        return std::nullopt;
    return _balance;
}

// A zero count is reported the same way as a missing one.
std::optional<qint64> Client::displayNumberOverdueInvoices()
{
    if (_numberOverdueInvoices.value_or(0) == 0)
        return std::nullopt;
    return _numberOverdueInvoices;
}

} // namespace tavrin
