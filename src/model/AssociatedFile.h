#pragma once

#include "platform/Object.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace tavrin {

class AssociatedFile;
class KeyTable;
struct DesktopApplication;

using AssociatedFilePtr = std::shared_ptr<AssociatedFile>;

// A file or folder of the user's disk attached to a project. A folder's
// entries are read from disk when first asked for and on every refresh; a
// refresh keeps the settings (expanded, action, job-event name) of entries it
// already had, found again by path.
//
// The model stays headless: the "image" is the name of the theme icon for the
// file's type (the ui loads it with QIcon::fromTheme and scales it for its
// rows), and the application that opens the file is described by its desktop
// entry.
class AssociatedFile : public Object {
public:
    // What opening the entry does.
    static constexpr quint32 ActionCreateJobEvent = 0; // new job event named nameOfJobEvent, timer started
    static constexpr quint32 ActionOpenAndStartTimer = 1; // open, start the selected event's timer
    static constexpr quint32 ActionOpenOnly = 0xFFFFFFFFu; // open only (-1 in the stored forms' eyes)

    AssociatedFile();
    ~AssociatedFile() override;
    AssociatedFile(const AssociatedFile &) = delete;
    AssociatedFile &operator=(const AssociatedFile &) = delete;

    // An entry for the path: file name, modification date and icon from disk.
    static AssociatedFilePtr initWithFilePath(const QString &path);

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    // Stored forms (folder contents are never stored). Reading the dictionary
    // registers the entry by identifier (DataManager's gate permitting); an
    // entry read from a keyed archive is not registered.
    static AssociatedFilePtr loadWithDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() const;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    const QString &path() const { return _path; }
    void setPath(const QString &path);
    const QString &nameOfJobEvent() const { return _nameOfJobEvent; }
    void setNameOfJobEvent(const QString &name);
    const QString &uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    // Theme icon name (see above); null when none was taken yet.
    const QString &image() const { return _image; }
    void setImage(const QString &iconName);
    const QString &fileName() const { return _fileName; }
    void setFileName(const QString &fileName);
    const QString &symbolicLink() const { return _symbolicLink; }
    void setSymbolicLink(const QString &text) { _symbolicLink = text; }
    quint32 action() const { return _action; }
    // Announced as "action" and as "canAssociateJobEvent".
    void setAction(quint32 action);
    bool isMissingOnDisk() const { return _isMissingOnDisk; }
    void setIsMissingOnDisk(bool missing);
    bool leaf() const { return _leaf; }
    void setLeaf(bool leaf);
    QDateTime modificationDate() const { return modificationDate_; }
    void setModificationDate(const QDateTime &date);
    AssociatedFile *parent() const { return parent_; }
    void setParent(AssociatedFile *parent) { parent_ = parent; }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // The folder's entries; read from disk first when the entry is not a leaf
    // and has not been read yet.
    const QList<AssociatedFilePtr> &children();
    // The entries as they are, without reading the disk.
    const QList<AssociatedFilePtr> &currentChildren() const { return _children; }
    void setChildren(const QList<AssociatedFilePtr> &children);
    void insertObjectInChildrenAtIndex(const AssociatedFilePtr &entry, qsizetype index);

    // Re-reads a folder's entries (see the class comment). A path whose last
    // component has an extension is taken for a document or package and never
    // listed.
    void updateDirectories();
    void updateToLocalDirectories() { updateDirectories(); }
    void checkIsMissingOnDisk();
    // A leaf: nothing visible inside (a file, an empty or missing folder), or a
    // folder whose name has an extension.
    void checkIsLeaf();
    // The file's modification date, through a symbolic link to its target;
    // none when nothing is at the path.
    void refreshModificationDate();

    bool canAssociateJobEvent() const { return _action == ActionCreateJobEvent; }
    // The action's menu text.
    QString actionInfo() const;
    // An empty URL when no path is set.
    QUrl fileURL() const;
    // The desktop's default application for the file's type (display name of
    // its desktop entry); null when the desktop names none.
    QString applicationNameForFile() const;
    DesktopApplication applicationForFile() const;

    // Class-wide registries (see ModelContext). Nothing happens for an entry
    // without an identifier (by id) or without a path (by path). Look-ups with
    // a null argument write "can't get associated file with nil id" and answer
    // null.
    static void addAssociatedFile(const AssociatedFilePtr &entry);
    static void removeAssociatedFile(const AssociatedFilePtr &entry);
    static void addAssociatedFileByPath(const AssociatedFilePtr &entry);
    static void removeAssociatedFileByPath(const AssociatedFilePtr &entry);
    static AssociatedFilePtr associatedFileForId(const QString &identifier);
    static AssociatedFilePtr associatedFileForPath(const QString &path);

    // The extension of the path's last component ("" for none, as for ".hidden").
    static QString pathExtension(const QString &path);

private:
    void announce(const char *key);
    void takeIconForPathIfNone();

    QString _path;
    QString _nameOfJobEvent;
    QString _uniqueIdentifier;
    QString _image;
    QString _fileName;
    QString _symbolicLink;
    QList<AssociatedFilePtr> _children;
    bool _childrenRead = false;
    quint32 _action = ActionCreateJobEvent;
    bool _isMissingOnDisk = false;
    bool _leaf = true;
    QDateTime modificationDate_;
    AssociatedFile *parent_ = nullptr;
    bool expanded_ = false;
};

} // namespace tavrin
