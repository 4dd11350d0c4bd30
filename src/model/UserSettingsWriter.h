#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrin {

// Writes property-list snapshots of the user settings on one background
// thread. Snapshots are taken whole on the thread that changes the settings,
// so a write never sees a half-changed list. While a write runs, newer
// snapshots replace each other: a burst of changes costs at most two writes,
// and the last snapshot handed over is always the last one written.
class UserSettingsWriter {
public:
    using WriteFunction = std::function<Expected<void>(const QString &path, const QVariantMap &contents)>;

    // Writes with plist::writeFile (atomic, XML).
    UserSettingsWriter();
    // Tests hand in a write of their own to hold or fail a write.
    explicit UserSettingsWriter(WriteFunction write);
    // Writes what is still pending, then ends the thread.
    ~UserSettingsWriter();
    UserSettingsWriter(const UserSettingsWriter &) = delete;
    UserSettingsWriter &operator=(const UserSettingsWriter &) = delete;

    // Queues the snapshot in place of any that is not yet being written;
    // answers its generation (1, 2, ...).
    std::uint64_t submit(const QString &path, const QVariantMap &contents);

    // Waits until everything submitted before the call is on disk (or its
    // write failed); answers the outcome of the last of those writes. The
    // bounded form answers nullopt when the bound passes first.
    Expected<void> flush();
    std::optional<Expected<void>> flushFor(std::chrono::milliseconds bound);

    // How many writes have run so far.
    std::uint64_t writeCount() const;

private:
    struct Snapshot {
        QString path;
        QVariantMap contents;
        std::uint64_t generation = 0;
    };

    void run();
    bool isWrittenLocked(std::uint64_t generation) const { return m_writtenGeneration >= generation; }

    WriteFunction m_write;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::optional<Snapshot> m_pending;
    std::uint64_t m_submittedGeneration = 0;
    std::uint64_t m_writtenGeneration = 0;
    std::uint64_t m_writeCount = 0;
    Expected<void> m_lastResult;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tavrin
