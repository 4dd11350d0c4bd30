// The two-line texts of the billing list: a title and a subtitle in the
// shared text styles, and the date over the running balance beside them.

#include "documents/ActivityFormatting.h"
#include "documents/ArchivedInvoice.h"
#include "foundation/XNSDate.h"

namespace tavrin {

using namespace ActivityFormatting;

QString ArchivedInvoice::numberText() const
{
    // An absent number gives an empty string, so the title shows the type name followed by
    // nothing.
    const auto value = number();
    return value ? QString::number(*value) : QString(QLatin1String(""));
}

ActivityTextRun ArchivedInvoice::openDocumentSubtitle() const
{
    // An absent amount is shown as zero in currency.
    const QString money = currencyText(amount().value_or(Decimal::zero()));
    const QDateTime due = dueDate();
    // An invalid due date, such as a reminder's null one, gives the plain no-due-date subtitle
    // before overdue is consulted.
    if (!due.isValid())
        return { localized("%1 has no due date").arg(money), ActivityTextStyle::SubTitle };
    if (overdue()) {
        // 0 days reads "due today", 1 the singular "1 day overdue", and 3 reads "3 days overdue",
        // all in the alert style.
        const int days = daysOverdue();
        if (days == 0)
            return { localized("%1 due today").arg(money), ActivityTextStyle::AlertSubTitle };
        if (days == 1)
            return { localized("%1 %2 day overdue").arg(money).arg(days), ActivityTextStyle::AlertSubTitle };
        return { localized("%1 %2 days overdue").arg(money).arg(days), ActivityTextStyle::AlertSubTitle };
    }
    return { localized("%1 due on %2").arg(money, XNSDate::localizedShortFormatString(due)),
        ActivityTextStyle::SubTitle };
}

void ArchivedInvoice::refreshAttributedBalance()
{
    ActivityText text { { XNSDate::localizedShortFormatString(_date), ActivityTextStyle::BlueSubTitle } };
    // The newline and balance are added only when displayBalance() has a value; otherwise the text
    // is the date alone.
    if (const auto shown = displayBalance())
        text.append({ QLatin1Char('\n') + currencyText(*shown), ActivityTextStyle::SubTitle });
    _attributedBalance = text;
}

// Any status other than open or paid reads as canceled, as its status name does.
void ArchivedInvoice::refreshAttributedInfo()
{
    // The balance text is refreshed first, for estimates too, before the branch below.
    refreshAttributedBalance();
    if (isEstimate()) {
        refreshAttributedInfoForEstimate();
        return;
    }
    const QString type = typeName();
    const QString money = currencyText(amount().value_or(Decimal::zero()));
    ActivityText text;
    switch (status()) {
    case 1:
        text.append({ QStringLiteral("%1 %2\n").arg(type, numberText()), ActivityTextStyle::MainTitle });
        text.append({ localized("%1 paid").arg(money), ActivityTextStyle::SubTitle });
        break;
    case 0:
        text.append({ QStringLiteral("%1 %2 (%3)\n").arg(type, numberText(), statusName()),
            ActivityTextStyle::MainTitle });
        text.append(openDocumentSubtitle());
        break;
    default:
        // Here the title ends without a newline, since no subtitle line follows.
        text.append({ QStringLiteral("%1 %2 %3").arg(type, numberText(), statusName()),
            ActivityTextStyle::MainTitle });
        break;
    }
    _attributedInfo = text;
}

void ArchivedInvoice::refreshAttributedInfoForEstimate()
{
    const QString money = currencyText(amount().value_or(Decimal::zero()));
    // Status 2 gets no subtitle, so its title ends without a newline; a status other than 0, 1 or
    // 2 keeps the newline yet gets no subtitle either.
    const QString title = status() == 2 ? QStringLiteral("%1 %2") : QStringLiteral("%1 %2\n");
    ActivityText text { { title.arg(typeName(), numberText()), ActivityTextStyle::MainTitle } };
    if (status() == 1)
        text.append({ localized("%1 paid").arg(money), ActivityTextStyle::SubTitle });
    else if (status() == 0)
        text.append({ money, ActivityTextStyle::SubTitle });
    _attributedInfo = text;
}

} // namespace tavrin
