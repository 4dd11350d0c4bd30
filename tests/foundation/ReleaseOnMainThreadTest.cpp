/*
 * Checks that qrnfReleaseOnMainThread defers the last release of a shared object to the main
 * thread's posted events. It also checks that a destructor run there may queue more objects with
 * qrnfAddObjectToRelease. Tracked objects record the thread they die on, which the tests read back
 * after QCoreApplication::sendPostedEvents.
 */
#include "foundation/QRNFThreading.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <gmock/gmock.h>
#include <thread>

namespace tavrin {
namespace {

// Records the thread it dies on.
struct Tracked {
    // The pointer is atomic because the destructor may run on another thread than the one that
    // reads it.
    explicit Tracked(std::atomic<QThread *> *diedOn, std::function<void()> onDeath = {})
        : m_diedOn(diedOn)
        , m_onDeath(std::move(onDeath))
    { }
    ~Tracked()
    {
        m_diedOn->store(QThread::currentThread());
        if (m_onDeath)
            m_onDeath();
    }
    std::atomic<QThread *> *m_diedOn;
    std::function<void()> m_onDeath;
};

TEST(ReleaseOnMainThread, ObjectHandedOverOnAWorkerDiesOnTheMainThread)
{
    std::atomic<QThread *> diedOn { nullptr };
    std::thread worker([&] {
        auto object = std::make_shared<Tracked>(&diedOn);
        QRNFThreading::qrnfReleaseOnMainThread(std::move(object));
    });
    worker.join();
    // The worker has already given up its reference, yet the object lives on until the main thread
    // processes posted events.
    EXPECT_EQ(diedOn.load(), nullptr) << "still waiting for the main loop";

    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(diedOn.load(), QCoreApplication::instance()->thread());
}

TEST(ReleaseOnMainThread, DestructorMayHandOverMoreObjectsWithoutDeadlock)
{
    std::atomic<QThread *> innerDiedOn { nullptr };
    std::atomic<QThread *> outerDiedOn { nullptr };
    auto inner = std::make_shared<Tracked>(&innerDiedOn);
    std::weak_ptr<Tracked> watchInner = inner;
    auto outer = std::make_shared<Tracked>(
        &outerDiedOn, [held = inner]() mutable { QRNFThreading::qrnfAddObjectToRelease(std::move(held)); });
    inner.reset();
    QRNFThreading::qrnfReleaseOnMainThread(std::move(outer));

    QCoreApplication::sendPostedEvents();
    EXPECT_NE(outerDiedOn.load(), nullptr);
    // A second pass is needed because inner was queued while the first pass was destroying outer.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watchInner.expired());
    EXPECT_EQ(innerDiedOn.load(), QCoreApplication::instance()->thread());
}

} // namespace
} // namespace tavrin
