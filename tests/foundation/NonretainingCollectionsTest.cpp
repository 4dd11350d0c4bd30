/*
 * Checks that the non-retaining set and map hold shared objects through weak references. Adding or
 * storing an object must not raise its use count, and freeing the last outside owner must make it
 * disappear from counts, lookups, key lists and enumeration. Set membership is by identity, not by
 * equal contents.
 */
#include "foundation/QRNFNonretainingMutableCollection.h"
#include "foundation/QRNFNonretainingMutableMap.h"

#include <gmock/gmock.h>

namespace tavrin {
namespace {

struct Member {
    explicit Member(int v)
        : value(v)
    { }
    int value;
};

TEST(NonretainingCollection, HoldsMembersByIdentityWithoutKeepingThemAlive)
{
    QRNFNonretainingMutableCollection<Member> set(4);
    auto a = std::make_shared<Member>(1);
    auto b = std::make_shared<Member>(2);
    // Same value as a, but a different object, so membership lookup must not find it.
    auto lookalike = std::make_shared<Member>(1);
    set.addObject(a);
    set.addObject(b);
    // Adding a again does not duplicate it; the count stays 2.
    set.addObject(a);
    // Only the test's own pointer owns a; the set holds no strong reference.
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(set.count(), 2);
    EXPECT_EQ(set.member(a), a);
    EXPECT_EQ(set.member(lookalike), nullptr);

    std::weak_ptr<Member> watch = b;
    b.reset();
    EXPECT_TRUE(watch.expired()) << "the set must not keep a member alive";
    EXPECT_EQ(set.count(), 1) << "a freed member leaves the set";
    EXPECT_EQ(set.allObjects(), QList<std::shared_ptr<Member>> { a });

    set.removeObject(a);
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(set.member(a), nullptr);
}

TEST(NonretainingCollection, EnumeratorPassesOverMembersFreedDuringTheWalk)
{
    QRNFNonretainingMutableCollection<Member> set;
    auto a = std::make_shared<Member>(1);
    auto b = std::make_shared<Member>(2);
    auto c = std::make_shared<Member>(3);
    for (const auto &m : { a, b, c })
        set.addObject(m);

    auto walk = set.objectEnumerator();
    const std::shared_ptr<Member> first = walk.nextObject();
    ASSERT_NE(first, nullptr);
    // Frees one member the enumerator has not yet returned, since first is the only one returned
    // so far.
    for (auto *owner : { &a, &b, &c }) {
        if (*owner != first) {
            owner->reset();
            break;
        }
    }
    const QList<std::shared_ptr<Member>> rest = walk.allObjects();
    // Of three members, one was returned and one freed, so exactly one is left for allObjects.
    EXPECT_EQ(rest.size(), 1);
    // allObjects has used up the walk, so nothing further comes out.
    EXPECT_EQ(walk.nextObject(), nullptr);
}

TEST(NonretainingMap, FreedObjectsReadAsAbsent)
{
    QRNFNonretainingMutableMap<QString, Member> map(2);
    auto a = std::make_shared<Member>(1);
    auto b = std::make_shared<Member>(2);
    map.setObjectForKey(a, QStringLiteral("a"));
    map.setObjectForKey(b, QStringLiteral("b"));
    // Storing under a key must not add an owner either.
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.objectForKey(QStringLiteral("a")), a);

    b.reset();
    EXPECT_EQ(map.objectForKey(QStringLiteral("b")), nullptr);
    // The freed entry drops out of the count and the key list, not just out of lookups.
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.allKeys(), QList<QString> { QStringLiteral("a") });

    map.removeObjectForKey(QStringLiteral("a"));
    EXPECT_EQ(map.objectForKey(QStringLiteral("a")), nullptr);
    EXPECT_EQ(map.count(), 0);
}

} // namespace
} // namespace tavrin
