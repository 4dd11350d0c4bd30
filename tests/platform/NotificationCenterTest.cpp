/*
 * Checks NotificationCenter's dispatch rules. observe registers a callback filtered by name and
 * sender and returns an ObserverHandle whose lifetime bounds the subscription. post calls every
 * matching callback synchronously, in the order the subscriptions were made. An empty observed
 * name matches any name, and a null observed sender matches any sender. Later tests pin down
 * reentrancy during dispatch, handles that outlive their center, the shared defaultCenter, and
 * posting from a second thread.
 */
#include "platform/NotificationCenter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace tavrin;

namespace {

// Only the addresses of these constants matter; they act as two distinct sender identities.
const int senderA = 1;
const int senderB = 2;

// One row of the filter table: what the observer asked for, what was posted, and whether the
// callback must fire.
struct FilterCase {
    const char *label;
    QString observedName;
    const void *observedSender;
    QString postedName;
    const void *postedSender;
    bool delivered;
};

} // namespace

TEST(NotificationCenter, MatchesNameAndSenderFilters)
{
    // A null observed sender accepts posts with or without a sender. A set sender filter rejects a
    // post whose sender is null. Names compare case-sensitively, so changed does not match
    // Changed.
    const FilterCase cases[] = {
        { "same name, any sender", "changed", nullptr, "changed", &senderA, true },
        { "same name, posted without sender", "changed", nullptr, "changed", nullptr, true },
        { "other name", "changed", nullptr, "removed", &senderA, false },
        { "names differ in case only", "changed", nullptr, "Changed", &senderA, false },
        { "any name", "", nullptr, "whatever", &senderB, true },
        { "same sender", "changed", &senderA, "changed", &senderA, true },
        { "other sender", "changed", &senderA, "changed", &senderB, false },
        { "sender filter, posted without sender", "changed", &senderA, "changed", nullptr, false },
        { "any name from one sender", "", &senderA, "anything", &senderA, true },
        { "any name, other sender", "", &senderA, "anything", &senderB, false },
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh center for each row keeps observers from earlier rows out of the count.
        NotificationCenter center;
        int calls = 0;
        // The handle must live past the post, because dropping it ends the subscription.
        ObserverHandle handle
            = center.observe(c.observedName, c.observedSender, [&](const Notification &) { ++calls; });
        center.post(c.postedName, c.postedSender);
        EXPECT_EQ(calls, c.delivered ? 1 : 0);
    }
}

TEST(NotificationCenter, DeliversNameSenderAndUserInfoSynchronously)
{
    NotificationCenter center;
    std::optional<Notification> received;
    ObserverHandle handle = center.observe("changed", nullptr, [&](const Notification &n) { received = n; });

    const QVariantMap info { { "key", "title" }, { "index", 3 } };
    center.post("changed", &senderA, info);

    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->name, "changed");
    EXPECT_EQ(received->sender, &senderA);
    EXPECT_EQ(received->userInfo, info);
}

TEST(NotificationCenter, DeliversInSubscriptionOrderAcrossFilters)
{
    NotificationCenter center;
    std::vector<int> order;
    ObserverHandle third = center.observe("", nullptr, [&](const Notification &) { order.push_back(1); });
    ObserverHandle first = center.observe("n", &senderA, [&](const Notification &) { order.push_back(2); });
    ObserverHandle second = center.observe("n", nullptr, [&](const Notification &) { order.push_back(3); });
    center.post("n", &senderA);
    // The expected 1, 2, 3 follows the order of the observe calls. It does not follow the handle
    // variables' names or how narrow each filter is.
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(NotificationCenter, HandleEndsSubscriptionWhenDestroyedResetOrReplaced)
{
    NotificationCenter center;
    int calls = 0;
    auto count = [&](const Notification &) { ++calls; };

    {
        ObserverHandle scoped = center.observe("n", nullptr, count);
        EXPECT_TRUE(scoped.isActive());
    }
    center.post("n");
    EXPECT_EQ(calls, 0) << "destroyed handle";

    ObserverHandle handle = center.observe("n", nullptr, count);
    handle.reset();
    EXPECT_FALSE(handle.isActive());
    center.post("n");
    EXPECT_EQ(calls, 0) << "reset handle";

    ObserverHandle moved = center.observe("n", nullptr, count);
    // Moving leaves the source inactive and the target holding the single subscription, so the
    // post below counts once.
    ObserverHandle target(std::move(moved));
    EXPECT_FALSE(moved.isActive());
    EXPECT_TRUE(target.isActive());
    center.post("n");
    EXPECT_EQ(calls, 1) << "a move keeps exactly one subscription";

    // Assigning a new handle drops the old n subscription. Posting n leaves calls at 1, while
    // posting other raises it to 2.
    target = center.observe("other", nullptr, count);
    center.post("n");
    EXPECT_EQ(calls, 1) << "assigning over a handle ends its old subscription";
    center.post("other");
    EXPECT_EQ(calls, 2);

    // A null callback yields an inactive handle, and the post that follows must find nothing to
    // call.
    EXPECT_FALSE(center.observe("n", nullptr, nullptr).isActive()) << "nothing to call";
    center.post("n");
}

TEST(NotificationCenter, HandleOutlivingItsCenterIsHarmless)
{
    ObserverHandle handle;
    {
        NotificationCenter center;
        handle = center.observe("n", nullptr, [](const Notification &) {});
        EXPECT_TRUE(handle.isActive());
    }
    // Destroying the center deactivates the handles taken from it. Resetting such a handle
    // afterwards must not reach the destroyed center.
    EXPECT_FALSE(handle.isActive());
    handle.reset();
}

TEST(NotificationCenter, ResetDropsEveryObserver)
{
    NotificationCenter center;
    int calls = 0;
    ObserverHandle a = center.observe("n", nullptr, [&](const Notification &) { ++calls; });
    ObserverHandle b = center.observe("", nullptr, [&](const Notification &) { ++calls; });
    // reset unsubscribes everything at once and marks existing handles inactive, yet new
    // observations still work.
    center.reset();
    center.post("n");
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(a.isActive());
    EXPECT_FALSE(b.isActive());

    ObserverHandle c = center.observe("n", nullptr, [&](const Notification &) { ++calls; });
    center.post("n");
    EXPECT_EQ(calls, 1) << "the center stays usable after reset";
}

TEST(NotificationCenter, ObserverRemovedDuringDispatchIsNotCalled)
{
    NotificationCenter center;
    std::vector<QString> calls;
    ObserverHandle later;
    ObserverHandle remover = center.observe("n", nullptr, [&](const Notification &) {
        calls.push_back("remover");
        // Resetting another handle in mid-dispatch keeps its callback out of the post already
        // under way, even though it was subscribed when that post began.
        later.reset();
    });
    later = center.observe("n", nullptr, [&](const Notification &) { calls.push_back("later"); });
    center.post("n");
    EXPECT_EQ(calls, (std::vector<QString> { "remover" }));
}

TEST(NotificationCenter, ObserverAddedDuringDispatchHearsOnlyLaterPosts)
{
    NotificationCenter center;
    int added = 0;
    std::vector<ObserverHandle> handles;
    ObserverHandle adder = center.observe("n", nullptr, [&](const Notification &) {
        // A subscription made during a post is skipped by that post. The first post only adds an
        // observer; the second reaches that one observer while the adder adds another.
        handles.push_back(center.observe("n", nullptr, [&](const Notification &) { ++added; }));
    });
    center.post("n");
    EXPECT_EQ(added, 0);
    center.post("n");
    EXPECT_EQ(added, 1) << "the observer added by the first post hears the second";
}

TEST(NotificationCenter, ObserverMayEndItsOwnSubscriptionAndPostFromItsCallback)
{
    NotificationCenter center;
    std::vector<QString> calls;
    ObserverHandle self;
    ObserverHandle echo
        = center.observe("echo", nullptr, [&](const Notification &n) { calls.push_back(n.name); });
    // The callback's captured state must survive its own unsubscription.
    const QString tag = QStringLiteral("self");
    self = center.observe("n", nullptr, [&, tag](const Notification &) {
        self.reset();
        calls.push_back(tag);
        // A post from inside a callback is delivered at once. The first post of n records self and
        // then echo. The second finds the self subscription gone and records nothing.
        center.post("echo");
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, (std::vector<QString> { "self", "echo" }));
}

TEST(NotificationCenter, DefaultCenterIsOneInstance)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    ObserverHandle handle = NotificationCenter::defaultCenter().observe(
        "ping", nullptr, [&](const Notification &) { ++calls; });
    NotificationCenter::defaultCenter().post("ping");
    EXPECT_EQ(calls, 1);
    // Empties the shared center so nothing subscribed here stays in it for other tests.
    NotificationCenter::defaultCenter().reset();
}

TEST(NotificationCenter, PostingFromAnotherThreadWhileSubscribingDoesNotCorrupt)
{
    NotificationCenter center;
    std::atomic<int> delivered { 0 };
    std::atomic<bool> done { false };
    ObserverHandle steady = center.observe("n", nullptr, [&](const Notification &) { ++delivered; });

    // The poster thread posts n in a loop while the main thread creates and destroys 2000
    // subscriptions, each churn handle ending with its iteration.
    std::thread poster([&] {
        while (!done)
            center.post("n");
    });
    for (int i = 0; i < 2000; ++i) {
        ObserverHandle churn = center.observe("n", nullptr, [](const Notification &) {});
        if (i % 100 == 0)
            center.post("other");
    }
    const int before = delivered;
    while (delivered == before) { } // at least one post completed alongside the churn
    done = true;
    poster.join();
    // Passing here means no crash and an intact steady subscription; delivery counts are checked
    // only through the wait above.
    EXPECT_TRUE(steady.isActive());
}
