/*
 * Implements the timed job event: a timer recorded as started and stopped entries in an ordered
 * user log, time held as hours, minutes and seconds parsed from typed text and rounded, start-date
 * rules that keep times of day and lengths, earnings from the hourly rate, and a per-user report
 * built from log pairs. Log insertions and removals go through insertInUserLogAtIndex and
 * removeInUserLogAtIndex, which announce under "userLog" and stamp the event unless projects are
 * loading. Both stored forms rebuild the log through the same insert path with the loading flag
 * raised. Helpers in the anonymous namespace read the clock cut to the second and parse or format
 * time text by locale.
 */
#include "model/TimedJobEvent.h"

#include "foundation/Currency.h"
#include "foundation/IcuSupport.h"
#include "foundation/ObjectUtils.h"
#include "foundation/XNSDate.h"
#include "foundation/XNSDecimalNumber.h"
#include "model/JobEventProjectHooks.h"
#include "model/RecurrenceEvent.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Decimal.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>

namespace tavrin {

namespace {

// Maps the archived class name to a factory for an empty timed event, which initWithCoder then
// fills.
const KeyedClassRegistrar registrar(
    QStringLiteral("TimedJobEvent"), [] { return std::make_shared<TimedJobEvent>(); });

const QString kUserLog = QStringLiteral("userLog");
const QString kOccurrenceDate = QStringLiteral("occurrenceDate");
const QString kNameWithProjectAndClientNames = QStringLiteral("nameWithProjectAndClientNames");

// Minutes per rounding step that autoRound uses when "roundTimeSelection" is not set.
constexpr int DefaultRoundingStep = 6;

QDateTime nowToTheSecond()
{
    // Local time with the milliseconds dropped, so stamped starts and ends fall on whole seconds.
    const QDateTime now = Clock::current().now().toLocalTime();
    const QTime time = now.time();
    return QDateTime(now.date(), QTime(time.hour(), time.minute(), time.second()));
}

QDateTime onDayWithTimeOf(const QDate &day, const QDateTime &timeSource)
{
    const QTime time = timeSource.time();
    // The milliseconds of the source are dropped as well.
    return QDateTime(day, QTime(time.hour(), time.minute(), time.second()));
}

// The leading whole number of a part of a typed time, as people type it:
// blanks, then digits; anything else ends it. Time cannot be negative, and a
// number too large for the fields stops at their limit.
unsigned leadingCount(QStringView part)
{
    qsizetype i = 0;
    while (i < part.size() && part[i].isSpace())
        ++i;
    bool negative = false;
    // A sign is accepted so that "-3" still reads as a number, then answered as 0; " 12min" gives
    // 12.
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) {
        negative = part[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < part.size() && part[i].isDigit(); ++i)
        value = std::min<qint64>(value * 10 + part[i].digitValue(), std::numeric_limits<int>::max());
    return negative ? 0u : unsigned(value);
}

// Sixtieths of the decimal fraction written after a separator ("5" of "1.5"
// is half an hour: 30). Read in double precision: in single precision 0.7 x 60
// is 41.99..., and 1.7 hours would lose a minute when cut.
unsigned sixtiethsOfFraction(QStringView part)
{
    QString digits;
    // At most 15 digits are kept. For example, "25" gives 0.25 x 60 = 15.
    for (qsizetype i = 0; i < part.size() && part[i].isDigit() && digits.size() < 15; ++i)
        digits.append(QChar(u'0' + part[i].digitValue()));
    if (digits.isEmpty())
        return 0;
    const double fraction = QString(QStringLiteral("0.") + digits).toDouble();
    // The clamp keeps the result a minute count from 0 to 59.
    return unsigned(std::clamp(std::floor(fraction * 60.0), 0.0, 59.0));
}

// Decimal hours as the windows show them: the locale's separator, always
// shown, and at most two decimals.
QString decimalHoursText(double hours)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(IcuSupport::icuLocale(QLocale()), status);
    icu::DecimalFormat format(icu::UnicodeString(u"#.##"), symbols, status);
    // When ICU cannot build the symbols or the pattern, Qt's locale formatting with two fixed
    // decimals is used instead.
    if (U_FAILURE(status))
        return QLocale().toString(hours, 'f', 2);
    // With the separator always shown, 2 hours formats as "2." rather than "2".
    format.setDecimalSeparatorAlwaysShown(true);
    icu::UnicodeString text;
    format.format(hours, text);
    return IcuSupport::fromUnicode(text);
}

// Locales whose short time counts 24 hours write the hour with H or k.
bool shortTimeUses24Hours()
{
    bool quoted = false;
    for (const QChar c : UserLog::shortTimeFormatString()) {
        // Text between single quotes is literal in a format pattern, so an H inside quotes is not
        // the hour.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'H' || c == u'k'))
            return true;
    }
    return false;
}

} // namespace

TimedJobEvent::TimedJobEvent()
{
    _jobEventType = TimedJobEventType;
}

TimedJobEvent::~TimedJobEvent() = default;

std::shared_ptr<TimedJobEvent> TimedJobEvent::initWithiCalEventDictionary(const QVariantMap &iCalEvent)
{
    auto event = std::make_shared<TimedJobEvent>();
    const QDateTime start = iCalEvent.value(QStringLiteral("start date")).toDateTime();
    const QDateTime end = iCalEvent.value(QStringLiteral("end date")).toDateTime();
    // Invalid dates are skipped and leave the event's own start or end in place; valid ones are
    // reduced by calendarDate first.
    if (start.isValid())
        event->setPrimitiveJobEventStartDate(XNSDate::calendarDate(start));
    if (end.isValid())
        event->setPrimitiveJobEventEndDate(XNSDate::calendarDate(end));
    event->setJobEventName(iCalEvent.value(QStringLiteral("summary")).toString());
    event->setJobEventNotes(iCalEvent.value(QStringLiteral("description")).toString());
    // Without a record identifier the new identifier stays: an empty one
    // would make every such event share one registry entry.
    const QString identifier = iCalEvent.value(QStringLiteral("recordIdentifier")).toString();
    if (!identifier.isEmpty())
        event->setUniqueIdentifier(identifier);
    RecurrenceList rules;
    for (const QVariant &ruleId : iCalEvent.value(QStringLiteral("recurrences")).toList()) {
        if (auto rule = RecurrenceEvent::recurrenceEventForId(ruleId.toString()))
            rules.push_back(rule);
    }
    // The rules are set before the total is recalculated, so the recalculation sees both dates and
    // the rules.
    event->setRecurrences(rules);
    event->recalculateTotalTime();
    return event;
}

QString TimedJobEvent::className() const
{
    return QStringLiteral("TimedJobEvent");
}

const KeyTable &TimedJobEvent::staticKeyTable()
{
    using T = TimedJobEvent;
    // Keys are looked up here first and then in the JobEvent table. Entries without a setter are
    // read-only.
    static const KeyTable table = KeyTable::make<T>(
        {
            { "userLog", &T::userLog, &T::setUserLog },
            { "occurrenceDate", &T::occurrenceDate, &T::setOccurrenceDate },
            { "updatedJobEventTime", &T::updatedJobEventTime },
            { "jobEventStartTime", &T::jobEventStartTime },
            { "jobEventEndTime", &T::jobEventEndTime },
            { "nameWithProjectAndClientNames", &T::nameWithProjectAndClientNames },
            { "isSelected", &T::isSelected, &T::setIsSelected },
        },
        &JobEvent::staticKeyTable());
    return table;
}

const KeyTable *TimedJobEvent::keyTable() const
{
    return &staticKeyTable();
}

QString TimedJobEvent::mirrorClassName() const
{
    return QStringLiteral("TimedJobEventSpec");
}

// Timer

void TimedJobEvent::startTimerUserUserId(const void *sender, const QString &user, const QString &userId)
{
    // The first start marks when the work began. The day-moving rule of this
    // kind would keep an older start's time of day instead of now.
    if (_userLog.empty())
        JobEventGroup::setJobEventStartDate(nowToTheSecond());
    if (timerRunning()) {
        // A start while the timer runs becomes a stop and nothing more: no started entry is
        // appended.
        stopTimerUserUserId(sender, user, userId);
        return;
    }
    auto entry = UserLog::initWithTimerStarted();
    entry->setUser(user);
    entry->setUserId(userId);
    // Appending through insertInUserLogAtIndex announces the entry and stamps the event.
    insertInUserLogAtIndex(entry, qsizetype(_userLog.size()));
    setTimerRunning(true);
}

void TimedJobEvent::stopTimerUserUserId(const void *sender, const QString &user, const QString &userId)
{
    auto entry = UserLog::initWithTimerStopped();
    insertInUserLogAtIndex(entry, qsizetype(_userLog.size()));
    entry->setUser(user);
    entry->setUserId(userId);
    setJobEventEndDate(nowToTheSecond());
    setTimerRunning(false);
}

// User log

void TimedJobEvent::setUserLog(const UserLogList &log)
{
    // Replaces the log without announcements or stamping. Null entries are dropped, so the loops
    // below may dereference every entry.
    _userLog.clear();
    for (const UserLogPtr &entry : log) {
        if (entry)
            _userLog.push_back(entry);
    }
}

// A start or stop is an edit of the stored event like any other, so it stamps
// the event and the groups above it.
void TimedJobEvent::stampLogChange()
{
    // While projects are loading the stamp is skipped, so rebuilding a log does not mark stored
    // events as edited.
    if (!projectsAreLoading())
        objectChanged();
}

bool TimedJobEvent::insertInUserLogAtIndex(const UserLogPtr &entry, qsizetype index)
{
    if (!entry)
        return false;
    // For example, an index of -1 inserts at the front, and 99 in a log of 3 appends at 3.
    index = std::clamp<qsizetype>(index, 0, qsizetype(_userLog.size()));
    _userLog.insert(_userLog.begin() + index, entry);
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(
        this, kUserLog, QVariant::fromValue(ObjectPtr(entry)), qulonglong(index));
    stampLogChange();
    return true;
}

bool TimedJobEvent::removeInUserLogAtIndex(const UserLogPtr &entry, qsizetype index)
{
    // Matching is by pointer identity, so an equal but distinct entry is not found. Only the first
    // match is removed.
    const auto found = std::find(_userLog.begin(), _userLog.end(), entry);
    if (!entry || found == _userLog.end())
        return false;
    _userLog.erase(found);
    ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex(
        this, kUserLog, QVariant::fromValue(ObjectPtr(entry)), qulonglong(std::max<qsizetype>(index, 0)));
    stampLogChange();
    return true;
}

bool TimedJobEvent::replaceObjectInUserLogAtIndexWithObject(qsizetype index, const UserLogPtr &entry)
{
    if (!entry || index < 0 || index >= qsizetype(_userLog.size()))
        return false;
    // A replacement is not stamped, unlike insert and remove, and is announced as an addition at
    // that index.
    _userLog[std::size_t(index)] = entry;
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(
        this, kUserLog, QVariant::fromValue(ObjectPtr(entry)), qulonglong(index));
    return true;
}

bool TimedJobEvent::loadUserLog()
{
    if (_userLog.empty())
        return false;
    for (qsizetype index = 0; index < qsizetype(_userLog.size()); ++index)
        replaceObjectInUserLogAtIndexWithObject(index, _userLog[std::size_t(index)]);
    return true;
}

// Time

void TimedJobEvent::setJobEventTime(const QString &time)
{
    // The text is read twice: first as "h:m:s" split on colons, then as decimal hours split on the
    // locale's separator. For "1:30" the second pass finds no separator and re-reads the hours as
    // 1, because the colon ends the number, and keeps the 30 minutes. For "1.5" the first pass
    // gives 1 hour and the second adds 30 minutes. Fields the text does not reach keep their
    // previous values.
    const QStringList clockParts = time.split(QLatin1Char(':'));
    _hours = leadingCount(clockParts.value(0));
    if (clockParts.size() > 1)
        _minutes = leadingCount(clockParts.at(1));
    if (clockParts.size() > 2)
        _seconds = leadingCount(clockParts.at(2));

    QString separator = QLocale().decimalPoint();
    // An empty separator would make split break the text at every character, so "." is used
    // instead.
    if (separator.isEmpty())
        separator = QStringLiteral(".");
    const QStringList decimalParts = time.split(separator);
    _hours = leadingCount(decimalParts.value(0));
    if (decimalParts.size() > 1)
        _minutes = sixtiethsOfFraction(decimalParts.at(1));
    if (decimalParts.size() > 2)
        _seconds = sixtiethsOfFraction(decimalParts.at(2));

    // Values are clamped into int range before they reach the int setters.
    setMinutes(int(std::min<unsigned>(_minutes, std::numeric_limits<int>::max())));
    setHours(int(std::min<unsigned>(_hours, std::numeric_limits<int>::max())));
    setSeconds(_seconds);
    // "%.2u" pads each field to at least two digits: 1, 5 and 0 give "01:05:00".
    _jobEventTime = QString::asprintf("%.2u:%.2u:%.2u", _hours, _minutes, _seconds);
}

QString TimedJobEvent::jobEventTime() const
{
    // A positive quantity adds its whole part in front: quantity 3 with 1 hour 5 minutes gives
    // "(3) 01:05". Seconds are not shown, and the text is cached in _jobEventTime.
    const float count = quantity();
    if (count > 0)
        _jobEventTime = QString::asprintf("(%d) %.2u:%.2u", int(count), _hours, _minutes);
    else
        _jobEventTime = QString::asprintf("%.2u:%.2u", _hours, _minutes);
    return _jobEventTime;
}

QString TimedJobEvent::updatedJobEventTime() const
{
    // Unlike jobEventTime, the hours are unpadded and the seconds are shown, as in "1:05:09".
    return QString::asprintf("%u:%02u:%02u", _hours, _minutes, _seconds);
}

void TimedJobEvent::increment()
{
    // The minutes may pass 59 here; nothing carries into the hours.
    setMinutes(int(std::min<unsigned>(_minutes + 1, std::numeric_limits<int>::max())));
}

void TimedJobEvent::autoRound(bool)
{
    // Thirty seconds or more round up to one more minute before the step rounding, and the seconds
    // then become 0.
    if (_seconds >= 30)
        setMinutes(int(_minutes + 1));
    setSeconds(0);

    UserDefaults &defaults = UserDefaults::standard();
    const QString stepKey = QStringLiteral("roundTimeSelection");
    const qint64 step = defaults.contains(stepKey) ? defaults.integerForKey(stepKey) : DefaultRoundingStep;
    if (step <= 0)
        return;
    // Up to the next multiple of the step, computed rather than counted so a
    // large step costs nothing.
    qint64 m = _minutes;
    // For example, 14 minutes with step 6: 14 % 6 = 2, so the result is 3 x 6 = 18. 58 minutes
    // gives 60, which is carried below as one more hour and 0 minutes.
    if (m % step != 0)
        m = (m / step + 1) * step;
    const qint64 h = qint64(_hours) + m / 60;
    m %= 60;
    setHours(int(std::min<qint64>(h, std::numeric_limits<int>::max())));
    setMinutes(int(m));
}

void TimedJobEvent::calculateEndDateFromTime()
{
    // The end is the start plus the hours and minutes. Seconds are left out, and an invalid start
    // gives an invalid end.
    setJobEventEndDate(_jobEventStartDate.addSecs(qint64(_hours) * 3600 + qint64(_minutes) * 60));
}

QString TimedJobEvent::newTimeFromStartAndEndDates() const
{
    return newTimeFromStartDateEndDate(_jobEventStartDate, _jobEventEndDate);
}

QString TimedJobEvent::newTimeFromStartDateEndDate(const QDateTime &start, const QDateTime &end)
{
    // Nearest whole minute, an exact half to the even neighbour.
    qint64 m = qint64(std::nearbyint(double(start.msecsTo(end)) / 60000.0));
    qint64 h = 0;
    // Whole hours are split off only past 59 minutes, so a negative span stays in the minutes.
    if (m > 59) {
        h = m / 60;
        m %= 60;
    }
    if (UserDefaults::standard().boolForKey(QStringLiteral("showTimeInDecimal")))
        return decimalHoursText(double(h * 60 + m) / 60.0);
    return QString::asprintf("%.2lld:%.2lld:0", static_cast<long long>(h), static_cast<long long>(m));
}

QString TimedJobEvent::timeOfDay(const QDateTime &date) const
{
    if (!date.isValid())
        return QString();
    int hour = date.time().hour();
    // Only hours above 12 are shifted: 13 shows as 1, while 0 to 12 keep their value.
    if (!shortTimeUses24Hours() && hour > 12)
        hour -= 12;
    return QString::asprintf("%.1d:%.2d", hour, date.time().minute());
}

QString TimedJobEvent::jobEventStartTime() const
{
    return timeOfDay(_jobEventStartDate);
}

QString TimedJobEvent::jobEventEndTime() const
{
    return timeOfDay(_jobEventEndDate);
}

QString TimedJobEvent::nameWithProjectAndClientNames() const
{
    const JobEventProjectHooks *project = JobEventProjectHooks::forEvent(*this);
    // Without project hooks the parentheses remain with empty names, as in "Call ( - )".
    return QStringLiteral("%1 (%2 - %3)")
        .arg(_jobEventName, project ? project->projectName() : QString(),
            project ? project->clientName() : QString());
}

// Dates

void TimedJobEvent::setJobEventStartDate(const QDateTime &date)
{
    // A stored start is taken as written: a start at midnight is a real time,
    // not a day picked without one.
    if (_loading || !date.isValid()) {
        JobEventGroup::setJobEventStartDate(date);
        return;
    }
    QDateTime day = XNSDate::calendarDate(date);
    // A chosen day with no time, picked at 14:05:09, becomes that day at 14:05:09.
    if (day.time() == QTime(0, 0))
        day = onDayWithTimeOf(day.date(), nowToTheSecond());

    // Only a start past the end moves both. For example, with a start of 9:00 and an end of 17:00
    // on a Monday, a new start on Wednesday keeps 9:00 and the end becomes Wednesday 17:00. A
    // negative old length counts as 0. A start at or before the end simply replaces the start and
    // leaves the end.
    if (_jobEventEndDate.isValid() && day > _jobEventEndDate) {
        const qint64 length = _jobEventStartDate.isValid()
            ? std::max<qint64>(_jobEventStartDate.secsTo(_jobEventEndDate), 0)
            : 0;
        _jobEventStartDate
            = _jobEventStartDate.isValid() ? onDayWithTimeOf(day.date(), _jobEventStartDate) : day;
        // The end moves by the same days, so an event across midnight keeps
        // its length instead of collapsing onto its start.
        setJobEventEndDate(_jobEventStartDate.addSecs(length));
    } else {
        _jobEventStartDate = day;
    }
    notifyChanged(QStringLiteral("jobEventStartDate"));
}

void TimedJobEvent::forceSetJobEventStartDate(const QDateTime &date)
{
    // Bypasses the loading check, the midnight rule, the move of the end and the announcement;
    // only calendarDate applies.
    _jobEventStartDate = XNSDate::calendarDate(date);
}

void TimedJobEvent::setOccurrenceDate(const QDateTime &date)
{
    _occurrenceDate = XNSDate::calendarDate(date);
}

// Money

double TimedJobEvent::jobEventEarnings() const
{
    // Seconds are not billed.
    double e = _jobEventRate * (double(_minutes) / 60.0) + _jobEventRate * double(_hours);
    // The unrounded amount is cached first and then replaced by the final one.
    _jobEventEarnings = e;
    // Rounding applies to the base amount before markup and discount. For example, rate 40 for 1 h
    // 30 min gives 60, a markup of 10 gives 66, and a discount of 10 then gives 59.4. Markup and
    // discount apply only when their flags equal 1.
    e = Currency::qrnfRoundCurrencyValue(e);
    if (_markup == 1)
        e = e + double(_markupRate) * e / 100.0;
    if (_discounted == 1)
        e = e + e * (double(_discountRate) / -100.0);
    _jobEventEarnings = e;
    return e;
}

QVariantList TimedJobEvent::userLogReportDictionaries() const
{
    struct Record {
        QString name;
        QDateTime startDate;
        qint64 totalSeconds = 0;
        bool started = false;
    };
    std::vector<Record> records;
    QHash<QString, std::size_t> byName;

    // byName indexes into records, so the report keeps the order in which names first appear.
    for (const UserLogPtr &entry : _userLog) {
        const QString &name = entry->user();
        if (entry->timerAction() == UserLog::TimerStarted) {
            // Starts with a null name are skipped, while an empty but non-null name still gets a
            // record.
            if (name.isNull())
                continue;
            auto found = byName.constFind(name);
            if (found == byName.constEnd()) {
                found = byName.insert(name, records.size());
                records.push_back(Record { name, {}, 0, false });
            }
            Record &record = records[*found];
            // A second start before a stop overwrites the first, so only the last start pairs with
            // the stop.
            record.startDate = entry->userLogDate();
            record.started = true;
        } else if (entry->timerAction() == UserLog::TimerStopped) {
            const auto found = name.isNull() ? byName.constEnd() : byName.constFind(name);
            // A stop counts only once per start: a second stop would otherwise
            // add the same span again.
            if (found == byName.constEnd() || !records[*found].started) {
                consoleLine(QStringLiteral("server:found end user log with no beginning, ignoring"));
                continue;
            }
            Record &record = records[*found];
            // A negative span counts as 0.
            const double span = std::max<qint64>(record.startDate.msecsTo(entry->userLogDate()), 0) / 1000.0;
            // The running total is floored to whole minutes after each pair: spans of 90 s and 90
            // s give 60, then floor(150 / 60) x 60 = 120.
            record.totalSeconds = qint64(std::floor((double(record.totalSeconds) + span) / 60.0)) * 60;
            record.started = false;
        }
    }

    // Every record carries the same rate, the event's hourly rate.
    const Decimal rate = XNSDecimalNumber::makeDecimalFromNumber(_jobEventRate);
    QVariantList report;
    report.reserve(qsizetype(records.size()));
    for (const Record &record : records) {
        QVariantMap dictionary {
            { QStringLiteral("totalTimeInterval"), QVariant::fromValue(Decimal(record.totalSeconds)) },
            { QStringLiteral("name"), record.name },
            { QStringLiteral("rate"), QVariant::fromValue(rate) },
        };
        // The start date is the user's last start; it is left out when that entry's date is
        // invalid.
        if (record.startDate.isValid())
            dictionary.insert(QStringLiteral("startDate"), record.startDate);
        report.append(dictionary);
    }
    return report;
}

// Stored forms

QVariantMap TimedJobEvent::dictionary() const
{
    QVariantMap dictionary = JobEvent::dictionary();
    QVariantList log;
    log.reserve(qsizetype(_userLog.size()));
    for (const UserLogPtr &entry : _userLog)
        log.append(entry->dictionary());
    dictionary.insert(kUserLog, log);
    // The occurrence date is written only when valid, while the keyed form below writes it in
    // every case.
    if (_occurrenceDate.isValid())
        dictionary.insert(kOccurrenceDate, _occurrenceDate);
    return dictionary;
}

void TimedJobEvent::appendLoadedEntry(const UserLogPtr &entry)
{
    insertInUserLogAtIndex(entry, qsizetype(_userLog.size()));
}

void TimedJobEvent::loadWithDictionary(const QVariantMap &dictionary)
{
    // The loading flag covers only the log and the occurrence date, not the base fields loaded
    // before it.
    JobEvent::loadWithDictionary(dictionary);
    setLoading(true);
    for (const QVariant &stored : dictionary.value(kUserLog).toList()) {
        // Stored entries that are not maps are skipped. The rest are appended after any entries
        // already held, and each is announced.
        if (stored.typeId() == QMetaType::QVariantMap)
            appendLoadedEntry(UserLog::loadWithDictionary(stored.toMap()));
    }
    setOccurrenceDate(plist::dateFromValue(dictionary.value(kOccurrenceDate)));
    setLoading(false);
}

void TimedJobEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    JobEvent::encodeWithCoder(coder);
    QVariantList log;
    log.reserve(qsizetype(_userLog.size()));
    for (const UserLogPtr &entry : _userLog)
        log.append(QVariant::fromValue(ObjectPtr(entry)));
    coder.encodeValue(log, kUserLog);
    coder.encodeValue(_occurrenceDate, kOccurrenceDate);
    // For readers of the archive only; never read back.
    coder.encodeString(nameWithProjectAndClientNames(), kNameWithProjectAndClientNames);
}

bool TimedJobEvent::initWithCoder(KeyedUnarchiver &coder)
{
    // Decoding continues even when the base fails; the result combines the base result and the
    // coder's error state.
    const bool decoded = JobEvent::initWithCoder(coder);
    setLoading(true);
    for (const QVariant &archived : coder.decodeValue(kUserLog).toList()) {
        // Archived objects that are not UserLog entries are dropped.
        if (auto entry = std::dynamic_pointer_cast<UserLog>(archived.value<ObjectPtr>()))
            appendLoadedEntry(entry);
    }
    setOccurrenceDate(coder.decodeAs<QDateTime>(kOccurrenceDate));
    setLoading(false);
    return decoded && !coder.hasError();
}

} // namespace tavrin
