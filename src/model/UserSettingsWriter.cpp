/*
 * Writes settings snapshots on one worker thread, with callers tracking progress through
 * generation counters. submit puts the snapshot in the single pending slot under the mutex and
 * wakes the worker. The worker takes the snapshot, writes it with the lock released, then records
 * the generation and result and wakes any waiters. flush and flushFor wait until the written
 * generation reaches the submitted generation seen at their call. The destructor raises the stop
 * flag, and the worker still writes any pending snapshot before it returns.
 */
#include "model/UserSettingsWriter.h"

#include "platform/Console.h"
#include "platform/PropertyList.h"

#include <utility>

namespace tavrin {

UserSettingsWriter::UserSettingsWriter()
    : UserSettingsWriter(
        [](const QString &path, const QVariantMap &contents) { return plist::writeFile(path, contents); })
{ }

// m_thread is declared last, so every other member is built before run() starts on the new thread.
UserSettingsWriter::UserSettingsWriter(WriteFunction write)
    : m_write(std::move(write))
    , m_thread([this] { run(); })
{ }

UserSettingsWriter::~UserSettingsWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so the worker cannot check its wait condition, miss the
        // change and then sleep forever.
        m_stopping = true;
    }
    m_wake.notify_one();
    // Joining here keeps the members alive until run() has finished with them.
    m_thread.join();
}

std::uint64_t UserSettingsWriter::submit(const QString &path, const QVariantMap &contents)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // Generations start at 1. An unwritten snapshot that is replaced here is dropped, and the
        // newer generation covers it.
        generation = ++m_submittedGeneration;
        m_pending = Snapshot { path, contents, generation };
    }
    m_wake.notify_one();
    return generation;
}

Expected<void> UserSettingsWriter::flush()
{
    std::unique_lock lock(m_mutex);
    // Only submits made before this call are waited for. When nothing was ever submitted, both
    // counters are 0, so the call returns the default result at once.
    const std::uint64_t target = m_submittedGeneration;
    m_written.wait(lock, [&] { return isWrittenLocked(target); });
    return m_lastResult;
}

std::optional<Expected<void>> UserSettingsWriter::flushFor(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_submittedGeneration;
    if (!m_written.wait_for(lock, bound, [&] { return isWrittenLocked(target); }))
        return std::nullopt;
    return m_lastResult;
}

std::uint64_t UserSettingsWriter::writeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_writeCount;
}

void UserSettingsWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Pending work is written even when stopping, so nothing handed over
        // before shutdown is lost.
        m_wake.wait(lock, [this] { return m_pending.has_value() || m_stopping; });
        // This is reached only when stopping with nothing pending.
        if (!m_pending)
            return;
        Snapshot snapshot = std::move(*m_pending);
        m_pending.reset();

        // Releasing the lock lets submit replace the pending slot while a write runs, which limits
        // a burst to the running write plus one.
        lock.unlock();
        Expected<void> result = m_write(snapshot.path, snapshot.contents);
        // A failure is only logged here; the result is still stored for flush callers.
        if (!result)
            consoleLine(QStringLiteral("could not write user settings: ") + result.errorMessage());
        lock.lock();

        ++m_writeCount;
        m_lastResult = std::move(result);
        // Snapshots that were replaced before they were written count as
        // written by this newer one.
        m_writtenGeneration = snapshot.generation;
        m_written.notify_all();
    }
}

} // namespace tavrin
