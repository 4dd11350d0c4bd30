#pragma once

#include "model/TVRGroupRate.h"
#include "model/TVRUserSetting.h"
#include "model/UserSettingsWriter.h"
#include "platform/Expected.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace tavrin {

// The rate groups in list order and the switch that turns their use on. Both
// live in the data folder's "Connected Users Settings", a property list
// {"groupRates": keyed archive of the groups, "usesGroupRates": bool}.
//
// Changes happen on the main thread. Each one hands a snapshot of the whole
// file to one background writer, which always ends with the latest snapshot
// on disk. The file is read at first use and after every restore of the data
// folder ("RestoreDidFinish").
class TVRGroupRateManager {
public:
    static constexpr const char *FileName = "Connected Users Settings";

    // The one manager, made and loaded on first use.
    static TVRGroupRateManager &sharedGroupRateManager();
    // The group with this id (none for an empty id), reading the groups first
    // when nothing has yet: a client or project may ask before anything else
    // has touched the rate groups.
    static ProjectRateGroupPtr groupRateForIdentifier(const QString &identifier);
    // Tests: write what is pending and forget the shared manager; the next
    // use loads afresh.
    static void resetSharedGroupRateManager();

    // The data folder, and the file in it.
    static QString savePath();
    static QString filePath();

    const QList<TVRGroupRatePtr> &groupRates() const { return _groupRates; }
    // Not saved; the next change saves.
    void setGroupRates(const QList<TVRGroupRatePtr> &groups);
    // Both save. An index past the end appends; a bad index removes nothing.
    void insertObjectInGroupRatesAtIndex(const TVRGroupRatePtr &group, qsizetype index);
    void removeObjectFromGroupRatesAtIndex(qsizetype index);
    // Replaces without saving; false for a bad index or a null group.
    bool replaceObjectInGroupRatesAtIndexWithObject(qsizetype index, const TVRGroupRatePtr &group);

    bool usesGroupRates() const { return _usesGroupRates; }
    // On disk when this returns.
    void setUsesGroupRates(bool uses);

    // The last group in list order that is marked default; null when none.
    TVRGroupRatePtr defaultGroupRate() const;
    // The members of the last group when it has any, else the users the
    // server's permission settings know.
    QList<TVRUserSettingPtr> recentUsers() const;

    // The file's contents as they stand now; empty when the groups cannot be
    // archived.
    std::optional<QVariantMap> fileDictionary() const;
    // Writes the current state and waits for it; answers why it failed.
    Expected<void> writeToDisk();
    // Hands the current state to the background writer.
    void saveInSeparateThread();
    // Waits (at most `bound`) until every save handed over so far is on disk;
    // nullopt when the bound passed first, else the outcome of the last write.
    std::optional<Expected<void>> waitForSaves(std::chrono::milliseconds bound);
    // Shutdown: waits for every save handed over so far.
    Expected<void> flush();

    void loadFromDisk();
    void restoreFromBackupDidFinish();

    TVRGroupRateManager(const TVRGroupRateManager &) = delete;
    TVRGroupRateManager &operator=(const TVRGroupRateManager &) = delete;
    ~TVRGroupRateManager();

private:
    TVRGroupRateManager();
    // A file that cannot be read is moved aside, never written over.
    void setAsideUnreadableFile(const QString &why);

    QList<TVRGroupRatePtr> _groupRates;
    bool _usesGroupRates = false;
    // Set when an unreadable file could not be moved aside: nothing is
    // written then, so the file stays as it was.
    std::optional<QString> m_unwritableReason;
    ObserverHandle m_restoreObserver;
    UserSettingsWriter m_writer;
};

} // namespace tavrin
