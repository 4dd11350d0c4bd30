/*
 * A single manager is made on first use. It loads the settings property list right away and again
 * on every "RestoreDidFinish" notification. Each edit of the list or the switch builds a snapshot
 * of the whole file, a keyed archive of every group plus the switch, and hands it to the one
 * UserSettingsWriter. writeToDisk and flush also wait for the writer. A load first flushes pending
 * writes. A file that cannot be read is renamed aside; if the rename fails, every later save is
 * refused until a load clears the reason.
 */
#include "model/TVRGroupRateManager.h"

#include "model/ModelContext.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include <utility>

namespace tavrin {

namespace {

const QString kGroupRates = QStringLiteral("groupRates");
const QString kUsesGroupRates = QStringLiteral("usesGroupRates");

std::unique_ptr<TVRGroupRateManager> &sharedInstance()
{
    // A function-local static, so it is empty until sharedGroupRateManager fills it and empty
    // again after resetSharedGroupRateManager.
    static std::unique_ptr<TVRGroupRateManager> instance;
    return instance;
}

// The groups of a "groupRates" archive; an error when it holds anything else.
Expected<QList<TVRGroupRatePtr>> groupsFromArchive(const QByteArray &data)
{
    const Expected<QVariant> root = KeyedUnarchiver::unarchiveValue(data);
    if (!root)
        return makeError(root.errorMessage());
    if (root->typeId() != QMetaType::QVariantList)
        return makeError(QStringLiteral("the groups are not a list"));
    QList<TVRGroupRatePtr> groups;
    for (const QVariant &entry : root->toList()) {
        auto group = std::dynamic_pointer_cast<TVRGroupRate>(entry.value<ObjectPtr>());
        if (!group)
            return makeError(QStringLiteral("an entry of the groups is not a rate group"));
        groups.append(group);
    }
    return groups;
}

} // namespace

TVRGroupRateManager::TVRGroupRateManager()
    : m_restoreObserver(NotificationCenter::defaultCenter().observe(QStringLiteral("RestoreDidFinish"),
        nullptr, [this](const Notification &) { restoreFromBackupDidFinish(); }))
{ }

TVRGroupRateManager::~TVRGroupRateManager() = default;

TVRGroupRateManager &TVRGroupRateManager::sharedGroupRateManager()
{
    std::unique_ptr<TVRGroupRateManager> &instance = sharedInstance();
    if (!instance) {
        // Stored before loading, so groups decoded by the load that ask for
        // the manager find this one.
        instance.reset(new TVRGroupRateManager());
        instance->loadFromDisk();
    }
    // Runs on every call, not only on creation, so a context that has no look-ups yet gets them
    // here.
    TVRGroupRate::installLookups();
    return *instance;
}

ProjectRateGroupPtr TVRGroupRateManager::groupRateForIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    // Asking for the manager installs the look-ups, through the call to installLookups above.
    if (!ModelContext::current().groupRateForId)
        sharedGroupRateManager();
    const auto &lookup = ModelContext::current().groupRateForId;
    // Answers null when no look-up could be installed.
    return lookup ? lookup(identifier) : nullptr;
}

void TVRGroupRateManager::resetSharedGroupRateManager()
{
    // The writer finishes its pending write as the manager goes.
    sharedInstance().reset();
}

QString TVRGroupRateManager::savePath()
{
    return dataFolderPath();
}

QString TVRGroupRateManager::filePath()
{
    return QDir(savePath()).filePath(QString::fromLatin1(FileName));
}

// The list

void TVRGroupRateManager::setGroupRates(const QList<TVRGroupRatePtr> &groups)
{
    // Null groups are dropped. Nothing is saved here.
    _groupRates.clear();
    for (const TVRGroupRatePtr &group : groups) {
        if (group)
            _groupRates.append(group);
    }
}

void TVRGroupRateManager::insertObjectInGroupRatesAtIndex(const TVRGroupRatePtr &group, qsizetype index)
{
    if (!group)
        return;
    // The same clamping as for members: with 2 groups, an index of 5 or -1 appends at 2.
    const qsizetype at = (index < 0 || index > _groupRates.size()) ? _groupRates.size() : index;
    _groupRates.insert(at, group);
    saveInSeparateThread();
}

void TVRGroupRateManager::removeObjectFromGroupRatesAtIndex(qsizetype index)
{
    if (index < 0 || index >= _groupRates.size())
        return;
    _groupRates.removeAt(index);
    saveInSeparateThread();
}

bool TVRGroupRateManager::replaceObjectInGroupRatesAtIndexWithObject(
    qsizetype index, const TVRGroupRatePtr &group)
{
    if (!group || index < 0 || index >= _groupRates.size())
        return false;
    _groupRates[index] = group;
    return true;
}

void TVRGroupRateManager::setUsesGroupRates(bool uses)
{
    _usesGroupRates = uses;
    // Through the one writer, so an older snapshot still queued can never
    // land after this one.
    writeToDisk();
}

TVRGroupRatePtr TVRGroupRateManager::defaultGroupRate() const
{
    // Searched from the end, so the last flagged group wins. More than one can be flagged, because
    // setIsDefault and loading set flags without clearing the others. For [A*, B, C*], C is the
    // answer.
    for (auto it = _groupRates.crbegin(); it != _groupRates.crend(); ++it) {
        if ((*it)->isDefault())
            return *it;
    }
    return nullptr;
}

QList<TVRUserSettingPtr> TVRGroupRateManager::recentUsers() const
{
    // Members come from the last group only when it has some. Otherwise they come from the
    // permission settings, and the result is empty when there are none.
    if (!_groupRates.isEmpty() && !_groupRates.last()->users().isEmpty())
        return _groupRates.last()->users();
    if (UserSettingPermissions *permissions = TVRUserSetting::permissions())
        return permissions->permissionUserSettings();
    return {};
}

// Writing

std::optional<QVariantMap> TVRGroupRateManager::fileDictionary() const
{
    QVariantList groups;
    for (const TVRGroupRatePtr &group : _groupRates)
        groups.append(QVariant::fromValue(ObjectPtr(group)));
    // When archiving fails, nothing is handed to the writer, so the last good file stays on disk.
    const Expected<QByteArray> archive = KeyedArchiver::archive(groups);
    if (!archive) {
        consoleLine(QStringLiteral("could not archive the rate groups: ") + archive.errorMessage());
        return std::nullopt;
    }
    return QVariantMap { { kGroupRates, *archive }, { kUsesGroupRates, _usesGroupRates } };
}

Expected<void> TVRGroupRateManager::writeToDisk()
{
    // Hands the snapshot over first and then waits. When writing is refused, the refusal is logged
    // and its reason is returned without waiting.
    saveInSeparateThread();
    if (m_unwritableReason)
        return makeError(*m_unwritableReason);
    return m_writer.flush();
}

void TVRGroupRateManager::saveInSeparateThread()
{
    if (m_unwritableReason) {
        consoleLine(*m_unwritableReason);
        return;
    }
    if (const std::optional<QVariantMap> contents = fileDictionary())
        m_writer.submit(filePath(), *contents);
}

std::optional<Expected<void>> TVRGroupRateManager::waitForSaves(std::chrono::milliseconds bound)
{
    return m_writer.flushFor(bound);
}

Expected<void> TVRGroupRateManager::flush()
{
    return m_writer.flush();
}

// Reading

void TVRGroupRateManager::loadFromDisk()
{
    // Saves handed over earlier land first, so none of them can replace the
    // file after it was read.
    m_writer.flush();
    // Cleared so the file read next may be written again. setAsideUnreadableFile sets it again
    // when a rename fails.
    m_unwritableReason.reset();
    const QString path = filePath();
    // A missing file turns the switch off and leaves the group list as it is.
    if (!QFileInfo::exists(path)) {
        _usesGroupRates = false;
        consoleLine(QStringLiteral("user setting data from disk is nil, could be first launch scenario"));
        return;
    }
    const Expected<QVariant> read = plist::readFile(path);
    if (!read) {
        _usesGroupRates = false;
        setAsideUnreadableFile(read.errorMessage());
        return;
    }
    // The root must be a dictionary. Anything else is set aside as unreadable.
    if (read->typeId() != QMetaType::QVariantMap) {
        _usesGroupRates = false;
        setAsideUnreadableFile(path + QStringLiteral(": not a dictionary"));
        return;
    }
    const QVariantMap root = read->toMap();
    // A missing key reads as false.
    _usesGroupRates = root.value(kUsesGroupRates).toBool();
    if (!root.contains(kGroupRates)) {
        consoleLine(QStringLiteral("user setting data from disk is nil, could be first launch scenario"));
        return;
    }
    // Decoding a group also registers it in the context under its stored identifier. One bad entry
    // rejects the whole archive and sets the file aside.
    Expected<QList<TVRGroupRatePtr>> groups = groupsFromArchive(root.value(kGroupRates).toByteArray());
    if (!groups) {
        setAsideUnreadableFile(path + QStringLiteral(": ") + groups.errorMessage());
        return;
    }
    _groupRates = std::move(*groups);
}

void TVRGroupRateManager::restoreFromBackupDidFinish()
{
    loadFromDisk();
}

void TVRGroupRateManager::setAsideUnreadableFile(const QString &why)
{
    const QString path = filePath();
    // The name adds a UTC timestamp to the millisecond, so files set aside at different moments do
    // not collide.
    const QString aside = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    // QFile::rename fails when the target already exists. Writing is then refused so the
    // unreadable file is never overwritten.
    if (QFile::rename(path, aside)) {
        consoleLine(
            QStringLiteral("could not read rate groups (%1); the file was kept as %2").arg(why, aside));
        return;
    }
    m_unwritableReason = QStringLiteral(
        "rate groups are not written: %1 could not be read (%2) and could not be moved aside")
                             .arg(path, why);
    consoleLine(*m_unwritableReason);
}

} // namespace tavrin
