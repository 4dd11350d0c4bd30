/*
 * Implements a statement as an archived invoice whose amount is the late fee. Most overrides
 * return fixed answers: no number, no tax editing, and the statement's own type and texts.
 * hasNoFee() gates the status, overdue and due-date answers, so a statement without a fee shows no
 * status, is never overdue and has no due date. A missing amount counts as zero wherever it is
 * shown or tested. refreshAttributedInfo() refreshes the balance text, then builds a styled title
 * and subtitle from status and fee; archivedNetworkVersion() fills a blank object from
 * makeEmpty().
 */
#include "documents/ArchivedStatement.h"

#include "documents/ActivityFormatting.h"
#include "foundation/XNSDate.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

using namespace ActivityFormatting;

namespace {

// Pairs the archived class name with a factory for an empty statement; the string matches what
// className() returns.
const KeyedClassRegistrar registrar(
    QStringLiteral("ArchivedStatement"), [] { return std::make_shared<ArchivedStatement>(); });

} // namespace

ArchivedStatement::ArchivedStatement() = default;

ArchivedStatement::~ArchivedStatement() = default;

QString ArchivedStatement::className() const
{
    return QStringLiteral("ArchivedStatement");
}

ArchivedInvoicePtr ArchivedStatement::makeEmpty() const
{
    return std::make_shared<ArchivedStatement>();
}

bool ArchivedStatement::hasNoFee() const
{
    // A missing amount counts as zero, so both nullopt and a zero fee mean no fee.
    return amount().value_or(Decimal::zero()).isZero();
}

QString ArchivedStatement::activityType() const
{
    return QStringLiteral("activityTypeStatement");
}

bool ArchivedStatement::isStatement() const
{
    return true;
}

bool ArchivedStatement::isReminder() const
{
    return false;
}

bool ArchivedStatement::canEditTaxes() const
{
    return false;
}

QString ArchivedStatement::invoiceNumber() const
{
    // Always empty, and number() likewise gives no value: statements carry no invoice number.
    return QLatin1String("");
}

std::optional<qint64> ArchivedStatement::number() const
{
    return std::nullopt;
}

QString ArchivedStatement::typeName() const
{
    return localized("Statement");
}

QString ArchivedStatement::displayNumber() const
{
    return localized("no number");
}

QString ArchivedStatement::allocateDisplayInfo() const
{
    // Type, then short date, then the fee as currency text; a missing fee prints as zero.
    return QStringLiteral("%1 %2 %3")
        .arg(typeName(), shortDateString(), currencyText(amount().value_or(Decimal::zero())));
}

QString ArchivedStatement::headerText() const
{
    return QStringLiteral("%1 :: %2").arg(typeName(), currencyText(amount().value_or(Decimal::zero())));
}

QString ArchivedStatement::statusName() const
{
    // Without a fee the status is blank instead of the inherited status name.
    return hasNoFee() ? QString(QLatin1String("")) : ArchivedInvoice::statusName();
}

bool ArchivedStatement::canEditStatus() const
{
    return hasNoFee() ? false : ArchivedInvoice::canEditStatus();
}

bool ArchivedStatement::overdue() const
{
    return hasNoFee() ? false : ArchivedInvoice::overdue();
}

QVariantMap ArchivedStatement::openStatusInfo() const
{
    QVariantMap info = ArchivedInvoice::openStatusInfo();
    // Tags the inherited open-status map so the client can tell a statement from other documents.
    info.insert(QStringLiteral("type"), QStringLiteral("Statement"));
    // The client counts cached entries with a past due date as overdue
    // without reading the statement; one without a fee never is.
    if (hasNoFee())
        info.remove(QStringLiteral("dueDate"));
    return info;
}

QString ArchivedStatement::imageName() const
{
    return overdue() && !hasNoFee() ? QStringLiteral("alert.png") : QStringLiteral("Statement_Simple.png");
}

QString ArchivedStatement::deleteMessageTitle() const
{
    return localized("Delete Statement");
}

QString ArchivedStatement::deleteMessage() const
{
    return localized(
        "Are you sure you want to delete the selected statement?  This action can not be undone.");
}

// Any status other than open or paid reads as canceled, as its status name
// does; an open statement without a due date says so rather than naming none.
void ArchivedStatement::refreshAttributedInfo()
{
    // The balance text is refreshed on every info refresh as well.
    refreshAttributedBalance();
    const QString type = typeName();
    const QString money = currencyText(amount().value_or(Decimal::zero()));
    ActivityText text;
    // Status 1 is paid: the title sits on its own line, then the fee is shown as paid.
    if (status() == 1) {
        text.append({ QStringLiteral("%1\n").arg(type), ActivityTextStyle::MainTitle });
        text.append({ localized("%1 paid").arg(money), ActivityTextStyle::SubTitle });
    } else if (status() != 0) {
        text.append({ QStringLiteral("%1 (%2)").arg(type, statusName()), ActivityTextStyle::MainTitle });
    } else if (hasNoFee()) {
        text.append({ QStringLiteral("%1\n").arg(type), ActivityTextStyle::MainTitle });
        text.append({ money, ActivityTextStyle::SubTitle });
    } else {
        // Open with a fee: the status name goes in the title, and the inherited open-document
        // subtitle goes below it.
        text.append({ QStringLiteral("%1 (%2)\n").arg(type, statusName()), ActivityTextStyle::MainTitle });
        text.append(openDocumentSubtitle());
    }
    setAttributedInfo(text);
}

ArchivedInvoicePtr ArchivedStatement::archivedNetworkVersion() const
{
    // makeEmpty() keeps the copy an ArchivedStatement, so the overrides in this class still apply
    // to it.
    ArchivedInvoicePtr copy = makeEmpty();
    fillLightCopy(*copy, false);
    return copy;
}

} // namespace tavrin
