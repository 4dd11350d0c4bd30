/*
 * Turns an operation table into a RemoteRoot. handlers() builds, once per Table, a hash from each
 * operation's selector to an instantiation of invoke. dispatch looks the operation up, refuses it
 * when the object was detached, and runs the handler. invoke checks the argument count; invokeWith
 * decodes every argument through its ArgumentTraits, stops at the first failure, calls the member
 * function, and encodes its result or Expected error back into a QVariant.
 */
#pragma once

#include "platform/Expected.h"
#include "protocol/ArgumentCoding.h"
#include "protocol/OperationTable.h"
#include "protocol/RemoteRoot.h"

#include <QHash>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace tavrin {

// Serves a protocol's operations on one object: finds the method by selector,
// checks and converts each argument, calls it and encodes its answer. A wrong
// argument count or type is refused with a message naming the operation and
// the argument; the method is not called.
template <typename Table> class Dispatcher final : public RemoteRoot {
public:
    using Interface = typename Table::Interface;

    // The object must outlive the dispatcher or detach() it first.
    explicit Dispatcher(Interface *object)
        : m_object(object)
    { }

    // Calls that come after this are refused (the object is going away).
    void detach() { m_object = nullptr; }

    QString protocolName() const override { return Table::protocolName(); }

    Expected<QVariant> dispatch(
        const QString &operation, const QVariantList &arguments, Connection &from) override
    {
        const auto &table = handlers();
        const auto it = table.constFind(operation);
        // Unknown operations are refused even after detach, since the lookup comes before the
        // object check.
        if (it == table.constEnd())
            return makeError(operation + QStringLiteral(": not an operation of ") + Table::protocolName());
        if (!m_object)
            return makeError(operation + QStringLiteral(": the object has gone away"));
        return (*it)(*m_object, arguments, from);
    }

private:
    using Handler = Expected<QVariant> (*)(Interface &, const QVariantList &, Connection &);

    static const QHash<QString, Handler> &handlers()
    {
        // Built on first use and shared by every dispatcher of this Table; a selector listed twice
        // keeps the later handler, since QHash::insert replaces.
        static const QHash<QString, Handler> table = [] {
            QHash<QString, Handler> built;
            Table::forEachOperation(
                [&built]<typename Op>() { built.insert(Op::selectorString(), &invoke<Op>); });
            return built;
        }();
        return table;
    }

    template <typename Op>
    static Expected<QVariant> invoke(Interface &object, const QVariantList &arguments, Connection &from)
    {
        using Traits = MethodTraits<decltype(Op::method)>;
        constexpr std::size_t arity = Traits::arity;
        // Counts must match exactly; e.g. a two-parameter method given three arguments is refused
        // before any argument is decoded.
        if (std::size_t(arguments.size()) != arity) {
            return makeError(Op::selectorString()
                + QStringLiteral(": expected %1 arguments, got %2").arg(arity).arg(arguments.size()));
        }
        return invokeWith<Op>(object, arguments, from, std::make_index_sequence<arity>());
    }

    template <typename Op, std::size_t... I>
    static Expected<QVariant> invokeWith(
        Interface &object, const QVariantList &arguments, Connection &from, std::index_sequence<I...>)
    {
        using Traits = MethodTraits<decltype(Op::method)>;
        using Parameters = typename Traits::Parameters;
        // All arguments are decoded before any is checked, each through the traits of its declared
        // parameter type.
        std::tuple<Expected<std::tuple_element_t<I, Parameters>>...> decoded {
            ArgumentTraits<std::tuple_element_t<I, Parameters>>::fromWire(arguments.at(qsizetype(I)), from)...
        };

        if constexpr (sizeof...(I) > 0) {
            // The fold reports only the first failing argument, numbered from 1; later errors are
            // skipped by the !failure test, though their decoding has already run.
            std::optional<Error> failure;
            ((!failure && !std::get<I>(decoded)
                 && (failure = makeError(Op::selectorString() + QStringLiteral(": argument %1: ").arg(I + 1)
                         + std::get<I>(decoded).errorMessage()),
                     true))
                || ...);
            if (failure)
                return *failure;
        }

        using Return = typename Traits::Return;
        using Value = typename Traits::Value;
        if constexpr (std::is_void_v<Return>) {
            (object.*Op::method)(std::move(*std::get<I>(decoded))...);
            return QVariant();
        } else {
            Return result = (object.*Op::method)(std::move(*std::get<I>(decoded))...);
            // A method returning Expected has its error passed on, prefixed with the selector; an
            // Expected<void> success answers nil, like a void method.
            if constexpr (UnwrapExpected<Return>::isExpected) {
                if (!result)
                    return makeError(Op::selectorString() + QStringLiteral(": ") + result.errorMessage());
                if constexpr (std::is_void_v<Value>)
                    return QVariant();
                else
                    return ArgumentTraits<Value>::toWire(*result);
            } else {
                // A plain return value is encoded with the traits of its own type.
                return ArgumentTraits<Value>::toWire(result);
            }
        }
    }

    Interface *m_object;
};

template <typename Table> std::shared_ptr<Dispatcher<Table>> makeDispatcher(typename Table::Interface *object)
{
    return std::make_shared<Dispatcher<Table>>(object);
}

} // namespace tavrin
