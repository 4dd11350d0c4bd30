#pragma once

#include <QString>
#include <QStringList>

namespace tavrin {

// An application as the desktop describes it in its desktop entry.
struct DesktopApplication {
    QString desktopId; // "org.example.Editor.desktop"; empty when there is no application
    QString desktopFilePath; // the entry's file
    QString name; // Name=, in the user's language where the entry has it
    QString iconName; // Icon=: a theme icon name or an absolute path
    QString exec; // Exec=, field codes left in place

    bool isValid() const { return !desktopId.isEmpty(); }
};

// The desktop's file types and default applications, read from the shared MIME
// database and the XDG files (mimeapps.list, the desktop entries and their
// mimeinfo.cache) rather than by running a program per file. Answers are
// cached per type and the cache is dropped whenever one of those association
// files changes on disk, so a new default is seen without a restart.
class DesktopApplications {
public:
    DesktopApplications() = delete;

    // The MIME type name of the file ("text/plain", "inode/directory"); by
    // name alone when nothing is at the path.
    static QString mimeTypeNameForPath(const QString &path);
    // Theme icon names for the file's type, most specific first, ending with
    // a generic one, so the ui can take the first its theme has.
    static QStringList iconNamesForPath(const QString &path);

    // The default application for a type: [Default Applications] of the
    // mimeapps.list files in XDG order (desktop-specific files first), then
    // their [Added Associations], then the applications' mimeinfo.cache, each
    // tried for the type and then for its parent types; entries that are not
    // installed, hidden or removed for the type are passed over.
    static DesktopApplication defaultApplicationForMimeType(const QString &mimeTypeName);
    static DesktopApplication defaultApplicationForPath(const QString &path);

    // Reads one desktop entry file (its [Desktop Entry] group); invalid when
    // the file is unreadable, hidden or no application.
    static DesktopApplication readDesktopEntry(const QString &filePath);
};

} // namespace tavrin
