#pragma once

#include "platform/Expected.h"
#include "platform/KeyValueConversion.h"
#include "platform/Object.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin {

// Keyed coding in CBOR. An object is a CBOR map {"$class": className, <its keys>};
// values are nil (null), bool, integers, doubles, strings, QByteArray, QDateTime,
// Decimal, lists, maps (QVariantMap) and nested objects (ObjectPtr).
//
// The archive's own words:
// - Nil is CBOR null: an invalid QVariant, a null ObjectPtr, a null QString or
//   QByteArray and an invalid QDateTime all go out as null and come back as an
//   invalid QVariant. Empty (non-null) text stays empty text.
// - "$class" is the only key of a map that starts with a single "$". Every other
//   key that starts with "$" - of an object or of a QVariantMap - is written with
//   one more "$" in front ("$class" in a QVariantMap goes out as "$$class") and
//   loses it when read, so no map's content can pass for an object.
// - QDateTime: tag 0 text "YYYY-MM-DDTHH:MM:SS.mmm" with "Z" for UTC or the UTC
//   offset ("+02:00"), so milliseconds and the offset come back (a local time
//   comes back as that instant with its offset at the time). Years outside
//   0..9999 go as tag 1 (seconds since the epoch, with fraction). Tag 1 is read too.
// - Decimal: tag 4 [exponent, mantissa]; the mantissa is a CBOR integer when its
//   magnitude fits in 64 bits, else a bignum (tag 2 / tag 3). A NaN decimal,
//   which CBOR cannot spell, is written as [0, NaN] and read back as NaN.
// - Nesting of lists, maps and objects is limited to KeyedUnarchiver::MaxDepth on
//   both sides, so what is archived can always be read (and a cycle of objects
//   ends in an error instead of a stack overflow). Shared objects are written
//   once per reference; they come back as separate copies.

// class name -> factory. Every archivable class registers itself once (a
// static registrar in its .cpp); the unarchiver makes objects only through it.
class KeyedClassRegistry {
public:
    using Factory = std::function<ObjectPtr()>;
    // A second registration of a name replaces the first.
    static void registerClass(const QString &className, Factory factory);
    static ObjectPtr make(const QString &className); // null when unknown
    static bool isRegistered(const QString &className);
};

// Helper for a .cpp: `static const KeyedClassRegistrar reg("ClientSpec", []{ return
// std::make_shared<ClientSpec>(); });`
struct KeyedClassRegistrar {
    KeyedClassRegistrar(const QString &className, KeyedClassRegistry::Factory factory)
    {
        KeyedClassRegistry::registerClass(className, std::move(factory));
    }
};

class KeyedEncoder;
class KeyedDecoder;

class KeyedArchiver {
public:
    // A coder of its own that keeps what is encoded nowhere; archives are made
    // by the static functions below.
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // Whole archives. An object or value that cannot be archived (a type
    // outside the list above, nesting too deep) is logged and gives empty data.
    static QByteArray archivedDataWithRootObject(const ObjectPtr &root);
    static QByteArray archivedDataWithRootValue(const QVariant &root);
    // The same, with the reason when the value cannot be archived.
    static Expected<QByteArray> archive(const QVariant &root);

    // Used by encodeWithCoder. Encode each key once.
    void encodeValue(const QVariant &value, const QString &key);
    void encodeObject(const ObjectPtr &object, const QString &key);
    void encodeBool(bool value, const QString &key) { encodeValue(value, key); }
    void encodeInt(qint64 value, const QString &key) { encodeValue(value, key); }
    void encodeDouble(double value, const QString &key) { encodeValue(value, key); }
    void encodeString(const QString &value, const QString &key) { encodeValue(value, key); }

private:
    friend class KeyedEncoder;
    explicit KeyedArchiver(KeyedEncoder &encoder);

    std::unique_ptr<KeyedEncoder> m_ownEncoder;
    KeyedEncoder *m_encoder = nullptr;
};

class KeyedUnarchiver {
public:
    // Archives larger than this are refused before decoding.
    static constexpr qsizetype DefaultMaxBytes = qsizetype(256) << 20;
    static constexpr int MaxDepth = 256;
    // Every decoded value costs far more memory than the one byte CBOR may
    // spend on it (a QVariant alone is 32 bytes), so an archive is also held
    // to a count of values: every scalar, string, list, map, object and map
    // key counts one. Real archives spend about ten bytes per value (a job
    // event tree measures 9.9), so a budget of one value per
    // MinBytesPerValue bytes of the byte cap admits any real archive that
    // fits the cap, and holds one made of one-byte items to an eighth of the
    // values it asks for. Under a small cap, short keys and lists of small
    // integers can be denser than that; a few thousand values cost nothing,
    // so the budget never goes below MinValueBudget.
    static constexpr qsizetype MinBytesPerValue = 8;
    static constexpr qsizetype MinValueBudget = 4096;
    static constexpr qsizetype defaultMaxValues(qsizetype maxBytes)
    {
        return std::max(maxBytes / MinBytesPerValue, MinValueBudget);
    }

    // maxValues 0 takes defaultMaxValues(maxBytes).
    static Expected<ObjectPtr> unarchiveObject(
        const QByteArray &data, qsizetype maxBytes = DefaultMaxBytes, qsizetype maxValues = 0);
    static Expected<QVariant> unarchiveValue(
        const QByteArray &data, qsizetype maxBytes = DefaultMaxBytes, qsizetype maxValues = 0);

    // Used by initWithCoder. Absent keys (and nil) answer an invalid QVariant /
    // null / false / 0 / empty. A value of the wrong type answers the same and
    // sets the error, which fails the whole archive.
    bool containsValueForKey(const QString &key) const;
    QVariant decodeValue(const QString &key) const;
    ObjectPtr decodeObject(const QString &key) const;
    bool decodeBool(const QString &key) const;
    qint64 decodeInt(const QString &key) const;
    double decodeDouble(const QString &key) const;
    QString decodeString(const QString &key) const;
    // Any getter/setter type of a key table (Decimal, QDateTime, a typed object
    // or array of objects...), converted as setValueForKey converts.
    template <class T> T decodeAs(const QString &key) const
    {
        const QVariant *value = find(key);
        T out {};
        if (value && value->isValid() && !KeyValueTraits<T>::fromVariant(*value, out)) {
            wrongType(key, *value);
            return T {};
        }
        return out;
    }

    // The first failure met while decoding (a wrong type, an unknown class).
    bool hasError() const { return !m_error.isEmpty(); }
    const QString &errorMessage() const { return m_error; }

private:
    friend class KeyedDecoder;

    const QVariant *find(const QString &key) const;
    void wrongType(const QString &key, const QVariant &value) const;

    std::vector<std::pair<QString, QVariant>> m_entries;
    // Classes read their keys in about the order they wrote them, so each
    // look-up starts where the last one matched.
    mutable std::size_t m_nextIndex = 0;
    mutable QString m_error;
};

} // namespace tavrin
