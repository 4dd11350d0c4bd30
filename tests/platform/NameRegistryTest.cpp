/*
 * Exercises the process-wide name registry reached through NameRegistry::shared(). A successful
 * registerName ties a name to a QObject in this process, stores an info map that lookupName
 * returns, and leaves a file named after it in NameRegistry::folder(). removeName undoes all
 * three. Every test shares the one instance, so the first two use different names and remove them
 * before ending.
 */
#include "platform/NameRegistry.h"

#include <QFileInfo>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

TEST(NameRegistry, ANameIsHeldOnceAndReachesItsObjectInThisProcess)
{
    auto &registry = NameRegistry::shared();
    QObject holder;
    // lookupName hands this map back unchanged, since the check below compares it whole.
    const QVariantMap info { { QStringLiteral("tcpPort"), 5345 } };
    ASSERT_TRUE(registry.registerName(QStringLiteral("TavrinServer"), &holder, info).hasValue());

    EXPECT_EQ(registry.localObject(QStringLiteral("TavrinServer")), &holder);
    EXPECT_EQ(registry.lookupName(QStringLiteral("TavrinServer")).valueOr({}), info);
    EXPECT_TRUE(QFileInfo(NameRegistry::folder() + QStringLiteral("/TavrinServer")).exists());

    // The same holder asking again still fails, so the refusal is keyed on the name alone.
    auto again = registry.registerName(QStringLiteral("TavrinServer"), &holder);
    ASSERT_FALSE(again.hasValue());
    EXPECT_THAT(again.errorMessage().toStdString(), HasSubstr("already registered"));

    EXPECT_TRUE(registry.removeName(QStringLiteral("TavrinServer")));
    // A second removal reports false, so removeName tells whether the name was still held.
    EXPECT_FALSE(registry.removeName(QStringLiteral("TavrinServer")));
    EXPECT_EQ(registry.localObject(QStringLiteral("TavrinServer")), nullptr);
    EXPECT_FALSE(registry.lookupName(QStringLiteral("TavrinServer"), 200).hasValue());
    EXPECT_FALSE(QFileInfo(NameRegistry::folder() + QStringLiteral("/TavrinServer")).exists());
}

TEST(NameRegistry, TheHolderGoingAwayLeavesTheNameFree)
{
    auto &registry = NameRegistry::shared();
    auto holder = std::make_unique<QObject>();
    ASSERT_TRUE(registry.registerName(QStringLiteral("TavrinServer0"), holder.get()).hasValue());
    // Destroying the holder clears the local object, but the name entry stays until removeName,
    // which still returns true.
    holder.reset();
    EXPECT_EQ(registry.localObject(QStringLiteral("TavrinServer0")), nullptr);
    EXPECT_TRUE(registry.removeName(QStringLiteral("TavrinServer0")));
}

TEST(NameRegistry, NamesThatCouldEscapeTheFolderAreRefused)
{
    QObject holder;
    // Each candidate must be refused: empty, a parent reference, a separator, a leading dot, a
    // space, and one character past MaxNameLength. Lookup fails for each of them as well.
    for (const QString &name : { QString(), QStringLiteral(".."), QStringLiteral("../TavrinServer"),
             QStringLiteral("a/b"), QStringLiteral(".lock"), QStringLiteral("with space"),
             QString(NameRegistry::MaxNameLength + 1, QLatin1Char('n')) }) {
        auto registered = NameRegistry::shared().registerName(name, &holder);
        EXPECT_FALSE(registered.hasValue()) << qPrintable(name);
        EXPECT_FALSE(NameRegistry::shared().lookupName(name, 100).hasValue()) << qPrintable(name);
    }
}

} // namespace
} // namespace tavrin
