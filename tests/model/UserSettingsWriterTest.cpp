/*
 * Tests UserSettingsWriter, which takes snapshots of settings and writes them off the calling
 * thread. HeldWrite replaces the real write: it blocks inside the first write until the test
 * releases it, which lets the test queue snapshots behind a running write. flushFor waits for
 * pending writes and returns the result. The tests check that queued snapshots collapse into the
 * latest, that an error is reported once, and that destruction writes what is still pending.
 */
#include "model/UserSettingsWriter.h"

#include "platform/PropertyList.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace tavrin::test {
namespace {

using namespace std::chrono_literals;

// Upper limit on every wait, so a hung writer fails the test instead of blocking it.
constexpr auto Bound = 10s;

// A write that records what it was given and, while held, blocks the writer
// inside its first write until the test lets it go.
class HeldWrite {
public:
    UserSettingsWriter::WriteFunction function()
    {
        // Marks entry and wakes waiters, then waits until released; only after that does it record
        // the value and, if failNext was set, fail once.
        return [this](const QString &, const QVariantMap &contents) -> Expected<void> {
            std::unique_lock lock(m_mutex);
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_held; });
            m_written.push_back(contents.value(QStringLiteral("value")).toInt());
            if (m_failNext) {
                m_failNext = false;
                return makeError(QStringLiteral("disk full"));
            }
            return {};
        };
    }

    bool waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        // True once a write has entered, or false if Bound passes first.
        return m_changed.wait_for(lock, Bound, [this] { return m_entered; });
    }

    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

    void failNext()
    {
        std::lock_guard lock(m_mutex);
        m_failNext = true;
    }

    std::vector<int> written()
    {
        std::lock_guard lock(m_mutex);
        return m_written;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = true;
    bool m_entered = false;
    bool m_failNext = false;
    std::vector<int> m_written;
};

QVariantMap value(int v)
{
    return QVariantMap { { QStringLiteral("value"), v } };
}

TEST(UserSettingsWriterTest, ABurstWhileWritingEndsWithTheLatestSnapshot)
{
    HeldWrite held;
    UserSettingsWriter writer(held.function());
    writer.submit(QStringLiteral("settings"), value(1));
    // The writer is now blocked inside the write of 1, so the next 99 submits all queue behind it.
    ASSERT_TRUE(held.waitUntilEntered());
    for (int v = 2; v <= 100; ++v)
        writer.submit(QStringLiteral("settings"), value(v));
    held.release();

    const std::optional<Expected<void>> result = writer.flushFor(Bound);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->hasValue());
    // The snapshots queued behind the running write collapse into the last.
    EXPECT_EQ(held.written(), (std::vector<int> { 1, 100 }));
}

// Released up front, so no write blocks; only the first write fails.
TEST(UserSettingsWriterTest, AFailedWriteIsReportedAndTheNextChangeWritesAgain)
{
    HeldWrite held;
    held.release();
    held.failNext();
    UserSettingsWriter writer(held.function());
    writer.submit(QStringLiteral("settings"), value(1));
    const std::optional<Expected<void>> failed = writer.flushFor(Bound);
    ASSERT_TRUE(failed.has_value());
    ASSERT_FALSE(failed->hasValue());
    EXPECT_EQ(failed->errorMessage(), QStringLiteral("disk full"));

    writer.submit(QStringLiteral("settings"), value(2));
    const std::optional<Expected<void>> written = writer.flushFor(Bound);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->hasValue());
    EXPECT_EQ(held.written(), (std::vector<int> { 1, 2 }));
}

TEST(UserSettingsWriterTest, ShutdownWritesWhatIsStillPending)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Settings"));
    {
        // The default writer writes real property list files; leaving the scope must still write
        // the last of the 20 values.
        UserSettingsWriter writer;
        for (int v = 1; v <= 20; ++v)
            writer.submit(path, value(v));
    }
    const Expected<QVariant> read = plist::readFile(path);
    ASSERT_TRUE(read.hasValue()) << read.errorMessage().toStdString();
    EXPECT_EQ(read->toMap().value(QStringLiteral("value")).toInt(), 20);
}

} // namespace
} // namespace tavrin::test
