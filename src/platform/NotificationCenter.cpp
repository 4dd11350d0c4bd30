#include "platform/NotificationCenter.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <vector>

namespace tavrin {

namespace {

struct Registry;

// One subscription. The center's list owns it; the handle only watches it, so
// a handle outliving its center finds nothing to undo. `alive` is what a
// dispatch already under way consults, since its snapshot still holds the entry.
struct Subscription {
    QString name;
    const void *sender = nullptr;
    NotificationCenter::Callback callback;
    std::weak_ptr<Registry> center;
    std::atomic<bool> alive { true };

    bool matches(const QString &postedName, const void *postedSender) const
    {
        return (name.isEmpty() || name == postedName) && (sender == nullptr || sender == postedSender);
    }
};

// The observer list. Handles reach it only through a weak pointer, so they may
// outlive the center.
struct Registry {
    QMutex mutex;
    std::vector<std::shared_ptr<Subscription>> subscriptions;

    void remove(const Subscription *subscription)
    {
        QMutexLocker lock(&mutex);
        subscriptions.erase(
            std::remove_if(subscriptions.begin(), subscriptions.end(),
                [subscription](const std::shared_ptr<Subscription> &s) { return s.get() == subscription; }),
            subscriptions.end());
    }

    void removeAll()
    {
        std::vector<std::shared_ptr<Subscription>> dropped;
        {
            QMutexLocker lock(&mutex);
            dropped.swap(subscriptions);
        }
        for (const auto &s : dropped)
            s->alive = false;
        // `dropped` releases the callbacks here, outside the lock, because a
        // callback's captures may unsubscribe other handles when destroyed.
    }

    std::vector<std::shared_ptr<Subscription>> snapshot()
    {
        QMutexLocker lock(&mutex);
        return subscriptions;
    }
};

} // namespace

struct NotificationCenter::Impl : Registry { };

// ObserverHandle

ObserverHandle::ObserverHandle(ObserverHandle &&other) noexcept
    : m_token(std::move(other.m_token))
{
    other.m_token.reset();
}

ObserverHandle &ObserverHandle::operator=(ObserverHandle &&other) noexcept
{
    if (this != &other) {
        reset();
        m_token = std::move(other.m_token);
        other.m_token.reset();
    }
    return *this;
}

ObserverHandle::~ObserverHandle()
{
    reset();
}

void ObserverHandle::reset()
{
    const auto subscription = std::static_pointer_cast<Subscription>(m_token.lock());
    m_token.reset();
    if (!subscription)
        return;
    subscription->alive = false;
    if (const auto center = subscription->center.lock())
        center->remove(subscription.get());
}

bool ObserverHandle::isActive() const
{
    const auto subscription = std::static_pointer_cast<Subscription>(m_token.lock());
    return subscription && subscription->alive;
}

// NotificationCenter

NotificationCenter::NotificationCenter()
    : d(std::make_shared<Impl>())
{ }

NotificationCenter::~NotificationCenter()
{
    d->removeAll();
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverHandle NotificationCenter::observe(const QString &name, const void *sender, Callback callback)
{
    // Nothing to call: an inactive handle, rather than a subscription that
    // would throw on the first matching post.
    if (!callback)
        return ObserverHandle();

    auto subscription = std::make_shared<Subscription>();
    subscription->name = name;
    subscription->sender = sender;
    subscription->callback = std::move(callback);
    subscription->center = d;

    ObserverHandle handle;
    handle.m_token = subscription;
    QMutexLocker lock(&d->mutex);
    d->subscriptions.push_back(std::move(subscription));
    return handle;
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    // Keep the state alive even if a callback destroys this center.
    const std::shared_ptr<Impl> impl = d;
    const Notification notification { name, sender, userInfo };
    // Observers added while posting are not in the snapshot, so they first hear
    // the next post; observers removed while posting are skipped through `alive`.
    for (const auto &subscription : impl->snapshot()) {
        if (subscription->alive && subscription->matches(name, sender))
            subscription->callback(notification);
    }
}

void NotificationCenter::reset()
{
    d->removeAll();
}

} // namespace tavrin
