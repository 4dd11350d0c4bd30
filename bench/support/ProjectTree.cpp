/*
 * Generates a seeded, nested property-list tree for a project. A Generator wraps one mt19937, and
 * events fills a list with event maps or group maps, each group's own events list recursing one
 * level deeper. Every value comes from that engine in call order, so the same seed reproduces the
 * same tree.
 */
#include "support/ProjectTree.h"

#include <QDateTime>
#include <QTimeZone>
#include <QVariantList>

#include <algorithm>
#include <iterator>
#include <random>

namespace tavrin::bench {

namespace {

// Groups are started only while depth is below this, so group nesting stops at depth 3.
constexpr int MaxGroupDepth = 3;

class Generator {
public:
    explicit Generator(std::uint32_t seed)
        : m_random(seed)
    { }

    // Fills a list with `count` job events, some of them inside groups.
    QVariantList events(int count, int depth)
    {
        QVariantList list;
        while (count > 0) {
            // A quarter of the time, with more than one event left, a group takes 2 to 41 of the
            // remaining events, clamped to what is left; count 10 with below(40) = 35 gives a
            // group of 10. The group map itself is not counted.
            if (depth < MaxGroupDepth && count > 1 && below(4) == 0) {
                const int inGroup = std::min(count, 2 + below(40));
                list.append(group(inGroup, depth + 1));
                count -= inGroup;
            } else {
                list.append(event());
                --count;
            }
        }
        return list;
    }

private:
    // Returns 0 to bound − 1 inclusive, so bound must be at least 1.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }
    double real(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }

    QString word()
    {
        // The accented and Japanese entries put non-ASCII text into names and notes.
        static const char *const words[] = { "Design", "Meeting", "Call", "Review", "Draft", "Travel",
            "Research", "Édition", "Übersetzung", "テスト", "Layout", "Support" };
        return QString::fromUtf8(words[below(int(std::size(words)))]);
    }

    QString sentence(int words)
    {
        QStringList parts;
        for (int i = 0; i < words; ++i)
            parts.append(word());
        return parts.join(QLatin1Char(' '));
    }

    // 32 hex digits with dashes before the 9th, 13th, 17th and 21st, giving an 8-4-4-4-12 layout
    // of 36 characters.
    QString identifier()
    {
        QString id;
        for (int i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20)
                id += QLatin1Char('-');
            id += QLatin1Char("0123456789ABCDEF"[below(16)]);
        }
        return id;
    }

    QDateTime date()
    {
        static const QDateTime start(QDate(2007, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Up to (2^30 − 1) × 400 ms, about 13.6 years after the start, plus 0 to 999 ms so dates
        // carry milliseconds; the qint64 cast keeps the product from overflowing int.
        return start.addMSecs(qint64(below(1 << 30)) * 400 + below(1000));
    }

    QVariantMap event()
    {
        const QDateTime begin = date();
        // Durations run from 60 to 28,859 s, and the end date is the start plus exactly that.
        const qint64 seconds = 60 + below(8 * 3600);
        QVariantList log;
        // One to three log entries, a minute apart from the event's start.
        for (int i = 0, entries = 1 + below(3); i < entries; ++i) {
            log.append(QVariantMap { { QStringLiteral("user"), word() },
                { QStringLiteral("userLogDate"), begin.addSecs(i * 60) },
                { QStringLiteral("timerAction"), qint64(below(3)) },
                { QStringLiteral("userId"), identifier() } });
        }
        // Braced initialisers are evaluated left to right, so the draws below happen in a fixed
        // order for each event.
        return QVariantMap {
            { QStringLiteral("jobEventName"), sentence(1 + below(3)) },
            { QStringLiteral("jobEventNotes"), sentence(below(12)) },
            { QStringLiteral("jobEventIdentifier"), identifier() },
            { QStringLiteral("jobEventStartDate"), begin },
            { QStringLiteral("jobEventEndDate"), begin.addSecs(seconds) },
            { QStringLiteral("jobEventSeconds"), seconds },
            { QStringLiteral("jobEventRate"), real(10, 250) },
            { QStringLiteral("jobEventQuantity"), real(0, 40) },
            { QStringLiteral("jobEventCost"), real(0, 5000) },
            { QStringLiteral("jobEventType"), qint64(below(5)) },
            { QStringLiteral("jobEventPaid"), qint64(below(2)) },
            { QStringLiteral("jobEventTaxable"), below(2) == 0 },
            { QStringLiteral("jobEventBillable"), below(5) != 0 },
            { QStringLiteral("jobEventInvoiced"), below(3) == 0 },
            { QStringLiteral("userLog"), log },
        };
    }

    QVariantMap group(int count, int depth)
    {
        return QVariantMap {
            { QStringLiteral("jobEventName"), sentence(2) },
            { QStringLiteral("jobEventIdentifier"), identifier() },
            { QStringLiteral("jobEventIsGroup"), true },
            { QStringLiteral("jobEventStartDate"), date() },
            { QStringLiteral("jobEvents"), events(count, depth) },
        };
    }

    std::mt19937 m_random;
};

} // namespace

QVariantMap makeProjectTree(int jobEvents, std::uint32_t seed)
{
    Generator generator(seed);
    return QVariantMap {
        { QStringLiteral("projectName"), QStringLiteral("Benchmark project") },
        { QStringLiteral("projectNumber"), qint64(1042) },
        { QStringLiteral("clientIdentifier"), QStringLiteral("C0FFEE00-0000-4000-8000-000000000001") },
        { QStringLiteral("projectStartDate"), QDateTime(QDate(2007, 3, 4), QTime(9, 0), QTimeZone::utc()) },
        { QStringLiteral("projectEstimate"), 12500.5 },
        { QStringLiteral("jobEvents"), generator.events(jobEvents, 0) },
    };
}

} // namespace tavrin::bench
