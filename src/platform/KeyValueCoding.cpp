/*
 * Implements class key tables and key-path evaluation. A KeyTable indexes its own rows by key and
 * defers to its chain of base tables for keys it lacks, so lookups and key lists span the class
 * hierarchy. valueForKeyPath() builds a KeyPathWalker that splits the path at dots and asks
 * objects, maps and lists for one key at a time. Any '@' segment goes to an aggregate over a list.
 * Before computing, numeric aggregates pick one kind that fits all values: integer, Decimal or
 * double. Every failure is logged with the whole path and answers an invalid QVariant.
 */
#include "platform/KeyValueCoding.h"

#include "platform/Console.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

namespace tavrin {

KeyTable::KeyTable(std::vector<Entry> entries, const KeyTable *base)
    : m_entries(std::move(entries))
    , m_base(base)
{
    m_index.reserve(qsizetype(m_entries.size()));
    for (int i = 0; i < int(m_entries.size()); ++i) {
        Entry &entry = m_entries[std::size_t(i)];
        // A row without a setter is marked read-only whatever flags it came with, so the flag
        // always agrees with the setter.
        if (!entry.setter)
            entry.flags |= KeyFlagReadOnly;
        // A key listed twice is a slip in the table; the later row wins so the
        // table still answers one definite thing for it.
        m_index.insert(entry.key, i);
    }
}

const KeyTable::Entry *KeyTable::find(const QString &key) const
{
    // Searches this table, then each base in turn; the first table holding the key wins, which is
    // how a derived class overrides a base key.
    for (const KeyTable *table = this; table; table = table->m_base) {
        const auto it = table->m_index.constFind(key);
        if (it != table->m_index.constEnd())
            return &table->m_entries[std::size_t(*it)];
    }
    return nullptr;
}

QStringList KeyTable::keys() const
{
    // Base keys come first by recursion. The set drops keys repeated by a derived table or within
    // one table, so an overridden key keeps its base position.
    QStringList result = m_base ? m_base->keys() : QStringList();
    QSet<QString> seen(result.cbegin(), result.cend());
    for (const Entry &entry : m_entries) {
        if (!seen.contains(entry.key)) {
            seen.insert(entry.key);
            result.append(entry.key);
        }
    }
    return result;
}

namespace {

enum class NumberKind { Integer, Decimal, Double, NotANumber };

NumberKind numberKind(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return NumberKind::Integer;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Unsigned 64-bit values above qint64's maximum, such as 2^63, count as Decimal so an
        // integer sum never sees them wrapped.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()) ? NumberKind::Integer
                                                                                  : NumberKind::Decimal;
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberKind::Double;
    default:
        // Any other type is a number only if it holds a Decimal; strings, even numeric ones, are
        // not numbers.
        return value.typeId() == qMetaTypeId<Decimal>() ? NumberKind::Decimal : NumberKind::NotANumber;
    }
}

// Called only on values that numberKind has already classed as numbers.
Decimal decimalOf(const QVariant &value)
{
    Decimal out;
    KeyValueTraits<Decimal>::fromVariant(value, out);
    return out;
}

// Follows one key path; keeps the whole path for the messages it logs.
class KeyPathWalker {
public:
    explicit KeyPathWalker(QStringView wholePath)
        : m_wholePath(wholePath)
    { }

    // Each call consumes the segment before the first dot; an empty path answers the value reached
    // so far. An '@' segment takes the rest of the path as its argument.
    QVariant walk(const QVariant &target, QStringView path) const
    {
        if (path.isEmpty())
            return target;
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        const QStringView head = dot < 0 ? path : path.left(dot);
        const QStringView rest = dot < 0 ? QStringView() : path.mid(dot + 1);
        if (head.startsWith(QLatin1Char('@')))
            return applyOperator(target, head, rest);
        // An invalid intermediate value passes through valueOf as nil without a log line, so a
        // path through a nil answers nil quietly.
        return walk(valueOf(target, head.toString()), rest);
    }

    // An Object root is not a list, so its first segment must be a plain key; an empty path is
    // logged here, unlike in walk().
    QVariant walkObject(const Object &object, QStringView path) const
    {
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        const QStringView head = dot < 0 ? path : path.left(dot);
        if (head.isEmpty()) {
            fail(QStringLiteral("empty key"));
            return {};
        }
        if (head.startsWith(QLatin1Char('@'))) {
            fail(QStringLiteral("%1 needs a list, not %2").arg(head, object.className()));
            return {};
        }
        const QStringView rest = dot < 0 ? QStringView() : path.mid(dot + 1);
        return walk(object.valueForKey(head.toString()), rest);
    }

private:
    // One key of one value: a list answers its elements' values, in order,
    // nil included, so that positions still match the list.
    QVariant valueOf(const QVariant &target, const QString &key) const
    {
        if (!target.isValid())
            return {};
        const int type = target.typeId();
        // A null ObjectPtr answers nil as well.
        if (type == qMetaTypeId<ObjectPtr>()) {
            const ObjectPtr object = target.value<ObjectPtr>();
            return object ? object->valueForKey(key) : QVariant();
        }
        if (type == QMetaType::QVariantMap)
            return target.toMap().value(key);
        // Example: for [a, nil, b] and key "x" the answer is [a.x, nil, b.x], still three
        // elements; nested lists map recursively.
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            const QVariantList list = target.toList();
            QVariantList mapped;
            mapped.reserve(list.size());
            for (const QVariant &element : list)
                mapped.append(valueOf(element, key));
            return mapped;
        }
        fail(QStringLiteral("a value of type %1 has no key \"%2\"")
                 .arg(QLatin1String(target.typeName()), key));
        return {};
    }

    QVariant applyOperator(const QVariant &target, QStringView op, QStringView rest) const
    {
        if (!target.isValid())
            return {};
        const int type = target.typeId();
        if (type != QMetaType::QVariantList && type != QMetaType::QStringList) {
            fail(QStringLiteral("%1 needs a list").arg(op));
            return {};
        }
        const QVariantList list = target.toList();
        // @count counts the list itself, nil elements included, and ignores the rest of the path.
        if (op == u"@count")
            return QVariant(qint64(list.size()));

        QVariantList values;
        values.reserve(list.size());
        // Each element is walked with the rest of the path and nil results are left out; with an
        // empty rest the elements themselves are aggregated.
        for (const QVariant &element : list) {
            QVariant value = walk(element, rest);
            if (value.isValid())
                values.append(std::move(value));
        }
        if (op == u"@sum")
            return sum(values, op);
        if (op == u"@avg")
            return average(values, op);
        if (op == u"@min")
            return extreme(values, op, -1);
        if (op == u"@max")
            return extreme(values, op, 1);
        fail(QStringLiteral("unknown operator %1").arg(op));
        return {};
    }

    // The kind that every value fits in; NotANumber when one is not a number.
    static NumberKind commonKind(const QVariantList &values)
    {
        // Starting at Integer makes an empty list sum to 0. Double wins over everything: [1,
        // Decimal, 2.5] and [2.5, Decimal] are both Double, while [Decimal, 1] stays Decimal.
        NumberKind kind = NumberKind::Integer;
        for (const QVariant &value : values) {
            const NumberKind next = numberKind(value);
            if (next == NumberKind::NotANumber)
                return NumberKind::NotANumber;
            if (next == NumberKind::Double || kind == NumberKind::Double)
                kind = NumberKind::Double;
            else if (next == NumberKind::Decimal)
                kind = NumberKind::Decimal;
        }
        return kind;
    }

    static Decimal decimalSum(const QVariantList &values)
    {
        Decimal total;
        for (const QVariant &value : values)
            total += decimalOf(value);
        return total;
    }

    QVariant sum(const QVariantList &values, QStringView op) const
    {
        switch (commonKind(values)) {
        case NumberKind::Integer: {
            qint64 total = 0;
            for (const QVariant &value : values) {
                // On overflow the whole list is summed again as Decimal; INT64_MAX plus 1 answers
                // a Decimal.
                if (__builtin_add_overflow(total, value.toLongLong(), &total))
                    return QVariant::fromValue(decimalSum(values)); // exact beyond 64 bits
            }
            return QVariant(total);
        }
        case NumberKind::Decimal:
            return QVariant::fromValue(decimalSum(values));
        case NumberKind::Double: {
            double total = 0;
            for (const QVariant &value : values)
                total += value.typeId() == qMetaTypeId<Decimal>() ? value.value<Decimal>().toDouble()
                                                                  : value.toDouble();
            return QVariant(total);
        }
        case NumberKind::NotANumber:
            break;
        }
        fail(QStringLiteral("%1 over values that are not all numbers").arg(op));
        return {};
    }

    QVariant average(const QVariantList &values, QStringView op) const
    {
        if (values.isEmpty())
            return {};
        const QVariant total = sum(values, op);
        if (!total.isValid())
            return {};
        // An integer sum is averaged as a double, so [1, 2] gives 1.5; a Decimal sum, including
        // one from integer overflow, stays Decimal.
        if (total.typeId() == qMetaTypeId<Decimal>())
            return QVariant::fromValue(total.value<Decimal>() / Decimal(qint64(values.size())));
        return QVariant(total.toDouble() / double(values.size()));
    }

    // -1 for the least value, 1 for the greatest; numbers, dates and strings,
    // each compared only with its own kind.
    QVariant extreme(const QVariantList &values, QStringView op, int direction) const
    {
        if (values.isEmpty())
            return {};
        const NumberKind kind = commonKind(values);
        qsizetype best = 0;
        // Starting at the first value checks that it is comparable at all.
        for (qsizetype i = 0; i < values.size(); ++i) {
            // The first pass compares values[0] with itself, so a lone NaN or a lone value of a
            // type that cannot be compared still fails.
            const auto order = compare(values[i], values[best], kind);
            if (!order) {
                fail(QStringLiteral("%1 over values that cannot be compared").arg(op));
                return {};
            }
            // Only a strictly better value replaces best, so ties keep the earliest.
            if (*order * direction > 0)
                best = i;
        }
        return values[best];
    }

    static std::optional<int> compare(const QVariant &a, const QVariant &b, NumberKind kind)
    {
        // Numbers are compared in their common kind; only non-numbers reach the type checks below.
        switch (kind) {
        case NumberKind::Integer: {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case NumberKind::Decimal:
            return decimalOf(a).compare(decimalOf(b));
        case NumberKind::Double: {
            double x = 0, y = 0;
            KeyValueTraits<double>::fromVariant(a, x);
            KeyValueTraits<double>::fromVariant(b, y);
            // NaN has no order, so the aggregate fails.
            if (std::isnan(x) || std::isnan(y))
                return std::nullopt;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case NumberKind::NotANumber:
            break;
        }
        // Values of different types, such as a string and a date, cannot be compared.
        if (a.typeId() != b.typeId())
            return std::nullopt;
        if (a.typeId() == QMetaType::QDateTime) {
            // Dates are compared as instants, so different UTC offsets compare correctly.
            const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (a.typeId() == QMetaType::QString) {
            const int c = a.toString().compare(b.toString());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return std::nullopt;
    }

    void fail(const QString &why) const
    {
        consoleLine(QStringLiteral("key path \"%1\": %2").arg(m_wholePath, why));
    }

    // A view onto the caller's path, which outlives the walker because each walker lives for a
    // single valueForKeyPath call.
    QStringView m_wholePath;
};

} // namespace

QVariant valueForKeyPath(const QVariant &root, QStringView keyPath)
{
    return KeyPathWalker(keyPath).walk(root, keyPath);
}

QVariant valueForKeyPath(const Object &root, QStringView keyPath)
{
    return KeyPathWalker(keyPath).walkObject(root, keyPath);
}

} // namespace tavrin
