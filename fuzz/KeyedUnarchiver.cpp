// Feeds arbitrary bytes to the keyed unarchiver. Whatever it accepts must
// archive again and read back to the same archive, so a fault in either
// direction shows as a crash here, not only a sanitizer report.
#include "platform/Console.h"
#include "platform/Decimal.h"
#include "platform/KeyedArchiver.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tavrin;

// A leaf class that covers a date, a Decimal and a bool, so those value kinds go through the
// coder.
class FuzzLeaf : public Object {
public:
    QString className() const override { return QStringLiteral("L"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeValue(when, QStringLiteral("w"));
        coder.encodeValue(QVariant::fromValue(amount), QStringLiteral("a"));
        coder.encodeBool(flag, QStringLiteral("f"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        when = coder.decodeAs<QDateTime>(QStringLiteral("w"));
        amount = coder.decodeAs<Decimal>(QStringLiteral("a"));
        flag = coder.decodeBool(QStringLiteral("f"));
        return true;
    }
    QDateTime when;
    Decimal amount;
    bool flag = false;
};

// A node class that covers text, integer, double, a nested object, a vector of leaves and any
// value stored under a key beginning with '$'.
class FuzzNode : public Object {
public:
    QString className() const override { return QStringLiteral("N"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, QStringLiteral("n"));
        coder.encodeInt(count, QStringLiteral("c"));
        coder.encodeDouble(rate, QStringLiteral("r"));
        coder.encodeObject(child, QStringLiteral("o"));
        coder.encodeValue(
            KeyValueTraits<std::vector<std::shared_ptr<FuzzLeaf>>>::toVariant(leaves), QStringLiteral("l"));
        coder.encodeValue(anything, QStringLiteral("$v"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(QStringLiteral("n"));
        count = coder.decodeInt(QStringLiteral("c"));
        rate = coder.decodeDouble(QStringLiteral("r"));
        child = coder.decodeObject(QStringLiteral("o"));
        leaves = coder.decodeAs<std::vector<std::shared_ptr<FuzzLeaf>>>(QStringLiteral("l"));
        anything = coder.decodeValue(QStringLiteral("$v"));
        // Returning false for one count value exercises the path where a class refuses what it
        // decoded.
        return count != 666; // a class may refuse its values
    }
    QString name;
    qint64 count = 0;
    double rate = 0;
    ObjectPtr child;
    std::vector<std::shared_ptr<FuzzLeaf>> leaves;
    QVariant anything;
};

// The registrars map the names "L" and "N" to factories, so fuzz input naming them builds real
// objects.
const KeyedClassRegistrar leafRegistrar(QStringLiteral("L"), [] { return std::make_shared<FuzzLeaf>(); });
const KeyedClassRegistrar nodeRegistrar(QStringLiteral("N"), [] { return std::make_shared<FuzzNode>(); });

// Compares the second archive with the first, not with the input, as the input may be in a form
// the archiver never writes.
void requireStableRoundTrip(const QVariant &value)
{
    const Expected<QByteArray> once = KeyedArchiver::archive(value);
    if (!once)
        std::abort(); // what was read must be writable
    const Expected<QVariant> again = KeyedUnarchiver::unarchiveValue(*once);
    if (!again)
        std::abort();
    const Expected<QByteArray> twice = KeyedArchiver::archive(*again);
    if (!twice || *twice != *once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Silences the console once per process, so refused input does not flood the fuzzer's output.
    static const bool quiet = [] {
        setConsoleSink([](const QString &) {});
        return true;
    }();
    (void)quiet;
    // Wraps the fuzzer's buffer without copying; it is only read during this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const Expected<QVariant> value = KeyedUnarchiver::unarchiveValue(bytes, 1 << 20);
    if (value)
        requireStableRoundTrip(*value);
    (void)KeyedUnarchiver::unarchiveObject(bytes, 1 << 20);
    return 0;
}
