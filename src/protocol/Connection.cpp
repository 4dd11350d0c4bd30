/*
 * Runs one end of a link. call() encodes a Call frame, transmits it and pumps waitForInbound until
 * deliverAnswer fills the slot for its id in m_waiting. receiveFrame sends each arriving Call to
 * handleCall, which serves it through the root object and transmits a Reply or Error, and passes
 * any other frame to deliverAnswer. A thread-local counter bounds call nesting over all links, and
 * a process-wide slot names the link serving an incoming call. invalidate acts once: it clears
 * m_valid, which ends every waiting loop, and closes the transport.
 */
#include "protocol/Connection.h"

#include "platform/Clock.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "protocol/ConnectionNotifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <exception>

namespace tavrin {

namespace {

// Calls on the stack of this thread, over every link: the nesting guard.
thread_local int t_nestedCalls = 0;

// Counts a call for its whole wait and uncounts it on every exit path, including nested serving.
struct NestingScope {
    NestingScope() { ++t_nestedCalls; }
    ~NestingScope() { --t_nestedCalls; }
    NestingScope(const NestingScope &) = delete;
    NestingScope &operator=(const NestingScope &) = delete;
};

// The notification center belongs to the main thread; links that live on
// another thread (tests, benchmarks) still have their Qt signals.
bool onMainThread()
{
    const auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

RemoteRoot::~RemoteRoot() = default;

Connection::Connection(QObject *parent)
    : QObject(parent)
    , m_maxFrameBytes(ProtocolFrameReader::DefaultMaxFrameBytes)
{ }

Connection::~Connection() = default;

void Connection::setMaxFrameBytes(qsizetype bytes)
{
    m_maxFrameBytes = bytes;
}

void Connection::announceInitialized()
{
    Q_EMIT didInitialize();
    if (onMainThread())
        NotificationCenter::defaultCenter().post(kConnectionDidInitializeNotification, this);
}

void Connection::invalidate(const QString &reason)
{
    if (!m_valid)
        return;
    m_valid = false;
    m_deathReason = reason;
    closeTransport();
    // A didDie slot may destroy this object; the QPointer tells whether the notification can still
    // be posted.
    const QPointer<Connection> self(this);
    Q_EMIT didDie(reason);
    if (self && onMainThread()) {
        NotificationCenter::defaultCenter().post(kConnectionDidDieNotification, this,
            { { QStringLiteral("reason"), reason }, { QStringLiteral("peer"), description() } });
    }
}

QString Connection::callError(const QString &operation, const QString &what) const
{
    return operation + QStringLiteral(": ") + what + QStringLiteral(" (") + description() + QLatin1Char(')');
}

Expected<QVariant> Connection::call(const QString &operation, const QVariantList &arguments)
{
    if (!m_valid)
        return makeError(callError(operation, QStringLiteral("the link is closed: ") + m_deathReason),
            ErrorKind::LinkDead);
    // With a cap of 64, up to 64 calls can wait on this thread's stack; the next one is refused
    // before anything is sent.
    if (t_nestedCalls >= MaxNestedCalls)
        return makeError(callError(operation, QStringLiteral("calls nested too deep")));

    ProtocolFrame frame;
    frame.kind = ProtocolFrame::Kind::Call;
    frame.id = m_nextCallId++;
    frame.operation = operation;
    frame.payload = KeyedArchiver::archivedDataWithRootValue(QVariant(arguments));
    const QByteArray bytes = frame.encode();
    // The cap covers the whole encoded frame; an oversized call is never sent and leaves no slot
    // in m_waiting.
    if (bytes.size() > m_maxFrameBytes)
        return makeError(callError(operation, QStringLiteral("the arguments are over the frame cap")));

    const QPointer<Connection> self(this);
    const quint64 id = frame.id;
    // An empty slot marks the call as waiting. Nested calls add their own slots, so an answer for
    // an outer call that lands during an inner one is kept until the outer loop looks.
    m_waiting.emplace(id, std::nullopt);
    const qint64 startedMs = Clock::current().monotonicMs();
    // One deadline covers the whole call, so each wait gets only what is left: e.g. with 30000 ms
    // and 12000 already passed, 18000 remain.
    const QDeadlineTimer deadline(m_replyTimeoutMs);
    WaitResult lastWait = WaitResult::Progress;
    {
        NestingScope nesting;
        transmit(bytes);
        while (self && m_valid && !m_waiting.at(id).has_value()) {
            lastWait = waitForInbound(deadline);
            if (lastWait == WaitResult::TimedOut || lastWait == WaitResult::NothingMore)
                break;
        }
    }
    // With the object gone its members must not be read, so the error is built without callError.
    if (!self)
        return makeError(
            operation + QStringLiteral(": the link was destroyed during the call"), ErrorKind::LinkDead);
    // The slot is removed whether or not an answer came, so a later answer for this id finds no
    // slot and is dropped.
    const auto node = m_waiting.extract(id);
    return answerOf(operation, node.mapped(), lastWait, startedMs);
}

Expected<QVariant> Connection::answerOf(const QString &operation, const std::optional<ProtocolFrame> &answer,
    WaitResult lastWait, qint64 startedMs)
{
    const QString timeOut = QStringLiteral("no reply within %1 ms").arg(m_replyTimeoutMs);
    // Without an answer, a dead link is reported first, then a passed deadline, and any other wait
    // result as a peer that will never answer.
    if (!answer) {
        if (!m_valid)
            return makeError(
                callError(operation, QStringLiteral("the link died during the call: ") + m_deathReason),
                ErrorKind::LinkDead);
        if (lastWait == WaitResult::TimedOut)
            return makeError(callError(operation, timeOut), ErrorKind::TimedOut);
        // Nothing more can arrive while we wait: no answer will ever come.
        return makeError(
            callError(operation, QStringLiteral("the peer gave no answer")), ErrorKind::TimedOut);
    }
    // In process the callee runs on our own stack and cannot be cut short; an
    // answer that took longer than the time-out still counts as a time-out,
    // the same outcome a TCP caller sees.
    if (Clock::current().monotonicMs() - startedMs > m_replyTimeoutMs)
        return makeError(callError(operation, timeOut), ErrorKind::TimedOut);
    if (answer->kind == ProtocolFrame::Kind::Error)
        return makeError(callError(operation, QStringLiteral("refused by the peer: ") + answer->errorMessage),
            ErrorKind::RefusedByPeer);
    auto value = KeyedUnarchiver::unarchiveValue(answer->payload, m_maxFrameBytes);
    if (!value)
        return makeError(callError(operation, QStringLiteral("unreadable reply: ") + value.errorMessage()));
    return value;
}

void Connection::receiveFrame(const QByteArray &bytes)
{
    if (!m_valid)
        return;
    if (bytes.size() > m_maxFrameBytes) {
        invalidate(QStringLiteral("refused a frame of %1 bytes, over the cap").arg(bytes.size()));
        return;
    }
    auto frame = ProtocolFrame::decode(bytes);
    if (!frame) {
        // Without a readable frame there is no id to answer: the stream can
        // no longer be trusted.
        invalidate(QStringLiteral("refused input: ") + frame.errorMessage());
        return;
    }
    if (frame->kind == ProtocolFrame::Kind::Call)
        handleCall(*frame);
    else
        deliverAnswer(std::move(*frame));
}

void Connection::deliverAnswer(ProtocolFrame frame)
{
    // An answer that nobody waits for any more (its call timed out) is dropped.
    auto it = m_waiting.find(frame.id);
    // Only the first answer for a waiting id is kept; a duplicate is ignored.
    if (it != m_waiting.end() && !it->second)
        it->second = std::move(frame);
}

void Connection::handleCall(const ProtocolFrame &frame)
{
    const QPointer<Connection> self(this);
    Expected<QVariant> result = serve(frame);
    // Serving may have destroyed or closed this link; in that case no answer is sent.
    if (!self || !m_valid)
        return;

    ProtocolFrame answer;
    answer.id = frame.id;
    answer.operation = frame.operation;
    if (result) {
        answer.kind = ProtocolFrame::Kind::Reply;
        answer.payload = KeyedArchiver::archivedDataWithRootValue(*result);
    } else {
        answer.kind = ProtocolFrame::Kind::Error;
        answer.errorMessage = result.errorMessage();
    }
    QByteArray bytes = answer.encode();
    // A result too big to send is replaced by a short Error frame naming the operation, so the
    // call still gets an answer.
    if (bytes.size() > m_maxFrameBytes) {
        answer.kind = ProtocolFrame::Kind::Error;
        answer.payload.clear();
        answer.errorMessage = frame.operation + QStringLiteral(": the result is over the frame cap");
        bytes = answer.encode();
    }
    transmit(bytes);
}

namespace {
QPointer<Connection> &servingSlot()
{
    // One slot is shared by every thread. It is saved and restored around each serve, so nested
    // incoming calls report the innermost link.
    static QPointer<Connection> serving;
    return serving;
}
} // namespace

Connection *Connection::servingIncomingCall()
{
    return servingSlot().data();
}

Expected<QVariant> Connection::serve(const ProtocolFrame &frame)
{
    if (!m_root)
        return makeError(frame.operation + QStringLiteral(": no object is served on this link"));
    auto arguments = KeyedUnarchiver::unarchiveValue(frame.payload, m_maxFrameBytes);
    if (!arguments)
        return makeError(
            frame.operation + QStringLiteral(": unreadable arguments: ") + arguments.errorMessage());
    if (arguments->typeId() != QMetaType::QVariantList)
        return makeError(frame.operation + QStringLiteral(": the arguments are not a list"));
    // Keep the root alive even if the handler replaces it.
    const std::shared_ptr<RemoteRoot> root = m_root;
    QPointer<Connection> outer = servingSlot();
    servingSlot() = this;
    // Restores the outer link on every exit, exceptions included, so once the outermost serve ends
    // the slot is null again.
    const auto restore = qScopeGuard([&outer] { servingSlot() = outer; });
    // A throwing handler becomes an error answer instead of unwinding into the transport's frame
    // handling.
    try {
        return root->dispatch(frame.operation, arguments->toList(), *this);
    } catch (const std::exception &e) {
        return makeError(frame.operation + QStringLiteral(": failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        return makeError(frame.operation + QStringLiteral(": failed"));
    }
}

} // namespace tavrin
