#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tavrin {

struct Notification {
    QString name;
    const void *sender = nullptr; // the posting object, compared by address only
    QVariantMap userInfo;
};

// Unsubscribes when destroyed (or when reset() is called). Move-only; keep it in
// the observer so the subscription dies with it.
class ObserverHandle {
public:
    ObserverHandle() = default;
    ObserverHandle(ObserverHandle &&) noexcept;
    ObserverHandle &operator=(ObserverHandle &&) noexcept;
    ObserverHandle(const ObserverHandle &) = delete;
    ObserverHandle &operator=(const ObserverHandle &) = delete;
    ~ObserverHandle();
    void reset();
    bool isActive() const;

private:
    friend class NotificationCenter;
    std::weak_ptr<void> m_token;
};

// Synchronous, string-named notifications, delivered on the posting thread in
// the order observers subscribed. Observers may subscribe, unsubscribe and post
// from inside a callback.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // `name` empty observes every name; `sender` null observes every sender.
    [[nodiscard]] ObserverHandle observe(const QString &name, const void *sender, Callback callback);
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});

    // Tests: drop every observer.
    void reset();

    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace tavrin
