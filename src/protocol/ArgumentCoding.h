#pragma once

#include "platform/Expected.h"
#include "platform/Object.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <concepts>
#include <type_traits>
#include <utility>

namespace tavrin {

class Connection;

// How one C++ argument or result type crosses a link: toWire() makes the value
// that goes into the keyed form, fromWire() checks and converts what came out
// of it. A type without traits cannot appear in a protocol, which the compiler
// says. A value of the wrong type is an error naming both types, never a
// silent default.

namespace argument_coding {

QString describe(const QVariant &value);
Error typeError(const char *expected, const QVariant &value);
bool isNil(const QVariant &value);
// Any integral QVariant, checked against the range of the target by the caller.
bool integerOf(const QVariant &value, qint64 *signedValue, quint64 *unsignedValue, bool *isUnsigned);

} // namespace argument_coding

template <typename T> struct ArgumentTraits;

template <> struct ArgumentTraits<bool> {
    static QVariant toWire(bool value) { return value; }
    static Expected<bool> fromWire(const QVariant &value, Connection &)
    {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        return argument_coding::typeError("a boolean", value);
    }
};

template <std::integral T>
requires(!std::is_same_v<T, bool>) struct ArgumentTraits<T> {
    static QVariant toWire(T value)
    {
        if constexpr (std::is_same_v<T, quint64>)
            return QVariant::fromValue(value);
        else
            return QVariant::fromValue(qint64(value));
    }
    static Expected<T> fromWire(const QVariant &value, Connection &)
    {
        qint64 s = 0;
        quint64 u = 0;
        bool isUnsigned = false;
        if (!argument_coding::integerOf(value, &s, &u, &isUnsigned))
            return argument_coding::typeError("an integer", value);
        if (isUnsigned ? !std::in_range<T>(u) : !std::in_range<T>(s))
            return makeError(QStringLiteral("the integer %1 is out of range")
                                 .arg(isUnsigned ? QString::number(u) : QString::number(s)));
        return isUnsigned ? T(u) : T(s);
    }
};

template <std::floating_point T> struct ArgumentTraits<T> {
    static QVariant toWire(T value) { return double(value); }
    static Expected<T> fromWire(const QVariant &value, Connection &)
    {
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return T(value.toDouble());
        qint64 s = 0;
        quint64 u = 0;
        bool isUnsigned = false;
        if (argument_coding::integerOf(value, &s, &u, &isUnsigned))
            return isUnsigned ? T(u) : T(s);
        return argument_coding::typeError("a number", value);
    }
};

// Strings, data, dates and objects may be nil; nil travels as nil and comes
// back as the null value of the type.
template <typename T, int TypeId> struct NullableArgumentTraits {
    static QVariant toWire(const T &value)
    {
        if constexpr (requires { value.isNull(); }) {
            if (value.isNull())
                return QVariant();
        }
        return QVariant::fromValue(value);
    }
    static Expected<T> fromWire(const QVariant &value, Connection &)
    {
        if (argument_coding::isNil(value))
            return T();
        if (value.typeId() == TypeId)
            return value.value<T>();
        return argument_coding::typeError(QMetaType(TypeId).name(), value);
    }
};

template <> struct ArgumentTraits<QString> : NullableArgumentTraits<QString, QMetaType::QString> { };
template <> struct ArgumentTraits<QByteArray> : NullableArgumentTraits<QByteArray, QMetaType::QByteArray> { };
template <> struct ArgumentTraits<QDateTime> : NullableArgumentTraits<QDateTime, QMetaType::QDateTime> { };
template <>
struct ArgumentTraits<QVariantList> : NullableArgumentTraits<QVariantList, QMetaType::QVariantList> { };
template <>
struct ArgumentTraits<QVariantMap> : NullableArgumentTraits<QVariantMap, QMetaType::QVariantMap> { };

template <> struct ArgumentTraits<QStringList> {
    static QVariant toWire(const QStringList &value);
    static Expected<QStringList> fromWire(const QVariant &value, Connection &);
};

template <> struct ArgumentTraits<ObjectPtr> {
    static QVariant toWire(const ObjectPtr &value);
    static Expected<ObjectPtr> fromWire(const QVariant &value, Connection &);
};

// Anything the keyed form carries, unchecked: for operations whose argument
// is itself dynamic.
template <> struct ArgumentTraits<QVariant> {
    static QVariant toWire(const QVariant &value) { return value; }
    static Expected<QVariant> fromWire(const QVariant &value, Connection &) { return value; }
};

} // namespace tavrin
