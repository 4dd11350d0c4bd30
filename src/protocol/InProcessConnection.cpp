/*
 * Joins two Connection ends inside one process. makePair links them through guarded pointers, and
 * transmit hands each frame straight to the peer's receiveFrame on the caller's stack. Destroying
 * or closing either end first unlinks it, then invalidates the other.
 */
#include "protocol/InProcessConnection.h"

namespace tavrin {

InProcessConnection::InProcessConnection(const QString &name, QObject *parent)
    : Connection(parent)
    , m_name(name)
{ }

std::pair<InProcessConnection *, InProcessConnection *> InProcessConnection::makePair(
    const QString &name, QObject *firstParent, QObject *secondParent)
{
    auto *first = new InProcessConnection(name, firstParent);
    auto *second = new InProcessConnection(name, secondParent);
    first->m_peer = second;
    second->m_peer = first;
    return { first, second };
}

InProcessConnection::~InProcessConnection()
{
    if (m_peer) {
        // The link is cleared before the peer is invalidated, so this end forwards nothing more
        // while the peer reacts.
        const QPointer<InProcessConnection> peer = m_peer;
        m_peer = nullptr;
        peer->invalidate(QStringLiteral("the peer went away"));
    }
}

QString InProcessConnection::description() const
{
    return QStringLiteral("in process ") + m_name;
}

void InProcessConnection::transmit(const QByteArray &frame)
{
    if (m_peer)
        m_peer->receiveFrame(frame);
}

Connection::WaitResult InProcessConnection::waitForInbound(const QDeadlineTimer &)
{
    // Everything the peer had to say was said while transmit() ran.
    return isValid() ? WaitResult::NothingMore : WaitResult::Closed;
}

void InProcessConnection::closeTransport()
{
    // Closing twice, or closing after the peer is gone, does nothing.
    if (!m_peer)
        return;
    const QPointer<InProcessConnection> peer = m_peer;
    m_peer = nullptr;
    peer->invalidate(QStringLiteral("the peer closed the link"));
}

} // namespace tavrin
