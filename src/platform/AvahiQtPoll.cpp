/*
 * Runs Avahi's poll interface on the Qt event loop. The AvahiQtPoll constructor fills an AvahiPoll
 * table with the free functions below. A watch gets one QSocketNotifier per direction it wants,
 * made or dropped by updateWatch, and a timeout gets one single-shot QTimer that timeoutUpdate
 * re-arms. Callbacks run through dispatchWatch and dispatchTimeout, which raise a dispatching flag
 * so that a free made from inside the callback only marks the object and the dispatcher deletes it
 * afterwards. Notifiers and timers that are dropped go through retire(), which hands them to
 * deleteLater.
 */
#include "platform/AvahiQtPoll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>
#include <climits>
#include <memory>
#include <type_traits>

// Avahi declares these two as opaque; each poll implementation defines them.
// A watch or timeout may be freed from inside its own callback, so freeing
// one that is dispatching only marks it and the dispatcher deletes it after.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    // The event being delivered, which watchGetEvents answers during the callback; it is zero at
    // any other time.
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    // Each notifier exists only while its direction is wanted, and each one's activated signal
    // calls dispatchWatch with that single direction.
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    // Set only while the callback runs; freed then records a watchFree that came from inside it.
    bool dispatching = false;
    bool freed = false;
};

struct AvahiTimeout {
    std::unique_ptr<QTimer> timer;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    bool dispatching = false;
    bool freed = false;
};

namespace tavrin {

namespace {

// A notifier or timer may be the sender of the signal being handled: let the
// event loop delete it.
template <typename T> void retire(std::unique_ptr<T> &object)
{
    if (!object)
        return;
    // Disconnecting first means the lambda that captured the raw watch or timeout pointer can
    // never run again, even if the event loop still holds a queued activation.
    object->disconnect();
    if constexpr (std::is_same_v<T, QSocketNotifier>)
        object->setEnabled(false);
    else
        object->stop();
    // The unique_ptr gives up ownership, so the object lives on until the event loop deletes it
    // after the current signal returns.
    object.release()->deleteLater();
}

void dispatchWatch(AvahiWatch *w, AvahiWatchEvent event)
{
    w->dispatching = true;
    w->happened = event;
    w->callback(w, w->fd, event, w->userdata);
    w->dispatching = false;
    // A watch freed by its own callback is deleted only here, once nothing below the callback
    // touches it anymore.
    if (w->freed)
        delete w;
    else
        w->happened = AvahiWatchEvent(0);
}

// An existing notifier is kept while its bit stays set and is retired when the bit clears.
// Example: going from IN|OUT to IN retires the writer and keeps the reader untouched.
void updateWatch(AvahiWatch *w, AvahiWatchEvent event)
{
    w->wanted = event;
    if ((event & AVAHI_WATCH_IN) && !w->reader) {
        w->reader = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Read);
        QObject::connect(
            w->reader.get(), &QSocketNotifier::activated, [w] { dispatchWatch(w, AVAHI_WATCH_IN); });
    } else if (!(event & AVAHI_WATCH_IN)) {
        retire(w->reader);
    }
    if ((event & AVAHI_WATCH_OUT) && !w->writer) {
        w->writer = std::make_unique<QSocketNotifier>(w->fd, QSocketNotifier::Write);
        QObject::connect(
            w->writer.get(), &QSocketNotifier::activated, [w] { dispatchWatch(w, AVAHI_WATCH_OUT); });
    } else if (!(event & AVAHI_WATCH_OUT)) {
        retire(w->writer);
    }
}

AvahiWatch *watchNew(
    const AvahiPoll *, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void *userdata)
{
    auto *w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    updateWatch(w, event);
    return w;
}

AvahiWatchEvent watchGetEvents(AvahiWatch *w)
{
    return w->happened;
}

void watchFree(AvahiWatch *w)
{
    // The notifiers are retired before any delete so that no activation can reach the watch after
    // it is gone.
    retire(w->reader);
    retire(w->writer);
    if (w->dispatching)
        w->freed = true;
    else
        delete w;
}

void dispatchTimeout(AvahiTimeout *t)
{
    t->dispatching = true;
    t->callback(t, t->userdata);
    t->dispatching = false;
    if (t->freed)
        delete t;
}

// A null timeval disables the timeout until a later update supplies one.
void timeoutUpdate(AvahiTimeout *t, const struct timeval *tv)
{
    if (!tv) {
        t->timer->stop();
        return;
    }
    // avahi_age answers microseconds since tv: negative while tv lies ahead.
    const AvahiUsec age = avahi_age(tv);
    // Partial milliseconds round up so the timer never fires early: an age of -1500 µs gives 2 ms.
    // A time already reached gives 0, which fires on the next turn of the loop; the clamp fits
    // QTimer's int interval.
    const qint64 ms = age >= 0 ? 0 : (-age + 999) / 1000;
    t->timer->start(int(std::min<qint64>(ms, INT_MAX)));
}

AvahiTimeout *timeoutNew(
    const AvahiPoll *, const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata)
{
    auto *t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    // The timer must exist before timeoutUpdate, which may call stop() on it.
    t->timer = std::make_unique<QTimer>();
    t->timer->setSingleShot(true);
    QObject::connect(t->timer.get(), &QTimer::timeout, [t] { dispatchTimeout(t); });
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout *t)
{
    retire(t->timer);
    if (t->dispatching)
        t->freed = true;
    else
        delete t;
}

} // namespace

// api() answers a pointer into this object, so the table is valid only while the AvahiQtPoll
// lives.
AvahiQtPoll::AvahiQtPoll()
    : m_api(std::make_unique<AvahiPoll>())
{
    m_api->userdata = this;
    m_api->watch_new = watchNew;
    m_api->watch_update = updateWatch;
    m_api->watch_get_events = watchGetEvents;
    m_api->watch_free = watchFree;
    m_api->timeout_new = timeoutNew;
    m_api->timeout_update = timeoutUpdate;
    m_api->timeout_free = timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll() = default;

} // namespace tavrin
