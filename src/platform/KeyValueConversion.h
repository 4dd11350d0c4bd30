#pragma once

#include "platform/Decimal.h"
#include "platform/Object.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tavrin {

// How a getter's C++ type becomes the QVariant that crosses keys, and how a
// QVariant is taken back by a setter of that type. Nil is an invalid QVariant:
// a null QString, an invalid QDateTime, a null object pointer and an empty
// optional all read as nil, and nil sets them back. A value that cannot stand
// for the setter's type (a list for a date, 3.5e30 for an int) is refused, so
// a wrong value never lands in a field disguised as zero.
template <class T> struct KeyValueTraits; // an unsupported getter or setter type stops the build here

#define TAVRIN_KEY_VALUE_TRAITS(Type)                                                                        \
    template <> struct KeyValueTraits<Type> {                                                                \
        static QVariant toVariant(const Type &value);                                                        \
        static bool fromVariant(const QVariant &value, Type &out);                                           \
    };

TAVRIN_KEY_VALUE_TRAITS(QString)
TAVRIN_KEY_VALUE_TRAITS(bool)
TAVRIN_KEY_VALUE_TRAITS(double)
TAVRIN_KEY_VALUE_TRAITS(float)
TAVRIN_KEY_VALUE_TRAITS(qint64)
TAVRIN_KEY_VALUE_TRAITS(QDateTime)
TAVRIN_KEY_VALUE_TRAITS(Decimal)
TAVRIN_KEY_VALUE_TRAITS(QVariantList)
TAVRIN_KEY_VALUE_TRAITS(QStringList)
TAVRIN_KEY_VALUE_TRAITS(QVariantMap)
TAVRIN_KEY_VALUE_TRAITS(QByteArray)
TAVRIN_KEY_VALUE_TRAITS(QVariant)
TAVRIN_KEY_VALUE_TRAITS(ObjectPtr)

#undef TAVRIN_KEY_VALUE_TRAITS

// Every other integer width travels as qint64 and is range-checked on the way in.
template <class T>
requires(std::is_integral_v<
             T> && !std::is_same_v<T, bool> && !std::is_same_v<T, qint64>) struct KeyValueTraits<T> {
    static QVariant toVariant(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (value > T(std::numeric_limits<qint64>::max()))
                return QVariant::fromValue(quint64(value));
        }
        return QVariant::fromValue(qint64(value));
    }
    static bool fromVariant(const QVariant &value, T &out)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (value.typeId() == QMetaType::ULongLong) {
                out = T(value.toULongLong());
                return true;
            }
        }
        qint64 wide = 0;
        if (!KeyValueTraits<qint64>::fromVariant(value, wide))
            return false;
        if constexpr (std::is_unsigned_v<T>) {
            if (wide < 0 || quint64(wide) > quint64(std::numeric_limits<T>::max()))
                return false;
        } else {
            if (wide < qint64(std::numeric_limits<T>::min()) || wide > qint64(std::numeric_limits<T>::max()))
                return false;
        }
        out = T(wide);
        return true;
    }
};

// Enumerations travel as their integer value.
template <class T>
requires std::is_enum_v<T>
struct KeyValueTraits<T> {
    using Underlying = std::underlying_type_t<T>;
    static QVariant toVariant(T value) { return KeyValueTraits<Underlying>::toVariant(Underlying(value)); }
    static bool fromVariant(const QVariant &value, T &out)
    {
        Underlying raw {};
        if (!KeyValueTraits<Underlying>::fromVariant(value, raw))
            return false;
        out = T(raw);
        return true;
    }
};

// A typed object pointer reads as an ObjectPtr; setting one checks the class.
template <class T>
requires(
    std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>) struct KeyValueTraits<std::shared_ptr<T>> {
    static QVariant toVariant(const std::shared_ptr<T> &value)
    {
        return KeyValueTraits<ObjectPtr>::toVariant(std::static_pointer_cast<Object>(value));
    }
    static bool fromVariant(const QVariant &value, std::shared_ptr<T> &out)
    {
        ObjectPtr object;
        if (!KeyValueTraits<ObjectPtr>::fromVariant(value, object))
            return false;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed)
            return false;
        out = std::move(typed);
        return true;
    }
};

// An array of objects reads as a QVariantList of ObjectPtr.
template <class T>
requires std::is_base_of_v<Object, T>
struct KeyValueTraits<std::vector<std::shared_ptr<T>>> {
    static QVariant toVariant(const std::vector<std::shared_ptr<T>> &value)
    {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const auto &element : value)
            list.append(QVariant::fromValue(ObjectPtr(element)));
        return list;
    }
    static bool fromVariant(const QVariant &value, std::vector<std::shared_ptr<T>> &out)
    {
        QVariantList list;
        if (!KeyValueTraits<QVariantList>::fromVariant(value, list))
            return false;
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(std::size_t(list.size()));
        for (const QVariant &element : list) {
            std::shared_ptr<T> object;
            if (!KeyValueTraits<std::shared_ptr<T>>::fromVariant(element, object) || !object)
                return false;
            typed.push_back(std::move(object));
        }
        out = std::move(typed);
        return true;
    }
};

// An empty optional is nil.
template <class T> struct KeyValueTraits<std::optional<T>> {
    static QVariant toVariant(const std::optional<T> &value)
    {
        return value ? KeyValueTraits<T>::toVariant(*value) : QVariant();
    }
    static bool fromVariant(const QVariant &value, std::optional<T> &out)
    {
        if (!value.isValid()) {
            out.reset();
            return true;
        }
        T inner {};
        if (!KeyValueTraits<T>::fromVariant(value, inner))
            return false;
        out = std::move(inner);
        return true;
    }
};

} // namespace tavrin
