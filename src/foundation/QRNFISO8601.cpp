/*
 * Writes and reads one ISO 8601 shape: date, time to the second and a numeric offset. Writing
 * converts the date to local time and prints the offset as a sign, hours and minutes. Reading
 * accepts several offset spellings through one regular expression, builds the instant at that
 * offset and returns it in local time.
 */
#include "foundation/QRNFISO8601.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>

namespace tavrin::QRNFISO8601 {

QString qrnfISO8601String(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    // For an offset of -03:30 this gives -210 minutes; the absolute value 210 is written "-0330".
    // Any seconds in the offset are truncated.
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int absolute = std::abs(offsetMinutes);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d%c%02d%02d", day.year(), day.month(), day.day(),
        time.hour(), time.minute(), time.second(), offsetMinutes < 0 ? '-' : '+', absolute / 60,
        absolute % 60);
}

QString qrnfISO8601StringFromDate(const QDateTime &date)
{
    return qrnfISO8601String(date);
}

QDateTime qrnfDateFromISO8601String(const QString &text)
{
    QString form = text;
    if (form.endsWith(QLatin1Char('Z'))) {
        // Rewriting "Z" as a numeric offset lets the pattern handle only numeric and GMT forms.
        form.chop(1);
        form += QLatin1String("-0000");
    }
    // Offsets come as written here (+0100), with a colon (+01:00), as hours
    // alone (+01) or in the GMT form (GMT+01:00, GMT+1, or GMT alone for UTC).
    static const QRegularExpression pattern(
        QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})"
                       "(?:(?:GMT|UTC|UT)(?:(?<gsign>[+-])(?<ghours>[0-9]{1,2})(?::?(?<gminutes>[0-9]{2}))?)?"
                       "|(?<sign>[+-])(?<hours>[0-9]{2})(?::?(?<minutes>[0-9]{2}))?)\\z"));
    const QRegularExpressionMatch match = pattern.match(form);
    if (!match.hasMatch())
        return {};
    const auto field = [&](int i) { return match.capturedView(i).toInt(); };
    // The plain sign group is empty exactly when the GMT branch matched, so the g-named groups are
    // read instead. A bare "GMT" leaves them all empty, giving a +0 offset.
    const bool gmtForm = match.capturedView(u"sign").isEmpty();
    const auto offsetField
        = [&](QStringView plain, QStringView gmt) { return match.capturedView(gmtForm ? gmt : plain); };
    const QDate day(field(1), field(2), field(3));
    const QTime time(field(4), field(5), field(6));
    const int offsetHours = offsetField(u"hours", u"ghours").toInt();
    const int offsetMinutes = offsetField(u"minutes", u"gminutes").toInt();
    // Out-of-range fields, such as month 13, hour 25 or offset "+2400", give an invalid QDateTime.
    if (!day.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return {};
    const int sign = offsetField(u"sign", u"gsign") == QLatin1String("-") ? -1 : 1;
    // The offset is converted to seconds: "+0130" gives 5400.
    const QDateTime instant(day, time, Qt::OffsetFromUTC, sign * (offsetHours * 3600 + offsetMinutes * 60));
    return instant.toLocalTime();
}

} // namespace tavrin::QRNFISO8601
