#pragma once

#include "platform/KeyValueConversion.h"
#include "platform/Object.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace tavrin {

// Flags of a key. ReadOnly is set for every key declared without a setter;
// classes mark their own meanings from KeyFlagUser upwards.
enum KeyFlag : quint32 {
    KeyFlagNone = 0,
    KeyFlagReadOnly = 1u << 0,
    KeyFlagUser = 1u << 8,
};

namespace keyvalue_detail {

template <class M> struct SetterArgument;
template <class R, class B, class A> struct SetterArgument<R (B::*)(A)> {
    using type = std::remove_cvref_t<A>;
};
template <class R, class B, class A> struct SetterArgument<R (B::*)(A) noexcept> {
    using type = std::remove_cvref_t<A>;
};

template <class C, class G>
concept GetterOf = std::is_invocable_v<const G &,
    const C &> && !std::is_void_v<std::invoke_result_t<const G &, const C &>>;

template <class C, class S>
concept TypedSetterOf = std::is_member_function_pointer_v<S> && requires
{
    typename SetterArgument<S>::type;
} && std::is_invocable_v<const S &, C &, const typename SetterArgument<S>::type &>;

// A setter written against QVariant itself, for keys whose value needs more
// than a type conversion; it answers whether it took the value.
template <class C, class S>
concept RawSetterOf
    = !std::is_member_function_pointer_v<S> && std::is_invocable_r_v<bool, const S &, C &, const QVariant &>;

} // namespace keyvalue_detail

// One row of a class's key table, written against the class's own getter and
// setter types; the conversion to and from QVariant is generated here.
template <class C> struct KeyDef {
    using Getter = std::function<QVariant(const Object &)>;
    using Setter = std::function<bool(Object &, const QVariant &)>;

    template <class G>
    requires keyvalue_detail::GetterOf<C, G> KeyDef(
        const char *name, G getter, quint32 keyFlags = KeyFlagNone)
        : key(QString::fromLatin1(name))
        , get(makeGetter(getter))
        , flags(keyFlags | KeyFlagReadOnly)
    { }

    template <class G, class S>
    requires keyvalue_detail::GetterOf<C, G> &&(
        keyvalue_detail::TypedSetterOf<C, S> || keyvalue_detail::RawSetterOf<C, S>)KeyDef(const char *name,
        G getter, S setter, quint32 keyFlags = KeyFlagNone)
        : key(QString::fromLatin1(name))
        , get(makeGetter(getter))
        , set(makeSetter(setter))
        , flags(keyFlags)
    { }

    QString key;
    Getter get;
    Setter set;
    quint32 flags = KeyFlagNone;

private:
    template <class G> static Getter makeGetter(G getter)
    {
        return [getter](const Object &object) -> QVariant {
            using Result = std::remove_cvref_t<std::invoke_result_t<const G &, const C &>>;
            return KeyValueTraits<Result>::toVariant(std::invoke(getter, static_cast<const C &>(object)));
        };
    }

    template <class S> static Setter makeSetter(S setter)
    {
        if constexpr (keyvalue_detail::RawSetterOf<C, S>) {
            return [setter](Object &object, const QVariant &value) -> bool {
                return std::invoke(setter, static_cast<C &>(object), value);
            };
        } else {
            return [setter](Object &object, const QVariant &value) -> bool {
                typename keyvalue_detail::SetterArgument<S>::type converted {};
                if (!KeyValueTraits<decltype(converted)>::fromVariant(value, converted))
                    return false;
                std::invoke(setter, static_cast<C &>(object), std::move(converted));
                return true;
            };
        }
    }
};

// A class's keys: one static table per class, chained to its base class's
// table so that a derived class only lists the keys it adds (or overrides).
//
//   const KeyTable &JobEvent::staticKeyTable()
//   {
//       static const KeyTable table = KeyTable::make<JobEvent>({
//           {"tax1", &JobEvent::tax1, &JobEvent::setTax1},
//           {"earnings", &JobEvent::earnings},             // read-only
//       }, &JobEventGroup::staticKeyTable());
//       return table;
//   }
class KeyTable {
public:
    using Getter = std::function<QVariant(const Object &)>;
    using Setter = std::function<bool(Object &, const QVariant &)>;

    struct Entry {
        QString key;
        Getter getter;
        Setter setter; // empty for a read-only key
        quint32 flags = KeyFlagNone;
    };

    template <class C>
    static KeyTable make(std::initializer_list<KeyDef<C>> defs, const KeyTable *base = nullptr)
    {
        std::vector<Entry> entries;
        entries.reserve(defs.size());
        for (const KeyDef<C> &def : defs)
            entries.push_back(Entry { def.key, def.get, def.set, def.flags });
        return KeyTable(std::move(entries), base);
    }

    KeyTable(std::vector<Entry> entries, const KeyTable *base);

    // This table's entry for the key, else its base's, else null.
    const Entry *find(const QString &key) const;
    bool contains(const QString &key) const { return find(key) != nullptr; }
    // Every key the class answers, base class keys first, each once.
    QStringList keys() const;
    const KeyTable *base() const { return m_base; }

private:
    std::vector<Entry> m_entries;
    QHash<QString, int> m_index;
    const KeyTable *m_base = nullptr;
};

// Key paths: "a.b" steps through objects (valueForKey), QVariantMaps and lists
// (a list answers the list of its elements' values); "@count" counts a list;
// "@sum.x", "@avg.x", "@min.x", "@max.x" aggregate the values of "x" over a
// list, nil values left out. A sum of integers stays an integer, a sum of
// Decimals (or of Decimals and integers) stays a Decimal, anything with a
// double is a double. The sum of an empty list is 0; its average, minimum and
// maximum are nil. A path that cannot be followed is logged and answers nil.
QVariant valueForKeyPath(const QVariant &root, QStringView keyPath);
QVariant valueForKeyPath(const Object &root, QStringView keyPath);

} // namespace tavrin
