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
        form.chop(1);
        form += QLatin1String("-0000");
    }
    static const QRegularExpression pattern(QStringLiteral(
        "\\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})([+-])([0-9]{2})([0-9]{2})\\z"));
    const QRegularExpressionMatch match = pattern.match(form);
    if (!match.hasMatch())
        return {};
    const auto field = [&](int i) { return match.capturedView(i).toInt(); };
    const QDate day(field(1), field(2), field(3));
    const QTime time(field(4), field(5), field(6));
    const int offsetHours = field(8);
    const int offsetMinutes = field(9);
    if (!day.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return {};
    const int sign = match.capturedView(7) == QLatin1String("-") ? -1 : 1;
    const QDateTime instant(day, time, Qt::OffsetFromUTC, sign * (offsetHours * 3600 + offsetMinutes * 60));
    return instant.toLocalTime();
}

} // namespace tavrin::QRNFISO8601
