#pragma once

#include "platform/Expected.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace tavrin {

// A string usable as a template argument: the selectors of a table.
template <std::size_t N> struct FixedString {
    char text[N] {};
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return { text, N - 1 }; }
};

// What a member function of a protocol takes and answers. A method that
// answers Expected<R> may refuse a call; its callers see R.
template <typename T> struct UnwrapExpected {
    using Type = T;
    static constexpr bool isExpected = false;
};
template <typename T> struct UnwrapExpected<Expected<T>> {
    using Type = T;
    static constexpr bool isExpected = true;
};

template <typename M> struct MethodTraits;
template <typename M> struct MethodTraits<const M> : MethodTraits<M> { };
template <typename C, typename R, typename... Args> struct MethodTraits<R (C::*)(Args...)> {
    using Class = C;
    using Return = R;
    using Value = typename UnwrapExpected<R>::Type;
    using Parameters = std::tuple<std::decay_t<Args>...>;
    static constexpr std::size_t arity = sizeof...(Args);
};
template <typename C, typename R, typename... Args>
struct MethodTraits<R (C::*)(Args...) const> : MethodTraits<R (C::*)(Args...)> { };

// Two member pointers are the same operation exactly when these tags are the
// same type; that holds for virtual functions too, where comparing the
// pointers themselves is not a constant expression.
template <auto Method> struct MethodTag { };

// One line of a table: the selector as it goes on the wire, and the method.
template <FixedString Selector, auto Method> struct Operation {
    static constexpr auto method = Method;
    static constexpr std::string_view selector = Selector.view();
    static QString selectorString()
    {
        return QString::fromLatin1(selector.data(), qsizetype(selector.size()));
    }
};

// A protocol: its interface, its name, and one Operation per line. Proxy<Table>
// and Dispatcher<Table> are made from it, so an operation is added by adding
// its method to the interface and its line to the table.
template <typename InterfaceType, FixedString Name, typename... Ops> struct OperationTable {
    using Interface = InterfaceType;
    static constexpr std::string_view name = Name.view();
    static constexpr std::array<std::string_view, sizeof...(Ops)> selectors { Ops::selector... };

    static QString protocolName() { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

    template <auto Method> static constexpr bool contains()
    {
        return (std::is_same_v<MethodTag<Method>, MethodTag<Ops::method>> || ...);
    }

    template <auto Method> static QString selectorOf()
    {
        QString found;
        ((std::is_same_v<MethodTag<Method>, MethodTag<Ops::method>> && (found = Ops::selectorString(), true))
            || ...);
        return found;
    }

    template <typename Visitor> static void forEachOperation(Visitor &&visitor)
    {
        (visitor.template operator()<Ops>(), ...);
    }

private:
    static constexpr bool selectorsAreUnique()
    {
        for (std::size_t i = 0; i < selectors.size(); ++i) {
            for (std::size_t j = i + 1; j < selectors.size(); ++j) {
                if (selectors[i] == selectors[j])
                    return false;
            }
        }
        return true;
    }
    static_assert(selectorsAreUnique(), "a selector appears twice in one protocol table");
    static_assert(
        (std::is_base_of_v<typename MethodTraits<decltype(Ops::method)>::Class, InterfaceType> && ...),
        "every operation of a table is a method of its interface");
};

} // namespace tavrin
