/*
 * Turns one CBOR byte array into a tree of QVariants: integers, doubles, bools, byte and text
 * strings, lists, maps, dates, Decimals and objects. KeyedDecoder walks the stream recursively
 * from readRoot through readValue. Each value, and each map key, spends one unit of a value
 * budget, and each array or map adds one nesting level; the first fault ends the read and only its
 * message, with the byte offset, is kept. A map carrying a "$class" text key becomes an object:
 * its other entries go into a KeyedUnarchiver, which the registered class's initWithCoder reads by
 * key through find and the typed decode methods. unarchiveValue and unarchiveObject check the size
 * limit, run the decoder, and turn its error or any std::exception into an Expected error.
 */
#include "platform/Decimal.h"
#include "platform/IsoDateText.h"
#include "platform/KeyedArchiver.h"

#include <QCborStreamReader>
#include <QDateTime>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <exception>

namespace tavrin {

namespace {

// Computes 10^n by recursion at compile time; n must not be negative. For example, pow10(3) is 10
// * 10 * 10 * 1 = 1000.
constexpr unsigned __int128 pow10(int n)
{
    return n == 0 ? 1 : 10 * pow10(n - 1);
}
// Mantissas must stay strictly below this value, so the largest magnitude accepted is MaxDigits
// nines.
constexpr unsigned __int128 DecimalMantissaLimit = pow10(Decimal::MaxDigits);

using Entries = std::vector<std::pair<QString, QVariant>>;

// Keys are compared as exact QStrings, so keys that differ only in case count as distinct.
bool hasDuplicateKeys(const Entries &entries)
{
    // Pairwise for the small maps objects are; hashed when a map is large, so
    // that a hostile map of many keys costs linear time.
    if (entries.size() <= 16) {
        // Each pair is compared once; 16 entries take 120 comparisons.
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (std::size_t j = i + 1; j < entries.size(); ++j)
                if (entries[i].first == entries[j].first)
                    return true;
        return false;
    }
    QSet<QString> seen;
    seen.reserve(qsizetype(entries.size()));
    for (const auto &entry : entries) {
        // The test comes before the insert, so the second occurrence of a key is caught and ends
        // the scan.
        if (seen.contains(entry.first))
            return true;
        seen.insert(entry.first);
    }
    return false;
}

} // namespace

// Reads one archive straight from CBOR with limits of its own: every declared
// length is checked against the bytes that are left before anything is
// reserved, nesting is bounded, and the first fault ends the read.
class KeyedDecoder {
public:
    // maxValues is both the starting budget and the number quoted in the "more than N values"
    // message. m_size is used to measure unread bytes and trailing data.
    KeyedDecoder(const QByteArray &data, qsizetype maxValues)
        : m_reader(data)
        , m_size(data.size())
        , m_valuesLeft(maxValues)
        , m_maxValues(maxValues)
    { }

    // Reads exactly one top-level value. On false, error() holds the first fault.
    bool readRoot(QVariant &out)
    {
        if (!readValue(out))
            return false;
        // Trailing bytes are an error, not ignored. For example, a 10-byte input whose value ends
        // at offset 7 fails with "3 bytes after the archive's value".
        if (m_reader.currentOffset() != m_size)
            return fail(
                QStringLiteral("%1 bytes after the archive's value").arg(m_size - m_reader.currentOffset()));
        return true;
    }

    const QString &error() const { return m_error; }

private:
    // Budget is spent before the type is looked at, so a wide or deep tree fails with "more than N
    // values" as soon as the budget is used up.
    bool readValue(QVariant &out)
    {
        if (!spendValue())
            return false;
        switch (m_reader.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            return readInteger(out);
        case QCborStreamReader::ByteString: {
            QByteArray bytes;
            if (!readBytes(bytes))
                return false;
            out = QVariant(std::move(bytes));
            return true;
        }
        case QCborStreamReader::TextString: {
            QString text;
            if (!readText(text))
                return false;
            out = QVariant(std::move(text));
            return true;
        }
        case QCborStreamReader::Array:
            return readArray(out);
        case QCborStreamReader::Map:
            return readMap(out);
        case QCborStreamReader::Tag:
            return readTagged(out);
        case QCborStreamReader::SimpleType:
            return readSimple(out);
        case QCborStreamReader::Float16:
            // Half and single floats are widened, so every floating value reaches callers as
            // QMetaType::Double.
            out = QVariant(double(m_reader.toFloat16()));
            return advance();
        case QCborStreamReader::Float:
            out = QVariant(double(m_reader.toFloat()));
            return advance();
        case QCborStreamReader::Double:
            out = QVariant(m_reader.toDouble());
            return advance();
        case QCborStreamReader::Invalid:
            break;
        }
        return failRead();
    }

    // Unsigned values up to INT64_MAX become qint64, and larger ones stay quint64, so no value is
    // lost.
    bool readInteger(QVariant &out)
    {
        if (m_reader.isUnsignedInteger()) {
            const quint64 value = m_reader.toUnsignedInteger();
            out = value <= quint64(std::numeric_limits<qint64>::max()) ? QVariant(qint64(value))
                                                                       : QVariant(value);
            return advance();
        }
        const quint64 magnitude = quint64(m_reader.toNegativeInteger());
        // A magnitude of 0 means -2^64, and anything above 2^63 is below INT64_MIN. Exactly 2^63
        // passes: 0 - magnitude wraps to 2^63, which qint64 reads as INT64_MIN.
        if (magnitude == 0 || magnitude > quint64(1) << 63)
            return fail(QStringLiteral("a negative integer below the 64-bit range"));
        out = QVariant(qint64(0 - magnitude));
        return advance();
    }

    bool readText(QString &out)
    {
        // The chunks of an indefinite-length string are joined. The loop ends on any status other
        // than Ok, and endOfString decides whether that status means success.
        auto chunk = m_reader.readString();
        out = QStringLiteral(""); // empty text is an empty string, not nil
        while (chunk.status == QCborStreamReader::Ok) {
            if (out.isEmpty())
                out = std::move(chunk.data);
            else
                out += chunk.data;
            chunk = m_reader.readString();
        }
        // If the only chunk moved in was null, the result is reset to empty text, so decoded text
        // is never null.
        if (out.isNull())
            out = QStringLiteral("");
        return endOfString(chunk.status);
    }

    bool readBytes(QByteArray &out)
    {
        auto chunk = m_reader.readByteArray();
        // Starts as non-null empty bytes, so an empty byte string decodes as empty bytes rather
        // than null.
        out = QByteArray("");
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = m_reader.readByteArray();
        }
        return endOfString(chunk.status);
    }

    // Qt 6.4 can answer "end of string" for a string cut short by a stray
    // break byte, with the error set and the reader left where it was; taken
    // at its word, a list around it would read the same string forever.
    bool endOfString(QCborStreamReader::StringResultCode status)
    {
        // Succeeds only when the string ended and the reader holds no error. Anything else goes
        // through failRead, which ends the whole read.
        return (status == QCborStreamReader::EndOfString && m_reader.lastError() == QCborError::NoError)
            || failRead();
    }

    bool readSimple(QVariant &out)
    {
        // Null and undefined both become an invalid QVariant, which unarchiveObject and the decode
        // methods treat as no value.
        switch (m_reader.toSimpleType()) {
        case QCborSimpleType::False:
            out = QVariant(false);
            break;
        case QCborSimpleType::True:
            out = QVariant(true);
            break;
        case QCborSimpleType::Null:
        case QCborSimpleType::Undefined:
            out = QVariant();
            break;
        default:
            return fail(QStringLiteral("an unknown simple value"));
        }
        return advance();
    }

    // A declared count is a claim, not a promise: never reserve more elements
    // than there are bytes left to hold them.
    qsizetype plausibleCount(qsizetype bytesPerElement)
    {
        // Containers of indefinite length reserve nothing and grow as they are read.
        if (!m_reader.isLengthKnown())
            return 0;
        const quint64 declared = m_reader.length();
        // An element needs at least one byte and a map pair at least two. A map declaring a
        // million pairs with 100 bytes left reserves 50.
        const quint64 left = quint64(m_size - m_reader.currentOffset()) / quint64(bytesPerElement);
        return qsizetype(std::min(declared, left));
    }

    bool readArray(QVariant &out)
    {
        if (!enter())
            return false;
        QVariantList list;
        // The reservation is also capped by the remaining budget, since each element will spend
        // one unit.
        list.reserve(std::min(plausibleCount(1), m_valuesLeft));
        if (!m_reader.enterContainer())
            return failRead();
        // The loop also stops on a reader error without reporting it; leaveContainer reports it
        // afterwards.
        while (m_reader.hasNext() && m_reader.lastError() == QCborError::NoError) {
            QVariant element;
            if (!readValue(element))
                return false;
            list.append(std::move(element));
        }
        if (!leaveContainer())
            return false;
        out = QVariant(std::move(list));
        return true;
    }

    bool readMap(QVariant &out)
    {
        if (!enter())
            return false;
        Entries entries;
        // Each pair spends at least two units (key and value), so the budget is halved.
        entries.reserve(std::size_t(std::min(plausibleCount(2), m_valuesLeft / 2)));
        if (!m_reader.enterContainer())
            return failRead();
        QString className;
        bool isObject = false;
        while (m_reader.hasNext() && m_reader.lastError() == QCborError::NoError) {
            if (m_reader.type() != QCborStreamReader::TextString)
                return fail(QStringLiteral("a map key that is not text"));
            // The key is read with readText, not readValue, so its unit of budget is spent here.
            if (!spendValue())
                return false;
            QString key;
            if (!readText(key))
                return false;
            // Keys starting with '$' are reserved. "$class" names the class, "$$" escapes a
            // literal dollar, and anything else fails. For example, "$$price" is stored as
            // "$price".
            if (key.startsWith(QLatin1Char('$'))) {
                if (key == u"$class") {
                    if (isObject)
                        return fail(QStringLiteral("\"$class\" twice in one map"));
                    if (m_reader.type() != QCborStreamReader::TextString)
                        return fail(QStringLiteral("a \"$class\" that is not text"));
                    if (!readText(className))
                        return false;
                    isObject = true;
                    // "$class" is not stored among the entries, so the class sees only its own
                    // keys.
                    continue;
                }
                if (!key.startsWith(u"$$"))
                    return fail(QStringLiteral("the reserved key \"%1\"").arg(key));
                key.remove(0, 1);
            }
            QVariant value;
            if (!readValue(value))
                return false;
            entries.emplace_back(std::move(key), std::move(value));
        }
        if (!leaveContainer())
            return false;
        // Duplicates are checked once the whole map is read, on the unescaped keys.
        if (hasDuplicateKeys(entries))
            return fail(QStringLiteral("a map with a key given twice"));
        // Plain maps go into a QVariantMap, which orders its entries by key, so the archive's
        // order is kept only for objects.
        if (isObject)
            return makeObject(className, std::move(entries), out);
        QVariantMap map;
        for (auto &entry : entries)
            map.insert(std::move(entry.first), std::move(entry.second));
        out = QVariant(std::move(map));
        return true;
    }

    // The entries are handed, in archive order, to a fresh KeyedUnarchiver. The read fails, naming
    // the class, either when initWithCoder returns false or when a decode call recorded an error
    // such as a wrong type.
    bool makeObject(const QString &className, Entries entries, QVariant &out)
    {
        const ObjectPtr object = KeyedClassRegistry::make(className);
        if (!object)
            return fail(QStringLiteral("unknown class \"%1\"").arg(className));
        KeyedUnarchiver coder;
        coder.m_entries = std::move(entries);
        if (!object->initWithCoder(coder))
            return fail(QStringLiteral("%1 refused its archived values").arg(className));
        if (coder.hasError())
            return fail(QStringLiteral("%1: %2").arg(className, coder.errorMessage()));
        out = QVariant::fromValue(object);
        return true;
    }

    bool readTagged(QVariant &out)
    {
        // The tag number is taken before advancing, so the readers below start at the tagged
        // content itself.
        const quint64 tag = quint64(m_reader.toTag());
        if (!advance())
            return false;
        switch (tag) {
        case quint64(QCborKnownTags::DateTimeString):
            return readDateText(out);
        case quint64(QCborKnownTags::UnixTime_t):
            return readEpochTime(out);
        case quint64(QCborKnownTags::Decimal):
            return readDecimal(out);
        default:
            // Only the three tags above are understood. Any other tag fails here, including a
            // bignum outside a decimal.
            return fail(QStringLiteral("unsupported tag %1").arg(tag));
        }
    }

    bool readDateText(QVariant &out)
    {
        if (m_reader.type() != QCborStreamReader::TextString)
            return fail(QStringLiteral("a date (tag 0) that is not text"));
        QString text;
        if (!readText(text))
            return false;
        const QDateTime dateTime = IsoDateText::parse(text);
        if (!dateTime.isValid())
            return fail(QStringLiteral("the date text \"%1\" is not a date").arg(text.left(40)));
        out = QVariant(dateTime);
        return true;
    }

    // Tag 1 takes integer or floating seconds since the epoch, in UTC, rounded to the nearest
    // millisecond: 1.2345 seconds becomes 1235 ms.
    bool readEpochTime(QVariant &out)
    {
        double seconds = 0;
        if (m_reader.isUnsignedInteger() || m_reader.isNegativeInteger()) {
            QVariant integer;
            if (!readInteger(integer))
                return false;
            seconds = integer.toDouble();
        } else if (m_reader.isFloat16() || m_reader.isFloat() || m_reader.isDouble()) {
            QVariant number;
            if (!readValue(number))
                return false;
            seconds = number.toDouble();
        } else {
            return fail(QStringLiteral("a date (tag 1) that is not a number"));
        }
        // About +-290,000 years: beyond that no date is meant, and the
        // milliseconds would no longer fit.
        if (!(std::abs(seconds) < 9.0e12))
            return fail(QStringLiteral("a date (tag 1) out of range"));
        out = QVariant(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC));
        return true;
    }

    bool readDecimal(QVariant &out)
    {
        // Tag 4 must be a two-element array of definite length. In CBOR, [-2, 12345] stands for
        // 12345 × 10^-2, which is 123.45.
        if (m_reader.type() != QCborStreamReader::Array || !m_reader.isLengthKnown()
            || m_reader.length() != 2)
            return fail(QStringLiteral("a decimal (tag 4) that is not [exponent, mantissa]"));
        if (!m_reader.enterContainer())
            return failRead();
        if (!m_reader.isInteger())
            return fail(QStringLiteral("a decimal exponent that is not an integer"));
        QVariant exponentValue;
        if (!readInteger(exponentValue))
            return false;
        const qint64 exponent = exponentValue.toLongLong();
        // The type check rejects an exponent that readInteger kept as quint64 because it is above
        // INT64_MAX.
        if (exponentValue.typeId() != QMetaType::LongLong || exponent < Decimal::MinExponent
            || exponent > Decimal::MaxExponent)
            return fail(QStringLiteral("a decimal exponent out of range"));

        Decimal decimal;
        // A floating mantissa is accepted only as NaN, which gives Decimal::notANumber().
        // failIfClear keeps the earlier message if readValue itself failed.
        if (m_reader.isFloat16() || m_reader.isFloat() || m_reader.isDouble()) {
            QVariant number;
            if (!readValue(number) || !std::isnan(number.toDouble()))
                return failIfClear(QStringLiteral("a decimal mantissa that is a fraction"));
            decimal = Decimal::notANumber();
        } else {
            unsigned __int128 magnitude = 0;
            bool negative = false;
            if (!readMantissa(magnitude, negative))
                return false;
            // The limit covers plain and bignum mantissas alike, so a magnitude of exactly
            // 10^MaxDigits fails.
            if (magnitude >= DecimalMantissaLimit)
                return fail(
                    QStringLiteral("a decimal mantissa of more than %1 digits").arg(Decimal::MaxDigits));
            decimal = Decimal::fromParts(magnitude, int(exponent), negative);
        }
        if (!leaveContainer())
            return false;
        out = QVariant::fromValue(decimal);
        return true;
    }

    // Produces sign and magnitude separately, from an unsigned integer, a negative integer or a
    // tagged bignum byte string.
    bool readMantissa(unsigned __int128 &magnitude, bool &negative)
    {
        if (m_reader.isUnsignedInteger()) {
            magnitude = m_reader.toUnsignedInteger();
            negative = false;
            return advance();
        }
        if (m_reader.isNegativeInteger()) {
            const quint64 raw = quint64(m_reader.toNegativeInteger());
            magnitude = raw == 0 ? (unsigned __int128)(1) << 64 : raw; // 0 stands for -2^64
            negative = true;
            return advance();
        }
        if (!m_reader.isTag())
            return fail(QStringLiteral("a decimal mantissa that is not an integer"));
        const quint64 tag = quint64(m_reader.toTag());
        if (tag != quint64(QCborKnownTags::PositiveBignum) && tag != quint64(QCborKnownTags::NegativeBignum))
            return fail(QStringLiteral("a decimal mantissa with tag %1").arg(tag));
        if (!advance())
            return false;
        if (m_reader.type() != QCborStreamReader::ByteString)
            return fail(QStringLiteral("a bignum that is not a byte string"));
        QByteArray bytes;
        if (!readBytes(bytes))
            return false;
        // Leading zero bytes are skipped, so only significant bytes count toward the 16-byte
        // limit. A 20-byte bignum with four leading zeros is accepted.
        qsizetype first = 0;
        while (first < bytes.size() && bytes[first] == 0)
            ++first;
        if (bytes.size() - first > 16)
            return fail(QStringLiteral("a decimal mantissa of more than %1 digits").arg(Decimal::MaxDigits));
        unsigned __int128 value = 0;
        // Bytes are big-endian: 01 00 gives 256.
        for (qsizetype i = first; i < bytes.size(); ++i)
            value = (value << 8) | quint8(bytes[i]);
        negative = tag == quint64(QCborKnownTags::NegativeBignum);
        // A negative bignum encodes -1 - n, so the magnitude is value + 1. An all-ones value would
        // wrap to zero, so it is rejected.
        if (negative && value == ~(unsigned __int128)(0))
            return fail(QStringLiteral("a decimal mantissa of more than %1 digits").arg(Decimal::MaxDigits));
        magnitude = negative ? value + 1 : value;
        return true;
    }

    bool spendValue()
    {
        if (m_valuesLeft <= 0)
            return fail(QStringLiteral("more than %1 values").arg(m_maxValues));
        --m_valuesLeft;
        return true;
    }

    // m_depth counts open containers: it rises here and falls in leaveContainer. Because the test
    // is a strict >, exactly MaxDepth nested containers are allowed.
    bool enter()
    {
        if (++m_depth > KeyedUnarchiver::MaxDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(KeyedUnarchiver::MaxDepth));
        return true;
    }

    bool leaveContainer()
    {
        // The reader's error is checked first, because the element loops stop on an error without
        // reporting it.
        if (m_reader.lastError() != QCborError::NoError || !m_reader.leaveContainer())
            return failRead();
        --m_depth;
        return true;
    }

    // Moves past the current item; a reader failure becomes the recorded fault.
    bool advance() { return m_reader.next() || failRead(); }

    bool failRead()
    {
        const QCborError error = m_reader.lastError();
        return fail(error == QCborError::NoError ? QStringLiteral("unreadable data") : error.toString());
    }

    // Used where the reader may already have recorded a more precise fault, which is then kept.
    bool failIfClear(const QString &why) { return m_error.isEmpty() ? fail(why) : false; }

    // Only the first fault is kept, with the offset where it was noticed. Later calls still return
    // false, so callers just pass false up.
    bool fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at byte %2").arg(why).arg(m_reader.currentOffset());
        return false;
    }

    QCborStreamReader m_reader;
    qsizetype m_size = 0;
    qsizetype m_valuesLeft = 0;
    qsizetype m_maxValues = 0;
    int m_depth = 0;
    QString m_error;
};

// The size limit is checked before any parsing, and empty data is an error rather than null. A
// maxValues of zero or less falls back to defaultMaxValues(maxBytes).
Expected<QVariant> KeyedUnarchiver::unarchiveValue(
    const QByteArray &data, qsizetype maxBytes, qsizetype maxValues)
{
    const QString prefix = QStringLiteral("keyed archive: ");
    if (data.size() > maxBytes)
        return makeError(
            prefix + QStringLiteral("%1 bytes is more than the limit of %2").arg(data.size()).arg(maxBytes));
    if (data.isEmpty())
        return makeError(prefix + QStringLiteral("no data"));
    KeyedDecoder decoder(data, maxValues > 0 ? maxValues : defaultMaxValues(maxBytes));
    QVariant root;
    // The try covers the whole decode, because initWithCoder runs in the middle of it.
    try {
        if (!decoder.readRoot(root))
            return makeError(prefix + decoder.error());
    } catch (const std::exception &e) {
        // A class's initWithCoder is foreign code; what it throws stays here.
        return makeError(prefix + QString::fromLocal8Bit(e.what()));
    }
    return root;
}

Expected<ObjectPtr> KeyedUnarchiver::unarchiveObject(
    const QByteArray &data, qsizetype maxBytes, qsizetype maxValues)
{
    // A null or undefined root gives a null ObjectPtr without error. Any root that is not an
    // object is an error naming its type.
    Expected<QVariant> root = unarchiveValue(data, maxBytes, maxValues);
    if (!root)
        return root.error();
    if (!root->isValid())
        return ObjectPtr();
    if (root->typeId() != qMetaTypeId<ObjectPtr>())
        return makeError(QStringLiteral("keyed archive: the root is a %1, not an object")
                             .arg(QLatin1String(root->typeName())));
    return root->value<ObjectPtr>();
}

// Searches the entries circularly, starting just after the last match, so a class reading keys in
// archive order finds each one at the first compare. A miss checks every entry once. With entries
// a, b, c, finding b makes the next search start at c.
const QVariant *KeyedUnarchiver::find(const QString &key) const
{
    const std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t index = m_nextIndex + i;
        if (index >= count)
            index -= count;
        if (m_entries[index].first == key) {
            m_nextIndex = index + 1 == count ? 0 : index + 1;
            return &m_entries[index].second;
        }
    }
    return nullptr;
}

// Only the first mismatch is recorded. makeObject turns it into a failure of the whole archive
// after initWithCoder returns.
void KeyedUnarchiver::wrongType(const QString &key, const QVariant &value) const
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("key \"%1\" holds a value of the wrong type (%2)")
                      .arg(key, QLatin1String(value.typeName()));
}

// Moves the search cursor past the key, just like any other lookup.
bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return find(key) != nullptr;
}

// Returns a value of any type, unchecked. A missing or null value gives an invalid QVariant.
QVariant KeyedUnarchiver::decodeValue(const QString &key) const
{
    const QVariant *value = find(key);
    return value ? *value : QVariant();
}

// A missing or null value gives null with no error; any non-object value records a wrong type.
ObjectPtr KeyedUnarchiver::decodeObject(const QString &key) const
{
    const QVariant *value = find(key);
    if (!value || !value->isValid())
        return nullptr;
    if (value->typeId() != qMetaTypeId<ObjectPtr>()) {
        wrongType(key, *value);
        return nullptr;
    }
    return value->value<ObjectPtr>();
}

bool KeyedUnarchiver::decodeBool(const QString &key) const
{
    const QVariant *value = find(key);
    if (!value || !value->isValid())
        return false;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    // A nonzero value from either conversion counts as true, which covers both qint64 and quint64
    // values.
    if (value->typeId() == QMetaType::LongLong || value->typeId() == QMetaType::ULongLong)
        return value->toLongLong() != 0 || value->toULongLong() != 0;
    wrongType(key, *value);
    return false;
}

// Accepts qint64, bools (as 0 or 1), and doubles that hold whole numbers in the qint64 range. A
// quint64 or a string records a wrong type and gives 0.
qint64 KeyedUnarchiver::decodeInt(const QString &key) const
{
    const QVariant *value = find(key);
    if (!value || !value->isValid())
        return 0;
    switch (value->typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return value->toLongLong();
    case QMetaType::Double: {
        // A whole number written as a double is still that number.
        const double number = value->toDouble();
        // The bounds are -2^63 inclusive and 2^63 exclusive. So 3.0 gives 3, while 3.5, NaN or
        // 1e19 records a wrong type.
        if (number == std::trunc(number) && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return qint64(number);
        break;
    }
    default:
        break;
    }
    wrongType(key, *value);
    return 0;
}

double KeyedUnarchiver::decodeDouble(const QString &key) const
{
    const QVariant *value = find(key);
    if (!value || !value->isValid())
        return 0;
    // Integers of either sign are widened to double, which can round them above 2^53. Bools are
    // not accepted here.
    switch (value->typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value->toDouble();
    default:
        break;
    }
    wrongType(key, *value);
    return 0;
}

QString KeyedUnarchiver::decodeString(const QString &key) const
{
    const QVariant *value = find(key);
    if (!value || !value->isValid())
        return {};
    // Only text is accepted: a byte string records a wrong type and gives an empty string.
    if (value->typeId() == QMetaType::QString)
        return value->toString();
    wrongType(key, *value);
    return {};
}

} // namespace tavrin
