#pragma once

#include "platform/Expected.h"
#include "protocol/ProtocolFrame.h"
#include "protocol/RemoteRoot.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

namespace tavrin {

// One end of a link to a peer. Both ends may call and both may serve: the
// peer calls this end's root object, and this end calls the peer's.
//
// Calls are synchronous. While a call waits for its answer, this end serves
// only the calls that arrive on this same link (so the peer can push, or call
// back, during our call), never the GUI's events. A time-out, a refusal or a
// dead peer comes back as an error value; nothing is thrown.
//
// A Connection may be closed from inside one of its own handlers; it must never
// be deleted while one of its calls is on the stack (use deleteLater).
class Connection : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultReplyTimeoutMs = 30000;
    // A call made from a handler made from a call... stops here, so a peer
    // that keeps calling back cannot exhaust the stack.
    static constexpr int MaxNestedCalls = 64;

    ~Connection() override;

    void setRootObject(std::shared_ptr<RemoteRoot> root) { m_root = std::move(root); }
    const std::shared_ptr<RemoteRoot> &rootObject() const { return m_root; }

    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }
    int replyTimeoutMs() const { return m_replyTimeoutMs; }
    void setMaxFrameBytes(qsizetype bytes);
    qsizetype maxFrameBytes() const { return m_maxFrameBytes; }

    bool isValid() const { return m_valid; }
    const QString &deathReason() const { return m_deathReason; }
    // Who is at the other end, for console lines ("tcp 127.0.0.1:5345").
    virtual QString description() const = 0;

    // Calls `operation` on the peer's root object and waits for its answer.
    Expected<QVariant> call(const QString &operation, const QVariantList &arguments);

    // Closes the link. Calls waiting on either end fail as died; didDie is
    // emitted and ConnectionDidDie posted, once.
    void invalidate(const QString &reason);

    // For the code that sets links up: emits didInitialize and posts
    // ConnectionDidInitialize once the end is ready.
    void announceInitialized();

    // The link whose incoming call is being served right now (the innermost
    // one while calls nest), or null outside any incoming call: lets an
    // operation tell which peer asked, so a peer can only act for itself.
    static Connection *servingIncomingCall();

Q_SIGNALS:
    void didInitialize();
    void didDie(const QString &reason);

protected:
    explicit Connection(QObject *parent);

    enum class WaitResult {
        Progress, // input was handled; look again
        TimedOut, // the deadline passed with nothing for us
        NothingMore, // no more input can come while we wait (in process)
        Closed, // the link is dead
    };

    // The transport: send one encoded frame; wait for and handle input.
    virtual void transmit(const QByteArray &frame) = 0;
    virtual WaitResult waitForInbound(const QDeadlineTimer &deadline) = 0;
    virtual void closeTransport() = 0;

    // Called by the transport for each whole frame that arrived.
    void receiveFrame(const QByteArray &bytes);

private:
    void handleCall(const ProtocolFrame &frame);
    Expected<QVariant> serve(const ProtocolFrame &frame);
    void deliverAnswer(ProtocolFrame frame);
    Expected<QVariant> answerOf(const QString &operation, const std::optional<ProtocolFrame> &answer,
        WaitResult lastWait, qint64 startedMs);
    QString callError(const QString &operation, const QString &what) const;

    std::shared_ptr<RemoteRoot> m_root;
    int m_replyTimeoutMs = DefaultReplyTimeoutMs;
    qsizetype m_maxFrameBytes;
    bool m_valid = true;
    QString m_deathReason;
    quint64 m_nextCallId = 1;
    // Calls of this end that wait for an answer, innermost last.
    std::map<quint64, std::optional<ProtocolFrame>> m_waiting;
};

} // namespace tavrin
