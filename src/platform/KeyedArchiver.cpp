/*
 * Streams a QVariant tree straight to CBOR with QCborStreamWriter, in the archive format described
 * beside KeyedArchiver. KeyedEncoder walks values recursively; for an object it opens a map,
 * writes "$class", and hands the class a KeyedArchiver that wraps this same encoder, so the
 * class's encodeValue and encodeObject calls come back through writeKeyed. The encoder tracks
 * nesting depth, the key and object being written (used to label an error), and the first error.
 * The static archive functions hand back the bytes only when no error was recorded.
 */
#include "platform/KeyedArchiver.h"

#include "platform/Console.h"
#include "platform/Decimal.h"
#include "platform/IsoDateText.h"

#include <QCborStreamWriter>
#include <QDateTime>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

namespace tavrin {

// Writes one archive straight into CBOR (no intermediate QCborValue tree).
// After the first failure it writes nothing more and keeps the reason.
class KeyedEncoder {
public:
    explicit KeyedEncoder(QByteArray *out)
        : m_writer(out)
    { }
    // Writes into a buffer of its own that nobody reads.
    KeyedEncoder()
        : m_writer(&m_scratch)
    { }

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Checking failed() first keeps a failed archive from gaining a key with no value. m_key
    // points at the key only while its value is written, so a failure deep inside names the
    // innermost key, and the outer key is restored afterwards, stack fashion.
    void writeKeyed(const QVariant &value, const QString &key)
    {
        if (failed())
            return;
        writeKey(key);
        const QString *outerKey = m_key;
        m_key = &key;
        writeValue(value);
        m_key = outerKey;
    }

    void writeValue(const QVariant &value)
    {
        if (failed())
            return;
        // Dispatch is on the exact meta type: a Float goes out as a CBOR double, and UInt and
        // smaller unsigned types go out as unsigned integers.
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_writer.append(nullptr);
            return;
        case QMetaType::Bool:
            m_writer.append(*static_cast<const bool *>(value.constData()));
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            m_writer.append(qint64(value.toLongLong()));
            return;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            m_writer.append(quint64(value.toULongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            m_writer.append(value.toDouble());
            return;
        case QMetaType::QString: {
            // A null QString goes out as CBOR null (nil), while an empty non-null one stays an
            // empty text string.
            const QString &text = *static_cast<const QString *>(value.constData());
            if (text.isNull())
                m_writer.append(nullptr);
            else
                m_writer.append(QStringView(text));
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
            if (bytes.isNull())
                m_writer.append(nullptr);
            else
                m_writer.append(bytes);
            return;
        }
        case QMetaType::QDateTime:
            writeDateTime(*static_cast<const QDateTime *>(value.constData()));
            return;
        case QMetaType::QVariantList:
            writeList(*static_cast<const QVariantList *>(value.constData()));
            return;
        // A QStringList is converted to a QVariantList and goes out exactly as a list of strings
        // would.
        case QMetaType::QStringList:
            writeList(value.toList());
            return;
        case QMetaType::QVariantMap:
            writeMap(*static_cast<const QVariantMap *>(value.constData()));
            return;
        case QMetaType::QVariantHash:
            writeMap(*static_cast<const QVariantHash *>(value.constData()));
            return;
        default:
            break;
        }
        // qMetaTypeId for user types is only known at run time, so Decimal and ObjectPtr cannot be
        // switch cases. Any other type fails with its type name.
        if (value.typeId() == qMetaTypeId<Decimal>())
            writeDecimal(*static_cast<const Decimal *>(value.constData()));
        else if (value.typeId() == qMetaTypeId<ObjectPtr>())
            writeObject(*static_cast<const ObjectPtr *>(value.constData()));
        else
            fail(
                QStringLiteral("a value of type %1 cannot be archived").arg(QLatin1String(value.typeName())));
    }

    void writeObject(const ObjectPtr &object)
    {
        if (failed())
            return;
        // A null object is nil; otherwise it takes one level of depth, so a cycle of objects
        // reaches MaxDepth and fails instead of recursing forever.
        if (!object) {
            m_writer.append(nullptr);
            return;
        }
        if (!enter())
            return;
        // The length is not known before the class has encoded its keys.
        m_writer.startMap();
        m_writer.append(QLatin1String("$class"));
        // "$class" is written first and unescaped; writeKey adds a "$" to any of the class's keys
        // that start with "$", so none can collide with it.
        m_writer.append(QStringView(object->className()));
        // m_object is set for the span of encodeWithCoder so fail can name the class, and restored
        // after so an error in a parent's later keys names the parent. The coder made here borrows
        // this encoder, so the class writes into the same stream.
        const Object *outerObject = m_object;
        m_object = object.get();
        KeyedArchiver coder(*this);
        object->encodeWithCoder(coder);
        m_object = outerObject;
        close(&QCborStreamWriter::endMap);
    }

private:
    void writeKey(const QString &key)
    {
        // Adds exactly one "$": "$class" becomes "$$class" and "$$x" becomes "$$$x"; an empty key
        // or one without a leading "$" is written as it is.
        if (key.startsWith(QLatin1Char('$'))) {
            const QString escaped = QLatin1Char('$') + key;
            m_writer.append(QStringView(escaped));
        } else {
            m_writer.append(QStringView(key));
        }
    }

    void writeList(const QVariantList &list)
    {
        if (!enter())
            return;
        // The length is known, so a definite-length array is written. If an element fails, the
        // array stays short and close skips endArray.
        m_writer.startArray(quint64(list.size()));
        for (const QVariant &element : list)
            writeValue(element);
        close(&QCborStreamWriter::endArray);
    }

    template <class Map> void writeMap(const Map &map)
    {
        if (!enter())
            return;
        m_writer.startMap(quint64(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Map keys are escaped like object keys, so a QVariantMap holding "$class" cannot pass
            // for an object.
            writeKey(it.key());
            writeValue(it.value());
        }
        close(&QCborStreamWriter::endMap);
    }

    void writeDateTime(const QDateTime &dateTime)
    {
        if (!dateTime.isValid()) {
            m_writer.append(nullptr);
            return;
        }
        // The text goes into a stack buffer of IsoDateText::MaxLength + 1. When format gives no
        // text (length zero or less), the date goes out as tag 1 in seconds, so 1500 ms since the
        // epoch becomes 1.5.
        char text[IsoDateText::MaxLength + 1];
        const int length = IsoDateText::format(dateTime, text);
        if (length > 0) {
            m_writer.append(QCborKnownTags::DateTimeString);
            m_writer.appendTextString(text, length);
        } else {
            m_writer.append(QCborKnownTags::UnixTime_t);
            m_writer.append(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
        }
    }

    void writeDecimal(const Decimal &decimal)
    {
        m_writer.append(QCborKnownTags::Decimal);
        m_writer.startArray(2);
        // A NaN decimal has no exponent or mantissa to write, so [0, NaN] closes the array early.
        if (decimal.isNaN()) {
            m_writer.append(qint64(0));
            m_writer.append(qQNaN());
            m_writer.endArray();
            return;
        }
        m_writer.append(qint64(decimal.exponent()));
        const unsigned __int128 magnitude = decimal.mantissa();
        const bool negative = decimal.isNegative();
        // Up to 64 bits the mantissa is a plain CBOR integer; QCborNegativeInteger takes the
        // absolute value, so -5 is written from 5 without going through qint64.
        if (magnitude <= std::numeric_limits<quint64>::max()) {
            if (negative)
                m_writer.append(QCborNegativeInteger(quint64(magnitude)));
            else
                m_writer.append(quint64(magnitude));
        } else {
            // A negative bignum n stands for -1 - n.
            m_writer.append(negative ? QCborKnownTags::NegativeBignum : QCborKnownTags::PositiveBignum);
            // A negative magnitude of 2^64 + 5 goes out as the bignum 2^64 + 4.
            m_writer.append(bigEndianBytes(negative ? magnitude - 1 : magnitude));
        }
        m_writer.endArray();
    }

    // Fills a 16-byte buffer from its end and returns only the bytes used, most significant first
    // with no leading zeros; 2^64 gives nine bytes, 01 followed by eight 00. The only caller
    // passes values of at least 2^64 - 1, never zero.
    static QByteArray bigEndianBytes(unsigned __int128 value)
    {
        char bytes[16];
        int first = 16;
        while (value != 0) {
            bytes[--first] = char(value & 0xff);
            value >>= 8;
        }
        return QByteArray(bytes + first, 16 - first);
    }

    bool enter()
    {
        // Depth counts before the check, so with MaxDepth 256 the 257th nested list, map or object
        // fails. Every enter that succeeds must be paired with close, which undoes the count.
        if (++m_depth > KeyedUnarchiver::MaxDepth) {
            fail(QStringLiteral("nesting deeper than %1 levels (a cycle of objects?)")
                     .arg(KeyedUnarchiver::MaxDepth));
            return false;
        }
        return true;
    }

    // A failed archive is thrown away half written; its containers stay open
    // so the writer does not complain about the items that are missing.
    void close(bool (QCborStreamWriter::*end)())
    {
        if (!failed())
            (m_writer.*end)();
        // Depth drops even after a failure, so enter and close stay balanced while the recursion
        // unwinds.
        --m_depth;
    }

    void fail(const QString &why)
    {
        // Only the first reason is kept. The suffix names the innermost key and, inside an object,
        // its class, as in (key "origin" of ClientSpec); at the root, with no key, the reason
        // stands alone.
        if (failed())
            return;
        QString where;
        if (m_key)
            where = QStringLiteral(" (key \"%1\"").arg(*m_key)
                + (m_object ? QStringLiteral(" of %1)").arg(m_object->className()) : QStringLiteral(")"));
        m_error = why + where;
    }

    // m_scratch is declared before m_writer, so it already exists when the default constructor
    // points the writer at it.
    QByteArray m_scratch;
    QCborStreamWriter m_writer;
    QString m_error;
    int m_depth = 0;
    // Both pointers borrow from the caller and are valid only while writeKeyed or writeObject
    // runs.
    const QString *m_key = nullptr;
    const Object *m_object = nullptr;
};

// m_ownEncoder is declared before m_encoder, so it already exists when m_encoder takes its
// pointer.
KeyedArchiver::KeyedArchiver()
    : m_ownEncoder(std::make_unique<KeyedEncoder>())
    , m_encoder(m_ownEncoder.get())
{ }

// Borrows the encoder writing the enclosing object; the encoder's lifetime must cover this
// coder's.
KeyedArchiver::KeyedArchiver(KeyedEncoder &encoder)
    : m_encoder(&encoder)
{ }

KeyedArchiver::~KeyedArchiver() = default;

Expected<QByteArray> KeyedArchiver::archive(const QVariant &root)
{
    QByteArray data;
    // Bytes go into a local buffer and are returned only if nothing failed, so half-written data
    // never leaves this function.
    KeyedEncoder encoder(&data);
    encoder.writeValue(root);
    if (encoder.failed())
        return makeError(QStringLiteral("keyed archive: ") + encoder.error());
    return data;
}

QByteArray KeyedArchiver::archivedDataWithRootValue(const QVariant &root)
{
    Expected<QByteArray> data = archive(root);
    // A successful archive holds at least one CBOR item, so the empty data returned here can only
    // mean failure; the reason reaches the console only.
    if (!data) {
        consoleLine(data.errorMessage());
        return {};
    }
    return std::move(data).value();
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const ObjectPtr &root)
{
    // A null root is archived as nil, a lone CBOR null.
    return archivedDataWithRootValue(root ? QVariant::fromValue(root) : QVariant());
}

void KeyedArchiver::encodeValue(const QVariant &value, const QString &key)
{
    // Every key goes through the one shared encoder; once it has failed, later keys are dropped.
    m_encoder->writeKeyed(value, key);
}

void KeyedArchiver::encodeObject(const ObjectPtr &object, const QString &key)
{
    // A non-null object reaches writeObject through writeValue's ObjectPtr branch; a null one is
    // nil.
    m_encoder->writeKeyed(object ? QVariant::fromValue(object) : QVariant(), key);
}

} // namespace tavrin
