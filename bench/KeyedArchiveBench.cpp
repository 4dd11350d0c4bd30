// Keyed archiving of a project-sized tree of job events, against QCborValue
// alone on the same content. The keyed layer walks objects, asks each class to
// encode itself and makes objects back through the class registry; what that
// costs on top of CBOR itself is the number that matters ("ratio").
#include "platform/Decimal.h"
#include "platform/KeyedArchiver.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <random>

namespace {

using namespace tavrin;

// Small leaf class whose three fields go under the same keys in encodeWithCoder and toCbor, so the
// keyed path and the plain CBOR path carry the same content.
class BenchUserLog : public Object {
public:
    QString className() const override { return QStringLiteral("BenchUserLog"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(user, QStringLiteral("user"));
        coder.encodeValue(date, QStringLiteral("userLogDate"));
        coder.encodeInt(action, QStringLiteral("timerAction"));
    }
    // Always returns true: decoding does not check that the keys were present.
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        user = coder.decodeString(QStringLiteral("user"));
        date = coder.decodeAs<QDateTime>(QStringLiteral("userLogDate"));
        action = coder.decodeInt(QStringLiteral("timerAction"));
        return true;
    }
    // Builds the baseline map by hand, including a "$class" entry, so the plain CBOR carries the
    // class name just as the keyed form does.
    QCborMap toCbor() const
    {
        return QCborMap { { QStringLiteral("$class"), className() }, { QStringLiteral("user"), user },
            { QStringLiteral("userLogDate"), QCborValue(date) }, { QStringLiteral("timerAction"), action } };
    }

    QString user;
    QDateTime date;
    qint64 action = 0;
};

// The job event of the workload: scalar fields plus lists of user logs and child events, so the
// root object reaches the whole tree through children.
class BenchJobEvent : public Object {
public:
    QString className() const override { return QStringLiteral("BenchJobEvent"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, QStringLiteral("jobEventName"));
        coder.encodeString(notes, QStringLiteral("jobEventNotes"));
        coder.encodeString(identifier, QStringLiteral("uniqueIdentifier"));
        coder.encodeValue(start, QStringLiteral("jobEventStartDate"));
        coder.encodeValue(end, QStringLiteral("jobEventEndDate"));
        coder.encodeValue(modified, QStringLiteral("lastModifiedDate"));
        coder.encodeDouble(rate, QStringLiteral("jobEventRate"));
        coder.encodeDouble(markupRate, QStringLiteral("markupRate"));
        coder.encodeDouble(quantity, QStringLiteral("quantity"));
        coder.encodeInt(type, QStringLiteral("jobEventType"));
        coder.encodeInt(hours, QStringLiteral("hours"));
        coder.encodeInt(minutes, QStringLiteral("minutes"));
        coder.encodeInt(paid, QStringLiteral("jobEventPaid"));
        coder.encodeBool(nonBillable, QStringLiteral("nonBillable"));
        coder.encodeBool(isExpense, QStringLiteral("isExpense"));
        // Each vector of shared pointers becomes a QVariant through KeyValueTraits before
        // encodeValue. On decoding, decodeAs must name the same vector type to get the objects
        // back.
        coder.encodeValue(KeyValueTraits<std::vector<std::shared_ptr<BenchUserLog>>>::toVariant(userLog),
            QStringLiteral("userLog"));
        coder.encodeValue(KeyValueTraits<std::vector<std::shared_ptr<BenchJobEvent>>>::toVariant(children),
            QStringLiteral("children"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(QStringLiteral("jobEventName"));
        notes = coder.decodeString(QStringLiteral("jobEventNotes"));
        identifier = coder.decodeString(QStringLiteral("uniqueIdentifier"));
        start = coder.decodeAs<QDateTime>(QStringLiteral("jobEventStartDate"));
        end = coder.decodeAs<QDateTime>(QStringLiteral("jobEventEndDate"));
        modified = coder.decodeAs<QDateTime>(QStringLiteral("lastModifiedDate"));
        rate = coder.decodeDouble(QStringLiteral("jobEventRate"));
        markupRate = coder.decodeDouble(QStringLiteral("markupRate"));
        quantity = coder.decodeDouble(QStringLiteral("quantity"));
        type = coder.decodeInt(QStringLiteral("jobEventType"));
        hours = coder.decodeInt(QStringLiteral("hours"));
        minutes = coder.decodeInt(QStringLiteral("minutes"));
        paid = coder.decodeInt(QStringLiteral("jobEventPaid"));
        nonBillable = coder.decodeBool(QStringLiteral("nonBillable"));
        isExpense = coder.decodeBool(QStringLiteral("isExpense"));
        userLog = coder.decodeAs<std::vector<std::shared_ptr<BenchUserLog>>>(QStringLiteral("userLog"));
        // Children decode recursively, one level per tree level (four here: root, group, subgroup,
        // leaf).
        children = coder.decodeAs<std::vector<std::shared_ptr<BenchJobEvent>>>(QStringLiteral("children"));
        return true;
    }

    // The same content as plain CBOR, for the baseline.
    QCborMap toCbor() const
    {
        // Logs and children are converted first and nested as arrays, so the baseline walks the
        // same tree the keyed archive walks.
        QCborArray logs;
        for (const auto &log : userLog)
            logs.append(log->toCbor());
        QCborArray kids;
        for (const auto &child : children)
            kids.append(child->toCbor());
        return QCborMap { { QStringLiteral("$class"), className() }, { QStringLiteral("jobEventName"), name },
            { QStringLiteral("jobEventNotes"), notes }, { QStringLiteral("uniqueIdentifier"), identifier },
            { QStringLiteral("jobEventStartDate"), QCborValue(start) },
            { QStringLiteral("jobEventEndDate"), QCborValue(end) },
            { QStringLiteral("lastModifiedDate"), QCborValue(modified) },
            { QStringLiteral("jobEventRate"), rate }, { QStringLiteral("markupRate"), markupRate },
            { QStringLiteral("quantity"), quantity }, { QStringLiteral("jobEventType"), type },
            { QStringLiteral("hours"), hours }, { QStringLiteral("minutes"), minutes },
            { QStringLiteral("jobEventPaid"), paid }, { QStringLiteral("nonBillable"), nonBillable },
            { QStringLiteral("isExpense"), isExpense }, { QStringLiteral("userLog"), logs },
            { QStringLiteral("children"), kids } };
    }

    QString name, notes, identifier;
    QDateTime start, end, modified;
    double rate = 0, markupRate = 0, quantity = 0;
    qint64 type = 0, hours = 0, minutes = 0, paid = 0;
    bool nonBillable = false, isExpense = false;
    std::vector<std::shared_ptr<BenchUserLog>> userLog;
    std::vector<std::shared_ptr<BenchJobEvent>> children;
};

// Registers each class name with a factory at static initialisation. The names match what
// className returns, since decoding makes objects back through the registry by class name.
const KeyedClassRegistrar userLogRegistrar(
    QStringLiteral("BenchUserLog"), [] { return std::make_shared<BenchUserLog>(); });
const KeyedClassRegistrar jobEventRegistrar(
    QStringLiteral("BenchJobEvent"), [] { return std::make_shared<BenchJobEvent>(); });

// Builds a deterministic tree from a seed: one root, 20 groups, 10 subgroups in each and 100 leaf
// events per subgroup. That is 20,000 leaves plus 221 container events.
class ProjectWorkload {
public:
    static constexpr int Groups = 20;
    static constexpr int SubgroupsPerGroup = 10;
    static constexpr int EventsPerSubgroup = 100; // 20,000 events in all

    explicit ProjectWorkload(std::uint64_t seed)
        : m_random(seed)
    { }

    std::shared_ptr<BenchJobEvent> makeProject()
    {
        // Container events get no user logs; only leaves get between 0 and 3 of them.
        auto root = makeEvent(QStringLiteral("Work"), 0);
        for (int g = 0; g < Groups; ++g) {
            auto group = makeEvent(QStringLiteral("Phase %1").arg(g), 0);
            for (int s = 0; s < SubgroupsPerGroup; ++s) {
                auto subgroup = makeEvent(QStringLiteral("Task %1.%2").arg(g).arg(s), 0);
                for (int e = 0; e < EventsPerSubgroup; ++e)
                    subgroup->children.push_back(makeEvent(QStringLiteral("Session %1").arg(e), pick(0, 3)));
                group->children.push_back(subgroup);
            }
            root->children.push_back(group);
        }
        return root;
    }

private:
    std::shared_ptr<BenchJobEvent> makeEvent(const QString &name, int logCount)
    {
        auto event = std::make_shared<BenchJobEvent>();
        event->name = name;
        // A draw of 0 out of 0..3 gives empty notes, about one event in four. The rest get a text
        // naming the event and a revision from 1 to 99.
        event->notes = pick(0, 3) == 0
            ? QString()
            : QStringLiteral("Notes about %1, revision %2").arg(name).arg(pick(1, 99));
        // A random value in eight zero-padded hex digits, then a serial that grows with each event
        // made, so identifiers differ even when the random parts repeat. For example, 255 with
        // serial 7 gives "000000ff-7".
        event->identifier
            = QStringLiteral("%1-%2").arg(pick(0, 1 << 30), 8, 16, QLatin1Char('0')).arg(m_serial++);
        // Start times spread from a fixed epoch millisecond over up to 2^30 × 10 ms, about 124
        // days. The end falls 60 s to 8 hours later.
        const qint64 base = 1700000000000 + qint64(pick(0, 1 << 30)) * 10;
        event->start = QDateTime::fromMSecsSinceEpoch(base, Qt::UTC);
        event->end = QDateTime::fromMSecsSinceEpoch(base + pick(60, 28800) * 1000, Qt::UTC);
        // The modified date has a +1 hour offset instead of UTC, so both encoders also handle a
        // date with an offset.
        event->modified = QDateTime::fromMSecsSinceEpoch(base + pick(0, 1 << 20), Qt::OffsetFromUTC, 3600);
        // Rates run from 20.00 to 200.00 in cent steps, markup from 0.0 to 3.0, and quantity from
        // 0.25 to 250 in quarter steps.
        event->rate = pick(2000, 20000) / 100.0;
        event->markupRate = pick(0, 30) / 10.0;
        event->quantity = pick(1, 1000) / 4.0;
        event->type = pick(0, 6);
        event->hours = pick(0, 12);
        event->minutes = pick(0, 59);
        // paid is -1, 0 or 1. nonBillable and isExpense are each true for about one event in ten.
        event->paid = pick(-1, 1);
        event->nonBillable = pick(0, 9) == 0;
        event->isExpense = pick(0, 9) == 0;
        for (int i = 0; i < logCount; ++i) {
            auto log = std::make_shared<BenchUserLog>();
            log->user = QStringLiteral("user%1").arg(pick(1, 8));
            // Log dates are one minute apart from the event's start, and the action alternates 0,
            // 1, 0, and so on.
            log->date = event->start.addSecs(i * 60);
            log->action = i % 2;
            event->userLog.push_back(log);
        }
        return event;
    }

    // Makes a new distribution on each call, with both bounds inclusive. Every draw shares
    // m_random, so the order of calls in makeEvent fixes the content: reordering them changes the
    // whole workload.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    std::mt19937_64 m_random;
    int m_serial = 0;
};

// Built once, on first use: the object tree and a plain CBOR copy made from it, so the baseline
// holds the same content.
struct Fixture {
    std::shared_ptr<BenchJobEvent> project;
    QCborValue plain;

    static const Fixture &shared()
    {
        static const Fixture fixture = [] {
            Fixture f;
            f.project = ProjectWorkload(20240229).makeProject();
            // The conversion to CBOR happens here, once. The benchmark times only the encoding and
            // decoding of this value, not toCbor.
            f.plain = QCborValue(f.project->toCbor());
            return f;
        }();
        return fixture;
    }
};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One iteration: our encode + decode, then QCborValue's, each timed apart.
void BM_KeyedArchiveProjectVsQCbor(benchmark::State &state)
{
    const Fixture &fixture = Fixture::shared();
    const ObjectPtr root = fixture.project;
    double keyedEncode = 0, keyedDecode = 0, cborEncode = 0, cborDecode = 0;
    qint64 keyedBytes = 0, cborBytes = 0;
    // Each of the four phases is timed apart on the steady clock. The framework's own
    // per-iteration time covers all four plus the bookkeeping.
    for (auto _ : state) {
        auto t = Clock::now();
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root);
        keyedEncode += millisecondsSince(t);
        t = Clock::now();
        auto decoded = KeyedUnarchiver::unarchiveObject(data);
        keyedDecode += millisecondsSince(t);
        // A failed decode marks the run as an error, and the benchmark loop ends on its next
        // check.
        if (!decoded)
            state.SkipWithError(decoded.errorMessage().toStdString().c_str());
        benchmark::DoNotOptimize(decoded);

        t = Clock::now();
        const QByteArray plainData = fixture.plain.toCbor();
        cborEncode += millisecondsSince(t);
        t = Clock::now();
        QCborValue plainBack = QCborValue::fromCbor(plainData);
        cborDecode += millisecondsSince(t);
        benchmark::DoNotOptimize(plainBack);

        // Overwritten each iteration; the content never changes, so the last sizes stand for every
        // iteration.
        keyedBytes = data.size();
        cborBytes = plainData.size();
    }
    // Each accumulated time is divided by the iteration count, giving milliseconds per iteration.
    const double n = double(state.iterations());
    state.counters["keyed_encode_ms"] = keyedEncode / n;
    state.counters["keyed_decode_ms"] = keyedDecode / n;
    state.counters["cbor_encode_ms"] = cborEncode / n;
    state.counters["cbor_decode_ms"] = cborDecode / n;
    state.counters["keyed_ms"] = (keyedEncode + keyedDecode) / n;
    state.counters["cbor_ms"] = (cborEncode + cborDecode) / n;
    // Keyed total over CBOR total. For example, 30 ms keyed against 10 ms CBOR gives 3: the keyed
    // layer costs twice the CBOR work on top of it.
    state.counters["ratio"] = (keyedEncode + keyedDecode) / (cborEncode + cborDecode);
    state.counters["keyed_bytes"] = double(keyedBytes);
    state.counters["cbor_bytes"] = double(cborBytes);
}
BENCHMARK(BM_KeyedArchiveProjectVsQCbor)->Unit(benchmark::kMillisecond);

} // namespace
