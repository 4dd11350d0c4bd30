#pragma once

#include "platform/Expected.h"
#include "platform/Object.h"

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <QVariant>

#include <functional>

namespace tavrin {

// Keyed coding in CBOR. An object is a CBOR map {"$class": className, <its keys>};
// values are nil (null), bool, integers, doubles, strings, QByteArray, QDateTime,
// Decimal, lists, maps (QVariantMap) and nested objects (ObjectPtr).

// class name -> factory. Every archivable class registers itself once (a
// static registrar in its .cpp); the unarchiver makes objects only through it.
class KeyedClassRegistry {
public:
    using Factory = std::function<ObjectPtr()>;
    static void registerClass(const QString &className, Factory factory);
    static ObjectPtr make(const QString &className); // null when unknown
    static bool isRegistered(const QString &className);
};

// Helper for a .cpp: `static const KeyedClassRegistrar reg("ClientSpec", []{ return std::make_shared<ClientSpec>(); });`
struct KeyedClassRegistrar {
    KeyedClassRegistrar(const QString &className, KeyedClassRegistry::Factory factory)
    {
        KeyedClassRegistry::registerClass(className, std::move(factory));
    }
};

class KeyedArchiver {
public:
    // Whole archives.
    static QByteArray archivedDataWithRootObject(const ObjectPtr &root);
    static QByteArray archivedDataWithRootValue(const QVariant &root);

    // Used by encodeWithCoder.
    void encodeValue(const QVariant &value, const QString &key);
    void encodeObject(const ObjectPtr &object, const QString &key);
    void encodeBool(bool value, const QString &key) { encodeValue(value, key); }
    void encodeInt(qint64 value, const QString &key) { encodeValue(value, key); }
    void encodeDouble(double value, const QString &key) { encodeValue(value, key); }
    void encodeString(const QString &value, const QString &key) { encodeValue(value, key); }

private:
    friend struct KeyedArchiverAccess;
    QCborMap m_map;
    int m_depth = 0;
};

class KeyedUnarchiver {
public:
    // Archives larger than this are refused before decoding.
    static constexpr qsizetype DefaultMaxBytes = qsizetype(256) << 20;
    static constexpr int MaxDepth = 256;

    static Expected<ObjectPtr> unarchiveObject(const QByteArray &data, qsizetype maxBytes = DefaultMaxBytes);
    static Expected<QVariant> unarchiveValue(const QByteArray &data, qsizetype maxBytes = DefaultMaxBytes);

    // Used by initWithCoder. Absent keys answer an invalid QVariant / null.
    bool containsValueForKey(const QString &key) const;
    QVariant decodeValue(const QString &key) const;
    ObjectPtr decodeObject(const QString &key) const;
    bool decodeBool(const QString &key) const;
    qint64 decodeInt(const QString &key) const;
    double decodeDouble(const QString &key) const;
    QString decodeString(const QString &key) const;

    // The first failure met while decoding (a wrong type, an unknown class).
    bool hasError() const { return !m_error.isEmpty(); }
    const QString &errorMessage() const { return m_error; }

private:
    friend struct KeyedArchiverAccess;
    QCborMap m_map;
    int m_depth = 0;
    mutable QString m_error;
};

} // namespace tavrin
