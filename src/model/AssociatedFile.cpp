/*
 * Models a file or folder linked to a job: its path, action, icon and modification date. It keeps
 * two registries in the model context, one by identifier and one by path. Entries are made from a
 * dictionary, a keyed archive or a path, and every setter announces its key. A folder reads its
 * children lazily. updateDirectories registers the current children by path, replaces them with
 * fresh entries for each visible name, and copies the expanded state, action and job-event name
 * from the entry already registered for the same path. The destructor and setChildren reset back
 * pointers, so children that survive never point at a folder that is gone.
 */
#include "model/AssociatedFile.h"

#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/DataManager.h"
#include "model/DesktopApplications.h"
#include "model/ModelContext.h"
#include "platform/Console.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace tavrin {

namespace {

// Registers a factory under the class name "AssociatedFile" at static initialisation. The factory
// makes an empty entry with a freshly generated identifier.
const KeyedClassRegistrar registrar(
    QStringLiteral("AssociatedFile"), [] { return std::make_shared<AssociatedFile>(); });

QString translated(const char *text)
{
    return QCoreApplication::translate("AssociatedFile", text);
}

QString appendingPathComponent(const QString &folder, const QString &name)
{
    // No slash is doubled: "/a/" and "/a" each give "/a/b" with "b".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes are dropped first, so "/a/b/" names "b". The size check keeps the root "/"
    // whole.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || trimmed.size() == 1)
        return trimmed;
    return trimmed.mid(slash + 1);
}

bool isHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

// Names of a folder's entries, hidden ones left out, in name order so that a
// listing does not depend on the file system's order.
QStringList visibleEntryNames(const QString &folder)
{
    // Hidden entries are listed and then removed by name, so every dot-name is dropped whatever
    // the file system's hidden flag says.
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf(isHiddenName);
    return names;
}

bool hasVisibleEntry(const QString &folder)
{
    // Stops at the first visible entry instead of listing the whole folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (!isHiddenName(it.nextFileInfo().fileName()))
            return true;
    }
    return false;
}

void logNilLookup()
{
    consoleLine(QStringLiteral("can't get associated file with nil id"));
}

// Both stored forms hold the action as a 32-bit pattern: -1 and 4294967295
// are the same "open only".
quint32 actionFromValue(const QVariant &value)
{
    // toLongLong followed by truncation to 32 bits maps -1 to 4294967295. A missing value gives 0.
    return quint32(value.toLongLong());
}

} // namespace

// Job event and file name start as empty rather than null strings, so dictionary() writes both.
// Each new entry gets its own identifier.
AssociatedFile::AssociatedFile()
    : _path(translated("No Path"))
    , _nameOfJobEvent(QStringLiteral(""))
    , _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _fileName(QStringLiteral(""))
{ }

AssociatedFile::~AssociatedFile()
{
    // Children may outlive the folder (the path registry holds them).
    for (const AssociatedFilePtr &child : _children) {
        // Only a child that still points at this folder is reset; a child moved under another
        // folder keeps its new parent.
        if (child && child->parent_ == this)
            child->parent_ = nullptr;
    }
}

AssociatedFilePtr AssociatedFile::initWithFilePath(const QString &path)
{
    auto entry = std::make_shared<AssociatedFile>();
    entry->_path = path;
    // The file name is the last path component. The date and icon are read from disk right away,
    // so the path must be set before them.
    entry->_fileName = lastPathComponent(path);
    entry->refreshModificationDate();
    entry->takeIconForPathIfNone();
    return entry;
}

QString AssociatedFile::className() const
{
    return QStringLiteral("AssociatedFile");
}

const KeyTable &AssociatedFile::staticKeyTable()
{
    static const KeyTable table = KeyTable::make<AssociatedFile>({
        { "path", &AssociatedFile::path, &AssociatedFile::setPath },
        { "nameOfJobEvent", &AssociatedFile::nameOfJobEvent, &AssociatedFile::setNameOfJobEvent },
        { "uniqueIdentifier", &AssociatedFile::uniqueIdentifier, &AssociatedFile::setUniqueIdentifier },
        { "image", &AssociatedFile::image, &AssociatedFile::setImage },
        { "fileName", &AssociatedFile::fileName, &AssociatedFile::setFileName },
        { "symbolicLink", &AssociatedFile::symbolicLink, &AssociatedFile::setSymbolicLink },
        { "action", &AssociatedFile::action,
            [](AssociatedFile &entry, const QVariant &value) {
                bool ok = false;
                const qint64 number = value.toLongLong(&ok);
                // Only whole numbers from -1 up to ActionOpenOnly are accepted, and -1 becomes the
                // all-ones pattern through the unsigned cast. Anything else answers false and
                // leaves the action unchanged.
                if (!ok || number < -1 || number > qint64(ActionOpenOnly))
                    return false;
                entry.setAction(quint32(number));
                return true;
            } },
        { "isMissingOnDisk", &AssociatedFile::isMissingOnDisk, &AssociatedFile::setIsMissingOnDisk },
        { "leaf", &AssociatedFile::leaf, &AssociatedFile::setLeaf },
        { "modificationDate", &AssociatedFile::modificationDate, &AssociatedFile::setModificationDate },
        { "expanded", &AssociatedFile::expanded, &AssociatedFile::setExpanded },
        { "canAssociateJobEvent", &AssociatedFile::canAssociateJobEvent },
        { "actionInfo", &AssociatedFile::actionInfo },
        { "applicationNameForFile", &AssociatedFile::applicationNameForFile },
    });
    return table;
}

const KeyTable *AssociatedFile::keyTable() const
{
    return &staticKeyTable();
}

// Stored forms

AssociatedFilePtr AssociatedFile::loadWithDictionary(const QVariantMap &dictionary)
{
    auto entry = std::make_shared<AssociatedFile>();
    // Only icon names are kept; image data from elsewhere is not ours to read.
    const QVariant image = dictionary.value(QStringLiteral("image"));
    // Only a string value is taken as an icon name; any other image value leaves the icon empty.
    if (image.typeId() == QMetaType::QString)
        entry->_image = image.toString();
    entry->_path = dictionary.value(QStringLiteral("path")).toString();
    entry->_nameOfJobEvent = dictionary.value(QStringLiteral("nameOfJobEvent")).toString();
    const QString identifier = dictionary.value(QStringLiteral("uniqueIdentifier")).toString();
    // An empty or missing identifier keeps the generated one, so every loaded entry has an
    // identifier that can be registered.
    if (!identifier.isEmpty())
        entry->_uniqueIdentifier = identifier;
    entry->_action = actionFromValue(dictionary.value(QStringLiteral("action")));
    // A missing key keeps the empty default; a key that is present overwrites it, even with an
    // empty value.
    if (dictionary.contains(QStringLiteral("fileName")))
        entry->_fileName = dictionary.value(QStringLiteral("fileName")).toString();
    entry->_symbolicLink = dictionary.value(QStringLiteral("symbolicLink")).toString();
    entry->modificationDate_ = plist::dateFromValue(dictionary.value(QStringLiteral("modificationDate")));
    // Registered by identifier at once when the data manager allows additions, replacing any entry
    // with the same identifier.
    addAssociatedFile(entry);
    return entry;
}

QVariantMap AssociatedFile::dictionary() const
{
    QVariantMap dictionary;
    // Null strings are written as empty ones, so the property list always holds a string for these
    // two keys.
    dictionary.insert(QStringLiteral("path"), _path.isNull() ? QStringLiteral("") : _path);
    dictionary.insert(
        QStringLiteral("nameOfJobEvent"), _nameOfJobEvent.isNull() ? QStringLiteral("") : _nameOfJobEvent);
    dictionary.insert(QStringLiteral("uniqueIdentifier"), _uniqueIdentifier);
    // Widening the unsigned value keeps it non-negative. actionFromValue reads either sign back to
    // the same 32-bit pattern.
    dictionary.insert(QStringLiteral("action"), qint64(_action));
    if (!_fileName.isNull())
        dictionary.insert(QStringLiteral("fileName"), _fileName);
    if (!_image.isEmpty())
        dictionary.insert(QStringLiteral("image"), _image);
    if (!_symbolicLink.isNull())
        dictionary.insert(QStringLiteral("symbolicLink"), _symbolicLink);
    if (modificationDate_.isValid())
        dictionary.insert(QStringLiteral("modificationDate"), modificationDate_);
    return dictionary;
}

void AssociatedFile::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(_image, QStringLiteral("image"));
    coder.encodeString(_path, QStringLiteral("path"));
    coder.encodeString(_fileName, QStringLiteral("fileName"));
    // The archive holds a signed 32-bit int, and the unsigned cast on reading restores the same
    // pattern.
    coder.encodeInt(qint32(_action), QStringLiteral("action"));
    coder.encodeString(_nameOfJobEvent, QStringLiteral("nameOfJobEvent"));
    coder.encodeString(_uniqueIdentifier, QStringLiteral("uniqueIdentifier"));
    coder.encodeString(_symbolicLink, QStringLiteral("symbolicLink"));
    coder.encodeValue(modificationDate_, QStringLiteral("modificationDate"));
}

bool AssociatedFile::initWithCoder(KeyedUnarchiver &coder)
{
    _image = coder.decodeString(QStringLiteral("image"));
    _path = coder.decodeString(QStringLiteral("path"));
    _fileName = coder.decodeString(QStringLiteral("fileName"));
    _action = quint32(coder.decodeInt(QStringLiteral("action")));
    _nameOfJobEvent = coder.decodeString(QStringLiteral("nameOfJobEvent"));
    _uniqueIdentifier = coder.decodeString(QStringLiteral("uniqueIdentifier"));
    _symbolicLink = coder.decodeString(QStringLiteral("symbolicLink"));
    modificationDate_ = coder.decodeAs<QDateTime>(QStringLiteral("modificationDate"));
    // The result is the coder's error state after all reads, so one failed read fails the whole
    // entry.
    return !coder.hasError();
}

// Setters

void AssociatedFile::announce(const char *key)
{
    // Every setter calls this after storing its value, so observers read the new value.
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, QString::fromLatin1(key));
}

void AssociatedFile::setPath(const QString &path)
{
    _path = path;
    announce("path");
}

void AssociatedFile::setNameOfJobEvent(const QString &name)
{
    _nameOfJobEvent = name;
    announce("nameOfJobEvent");
}

void AssociatedFile::setImage(const QString &iconName)
{
    _image = iconName;
    announce("image");
}

void AssociatedFile::setFileName(const QString &fileName)
{
    _fileName = fileName;
    announce("fileName");
}

void AssociatedFile::setAction(quint32 action)
{
    _action = action;
    announce("action");
    // Observers of the read-only canAssociateJobEvent key are also told whenever the action
    // changes.
    announce("canAssociateJobEvent");
}

void AssociatedFile::setIsMissingOnDisk(bool missing)
{
    _isMissingOnDisk = missing;
    announce("isMissingOnDisk");
}

void AssociatedFile::setLeaf(bool leaf)
{
    _leaf = leaf;
    announce("leaf");
}

void AssociatedFile::setModificationDate(const QDateTime &date)
{
    modificationDate_ = date;
    announce("modificationDate");
}

void AssociatedFile::setExpanded(bool expanded)
{
    expanded_ = expanded;
    announce("expanded");
}

// Folder contents

const QList<AssociatedFilePtr> &AssociatedFile::children()
{
    // A leaf never lists children. A folder reads its contents once, after which setChildren or an
    // insert marks them read and later calls return the stored list.
    if (!_leaf && !_childrenRead)
        updateDirectories();
    return _children;
}

void AssociatedFile::setChildren(const QList<AssociatedFilePtr> &children)
{
    // Replaced entries can live on in the path registry; they must not point
    // at a folder that may go away.
    for (const AssociatedFilePtr &old : std::as_const(_children)) {
        if (old && old->parent_ == this)
            old->parent_ = nullptr;
    }
    _children.clear();
    for (const AssociatedFilePtr &child : children) {
        // Null entries are skipped, so the list never holds null.
        if (!child)
            continue;
        child->setParent(this);
        _children.append(child);
    }
    // Even an empty list counts as read, so children() will not read the folder again.
    _childrenRead = true;
    announce("children");
}

void AssociatedFile::insertObjectInChildrenAtIndex(const AssociatedFilePtr &entry, qsizetype index)
{
    if (!entry)
        return;
    // An index outside 0..size appends: with size 3, index 7 inserts at 3.
    if (index < 0 || index > _children.size())
        index = _children.size();
    _children.insert(index, entry);
    entry->setParent(this);
    _childrenRead = true;
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueAdded),
        QVariant::fromValue(ObjectPtr(entry)), qulonglong(index));
}

void AssociatedFile::updateDirectories()
{
    // A path with an extension is treated as a file and never listed, even when it names a folder
    // such as "Photos.2020".
    if (!pathExtension(_path).isEmpty())
        return;
    refreshModificationDate();
    const QStringList names = visibleEntryNames(_path);

    // Registered by path, the current entries hand their settings to the new
    // entries made for the same paths below.
    for (const AssociatedFilePtr &child : std::as_const(_children))
        addAssociatedFileByPath(child);
    // Clearing first resets the old children's back pointers, while the path registry keeps them
    // alive.
    setChildren({});

    for (const QString &name : names) {
        const AssociatedFilePtr entry = initWithFilePath(appendingPathComponent(_path, name));
        insertObjectInChildrenAtIndex(entry, _children.size());
        // The lookup finds the old child when the same name was listed before, because fresh
        // entries are not registered by path. A new name keeps the defaults.
        if (const AssociatedFilePtr known = associatedFileForPath(entry->path())) {
            entry->setExpanded(known->expanded());
            entry->setAction(known->action());
            entry->setNameOfJobEvent(known->nameOfJobEvent());
        }
        // Reads the disk once per entry to decide whether the entry can be expanded.
        entry->checkIsLeaf();
    }
}

void AssociatedFile::checkIsMissingOnDisk()
{
    setIsMissingOnDisk(!QFileInfo::exists(_path));
    // An entry without an icon takes the icon for its path, even when the file is missing.
    takeIconForPathIfNone();
}

void AssociatedFile::checkIsLeaf()
{
    // Hidden entries are never shown, so a folder holding only those has
    // nothing to open.
    const bool leaf = !hasVisibleEntry(_path) || !pathExtension(_path).isEmpty();
    setLeaf(leaf);
}

void AssociatedFile::refreshModificationDate()
{
    // An empty path keeps the current date. A vanished file gets an invalid date, which
    // dictionary() leaves out.
    if (_path.isEmpty())
        return;
    const QFileInfo info(_path); // follows a symbolic link to its target
    setModificationDate(info.exists() ? info.lastModified() : QDateTime());
}

void AssociatedFile::takeIconForPathIfNone()
{
    // With no icon name known for the path the icon stays empty, so a later call tries again.
    if (_image.isEmpty())
        _image = DesktopApplications::iconNamesForPath(_path).value(0);
}

// Presentation

QString AssociatedFile::actionInfo() const
{
    // Any value other than the three known actions shows no text.
    switch (_action) {
    case ActionCreateJobEvent:
        // %1 is the job-event name, which is empty when none is set.
        return translated("Create %1 and start timer").arg(_nameOfJobEvent);
    case ActionOpenAndStartTimer:
        return translated("Open file and start timer on selected event");
    case ActionOpenOnly:
        return translated("Open file");
    default:
        return QStringLiteral("");
    }
}

QUrl AssociatedFile::fileURL() const
{
    if (_path.isEmpty())
        return {};
    return QUrl::fromLocalFile(_path);
}

DesktopApplication AssociatedFile::applicationForFile() const
{
    if (_path.isEmpty())
        return {};
    return DesktopApplications::defaultApplicationForPath(_path);
}

QString AssociatedFile::applicationNameForFile() const
{
    const DesktopApplication application = applicationForFile();
    // An invalid application gives a null name. A nameless application falls back to its desktop
    // id without the eight characters of ".desktop", so "editor.desktop" gives "editor".
    if (!application.isValid())
        return {};
    if (!application.name.isEmpty())
        return application.name;
    QString id = application.desktopId;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

QString AssociatedFile::pathExtension(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 marks a hidden name, not an extension, so ".profile" has none. "a.tar.gz"
    // gives "gz", and "/a.b/c" gives none.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

// Registries

void AssociatedFile::addAssociatedFile(const AssociatedFilePtr &entry)
{
    // Copies read while the gate is closed (check-out, check-in) must not take
    // the place of the live entries.
    if (!entry || entry->_uniqueIdentifier.isEmpty() || !DataManager::allowAdditionToStaticDictionaries())
        return;
    // A later entry with the same identifier replaces the earlier one.
    ModelContext::current().associatedFilesDict.insert(entry->_uniqueIdentifier, entry);
}

void AssociatedFile::removeAssociatedFile(const AssociatedFilePtr &entry)
{
    if (!entry || entry->_uniqueIdentifier.isEmpty())
        return;
    auto &registry = ModelContext::current().associatedFilesDict;
    const auto found = registry.constFind(entry->_uniqueIdentifier);
    // The entry is erased only when the registered entry is this very object, so removing a stale
    // copy leaves its live replacement in place.
    if (found != registry.constEnd() && found.value() == entry)
        registry.erase(found);
}

void AssociatedFile::addAssociatedFileByPath(const AssociatedFilePtr &entry)
{
    if (!entry || entry->_path.isEmpty())
        return;
    // The latest entry for a path wins. updateDirectories relies on this to hand old settings to
    // the new entries.
    ModelContext::current().associatedFilesByPathDict.insert(entry->_path, entry);
}

void AssociatedFile::removeAssociatedFileByPath(const AssociatedFilePtr &entry)
{
    if (!entry || entry->_path.isEmpty())
        return;
    auto &registry = ModelContext::current().associatedFilesByPathDict;
    const auto found = registry.constFind(entry->_path);
    if (found != registry.constEnd() && found.value() == entry)
        registry.erase(found);
}

AssociatedFilePtr AssociatedFile::associatedFileForId(const QString &identifier)
{
    // Only a null identifier is logged; an empty but non-null one is looked up like any other.
    if (identifier.isNull()) {
        logNilLookup();
        return {};
    }
    return ModelContext::current().associatedFilesDict.value(identifier);
}

AssociatedFilePtr AssociatedFile::associatedFileForPath(const QString &path)
{
    if (path.isNull()) {
        logNilLookup();
        return {};
    }
    return ModelContext::current().associatedFilesByPathDict.value(path);
}

} // namespace tavrin
