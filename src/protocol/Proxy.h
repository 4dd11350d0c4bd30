#pragma once

#include "platform/Expected.h"
#include "protocol/ArgumentCoding.h"
#include "protocol/Connection.h"
#include "protocol/OperationTable.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <tuple>
#include <utility>

namespace tavrin {

// The typed caller of a protocol's operations on the peer at the other end of
// a link:
//     Expected<bool> ok = server.call<&NetServerProtocal::validConnection>();
// The selector comes from the table; arguments are converted to the method's
// parameter types here, and the answer is checked against its result type
// when it comes back. Copies share the link; a proxy whose link died answers
// errors.
template <typename Table> class Proxy {
public:
    Proxy() = default;
    explicit Proxy(Connection *connection)
        : m_connection(connection)
    { }

    // A proxy passed as an argument stands for the sender's own root object on
    // that link: the receiver gets a proxy that calls back through it. This is
    // how a client hands itself to the service.
    static Proxy senderRoot() { return Proxy(); }

    bool isValid() const { return m_connection && m_connection->isValid(); }
    Connection *connection() const { return m_connection.data(); }
    QString description() const
    {
        if (!m_connection)
            return QString(Table::protocolName() + QStringLiteral(" (no link)"));
        return QString(Table::protocolName() + QStringLiteral(" via ") + m_connection->description());
    }
    bool operator==(const Proxy &other) const { return m_connection == other.m_connection; }

    template <auto Method, typename... Args>
    Expected<typename MethodTraits<decltype(Method)>::Value> call(Args &&...args) const
    {
        static_assert(Table::template contains<Method>(), "the operation is not in this protocol's table");
        using Traits = MethodTraits<decltype(Method)>;
        using Value = typename Traits::Value;
        static_assert(sizeof...(Args) == Traits::arity, "wrong number of arguments for this operation");

        const QString selector = Table::template selectorOf<Method>();
        if (!m_connection)
            return makeError(
                selector + QStringLiteral(": no link to ") + Table::protocolName(), ErrorKind::LinkDead);
        QVariantList wire = encode<typename Traits::Parameters>(
            std::index_sequence_for<Args...>(), std::forward<Args>(args)...);
        auto answer = m_connection->call(selector, wire);
        if (!answer)
            return answer.error();
        if constexpr (std::is_void_v<Value>) {
            return {};
        } else {
            auto value = ArgumentTraits<Value>::fromWire(*answer, *m_connection);
            if (!value)
                return makeError(selector + QStringLiteral(": unexpected answer: ") + value.errorMessage());
            return value;
        }
    }

private:
    template <typename Parameters, std::size_t... I, typename... Args>
    static QVariantList encode(std::index_sequence<I...>, Args &&...args)
    {
        return QVariantList { ArgumentTraits<std::tuple_element_t<I, Parameters>>::toWire(
            std::tuple_element_t<I, Parameters>(std::forward<Args>(args)))... };
    }

    QPointer<Connection> m_connection;
};

// Proxies cross a link only as the sender's root object (see senderRoot()).
template <typename Table> struct ArgumentTraits<Proxy<Table>> {
    static QString markerKey() { return QStringLiteral("$remoteObject"); }
    static QVariant toWire(const Proxy<Table> &)
    {
        return QVariantMap { { markerKey(), Table::protocolName() } };
    }
    static Expected<Proxy<Table>> fromWire(const QVariant &value, Connection &from)
    {
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            if (map.size() == 1 && map.value(markerKey()).toString() == Table::protocolName())
                return Proxy<Table>(&from);
        }
        return argument_coding::typeError("a remote object", value);
    }
};

} // namespace tavrin
