/*
 * Builds one report row as a QVariantMap for a group and, recursively, for each non-null child
 * under "children", with amounts wrapped as Decimal and name-plus-value info strings. Keys whose
 * text is null or whose date is invalid are left out, and keys for subclass data are added only
 * when the dynamic type matches.
 */
#include "foundation/XNSDecimalNumber.h"
#include "model/JobEvent.h"
#include "model/JobEventGroup.h"
#include "model/TimedJobEvent.h"
#include "platform/Decimal.h"

#include <QVariantList>

namespace tavrin {

namespace {

// Tests isNull, not isEmpty, so an empty but non-null string is still inserted.
void insertUnlessEmpty(QVariantMap &row, const QString &key, const QString &text)
{
    if (!text.isNull())
        row.insert(key, text);
}

void insertUnlessEmpty(QVariantMap &row, const QString &key, const QDateTime &date)
{
    if (date.isValid())
        row.insert(key, date);
}

} // namespace

QVariantMap JobEventGroup::reportDictionary() const
{
    const Decimal earnings = Decimal::fromDouble(jobEventEarnings());
    const QString time = jobEventTime();
    const QString name = jobEventName();

    QVariantMap row;
    insertUnlessEmpty(row, QStringLiteral("name"), name);
    row.insert(QStringLiteral("earnings"), QVariant::fromValue(earnings));
    row.insert(QStringLiteral("rate"), QVariant::fromValue(Decimal::fromDouble(jobEventRate())));
    insertUnlessEmpty(row, QStringLiteral("timeAsString"), time);
    // This quantity sums every child, while the parenthesised number in timeAsString counts only
    // quantity-type children.
    row.insert(QStringLiteral("quantity"), QVariant::fromValue(Decimal::fromFloat(quantity())));
    row.insert(QStringLiteral("totalTimeValue"),
        QVariant::fromValue(Decimal(qint64(hours()) * 3600 + qint64(minutes()) * 60)));
    if (dynamic_cast<const TimedJobEvent *>(this))
        row.insert(QStringLiteral("userLogReportDictionaries"), userLogReportDictionaries());
    row.insert(QStringLiteral("type"), jobEventType());
    row.insert(
        QStringLiteral("earningsInfo"), QString(name + u'\n' + XNSDecimalNumber::localizedString(earnings)));
    row.insert(QStringLiteral("timeInfo"), QString(name + u'\n' + time));
    insertUnlessEmpty(row, QStringLiteral("startDate"), jobEventStartDate());
    insertUnlessEmpty(row, QStringLiteral("endDate"), jobEventEndDate());
    insertUnlessEmpty(row, QStringLiteral("notes"), jobEventNotes());
    row.insert(QStringLiteral("tax1"), QVariant::fromValue(Decimal::fromDouble(earningsFromTaxes1())));
    row.insert(QStringLiteral("tax2"), QVariant::fromValue(Decimal::fromDouble(earningsFromTaxes2())));
    // A group has no taxable flag of its own.
    if (dynamic_cast<const JobEvent *>(this))
        row.insert(QStringLiteral("taxable"), qint64(taxable()));

    QVariantList children;
    for (const JobEventPtr &child : _children) {
        if (child)
            children.append(child->reportDictionary());
    }
    row.insert(QStringLiteral("children"), children);
    return row;
}

} // namespace tavrin
