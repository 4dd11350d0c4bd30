/*
 * Finds the desktop application for a MIME type from the XDG association files. It consults
 * mimeapps.list files in the config and application directories, with per-desktop files ahead of
 * plain ones, and then the mimeinfo.cache files. It tries the exact type first, then its canonical
 * name and then its ancestors. A process-wide AssociationCache guarded by a mutex remembers
 * answers, desktop entries and parsed files. On every lookup it compares a signature of file times
 * and sizes and drops everything once that signature changes. readKeyFile parses every file
 * involved, and readDesktopEntry turns a desktop entry into a DesktopApplication.
 */
#include "model/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>
#include <QMutex>
#include <QSet>

#include <optional>

namespace tavrin {

namespace {

using Groups = QHash<QString, QHash<QString, QString>>;

// Files larger than this are not association files; they are not read.
constexpr qint64 MaxAssociationFileBytes = qint64(8) << 20;

QString homePath()
{
    return QDir::homePath();
}

// The fallback is appended to the home path. For example, an unset XDG_CONFIG_HOME with home
// /home/a gives /home/a/.config.
QString xdgHome(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // Relative values are invalid by the XDG rules and are ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return homePath() + fallback;
}

QStringList xdgDirs(const char *variable, const QStringList &fallback)
{
    QStringList dirs;
    // Relative entries are dropped, and the fallback is used only when no absolute entry remains.
    // For example, "a:/x" gives ["/x"].
    for (const QString &dir : qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs.append(QDir::cleanPath(dir));
    }
    return dirs.isEmpty() ? fallback : dirs;
}

QString configHome()
{
    return xdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString dataHome()
{
    return xdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QStringList configDirs()
{
    return xdgDirs("XDG_CONFIG_DIRS", { QStringLiteral("/etc/xdg") });
}

QStringList dataDirs()
{
    return xdgDirs("XDG_DATA_DIRS", { QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share") });
}

QStringList applicationDirs()
{
    // The user's own application directory comes first, so its files take precedence over system
    // ones.
    QStringList dirs { dataHome() + QStringLiteral("/applications") };
    for (const QString &dir : dataDirs())
        dirs.append(dir + QStringLiteral("/applications"));
    return dirs;
}

QStringList currentDesktops()
{
    QStringList desktops;
    // Lowercased because the names form the per-desktop file prefix. For example, "Foo:Bar" gives
    // foo-mimeapps.list and bar-mimeapps.list.
    for (const QString &name :
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(name.toLower());
    return desktops;
}

// mimeapps.list files, most important first.
QStringList mimeAppsListFiles()
{
    // Folders run from config home to config dirs to application dirs. In each folder, every
    // per-desktop file precedes the plain mimeapps.list.
    QStringList folders { configHome() };
    folders += configDirs();
    for (const QString &dir : applicationDirs())
        folders.append(dir);
    const QStringList desktops = currentDesktops();
    QStringList files;
    for (const QString &folder : folders) {
        for (const QString &desktop : desktops)
            files.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end is kept literally. Any escaped character other than s, n, t
        // or r stands for itself, so a doubled backslash becomes one.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        default:
            out.append(next);
        }
    }
    return out;
}

// The key-file format shared by desktop entries, mimeapps.list and
// mimeinfo.cache: [Group] lines, then key=value lines; '#' starts a comment.
Groups readKeyFile(const QString &path)
{
    Groups groups;
    QFile file(path);
    // Files over the size limit and unreadable files give no groups; a missing file fails at open.
    if (file.size() > MaxAssociationFileBytes || !file.open(QIODevice::ReadOnly))
        return groups;
    // Key lines before the first group header are ignored.
    QHash<QString, QString> *current = nullptr;
    for (const QByteArray &rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A repeated header reopens the same group, and keys already in it still win.
            current = &groups[line.mid(1, line.size() - 2)];
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines without '=' or starting with '=' carry no key and are skipped.
        if (!current || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first occurrence of a key counts.
        if (!current->contains(key))
            current->insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList splitList(const QString &value)
{
    // Empty items are skipped. For example, "a.desktop;;b.desktop;" gives two ids.
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString localizedValue(const QHash<QString, QString> &group, const QString &key)
{
    const QString locale = QLocale().name(); // "de_DE"
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    // Tries Key[de_DE], then Key[de], then the plain Key; a missing key gives an empty string.
    for (const QString &candidate : { locale, language }) {
        const auto found = group.constFind(key + QLatin1Char('[') + candidate + QLatin1Char(']'));
        if (found != group.constEnd())
            return unescapeValue(found.value());
    }
    return unescapeValue(group.value(key));
}

// What the association files looked like when the cache was filled; any
// change (a new default, an installed application) drops the cache.
QString associationsSignature()
{
    QString signature;
    auto add = [&signature](const QString &path) {
        const QFileInfo info(path);
        signature += path + QLatin1Char('|');
        // A missing path contributes only its name, so creating or deleting a file changes the
        // signature. Directories are listed too, so adding or removing a desktop file changes
        // their modification time.
        if (info.exists())
            signature += QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
                + QString::number(info.size());
        signature += QLatin1Char('\n');
    };
    for (const QString &file : mimeAppsListFiles())
        add(file);
    for (const QString &dir : applicationDirs()) {
        add(dir);
        add(dir + QStringLiteral("/mimeinfo.cache"));
    }
    return signature;
}

// Desktop id "vendor-app.desktop" may live at "vendor/app.desktop".
QStringList desktopIdPaths(const QString &dir, const QString &desktopId)
{
    QStringList paths { dir + QLatin1Char('/') + desktopId };
    QString nested = desktopId;
    // Dashes are turned into slashes cumulatively from the left. For example, "a-b-c.desktop" also
    // tries "a/b-c.desktop" and "a/b/c.desktop", but not "a-b/c.desktop".
    for (qsizetype dash = nested.indexOf(QLatin1Char('-')); dash > 0;
         dash = nested.indexOf(QLatin1Char('-'), dash + 1)) {
        nested[dash] = QLatin1Char('/');
        paths.append(dir + QLatin1Char('/') + nested);
    }
    return paths;
}

class AssociationCache {
public:
    // The whole lookup, including disk reads, runs under the mutex. Each call stats every
    // association file to build the signature.
    DesktopApplication lookUp(const QString &mimeTypeName)
    {
        QMutexLocker lock(&m_mutex);
        const QString signature = associationsSignature();
        if (signature != m_signature) {
            clear();
            m_signature = signature;
        }
        const auto cached = m_answers.constFind(mimeTypeName);
        if (cached != m_answers.constEnd())
            return cached.value();
        const DesktopApplication answer = resolve(mimeTypeName);
        // Invalid answers are cached too, so a type with no application is not resolved again
        // until the files change.
        m_answers.insert(mimeTypeName, answer);
        return answer;
    }

private:
    void clear()
    {
        m_answers.clear();
        m_entries.clear();
        m_mimeAppsLists.reset();
        m_mimeInfoCaches.reset();
    }

    // Parsed lazily, once per signature, in the same order as mimeAppsListFiles.
    const QList<Groups> &mimeAppsLists()
    {
        if (!m_mimeAppsLists) {
            m_mimeAppsLists.emplace();
            for (const QString &file : mimeAppsListFiles())
                m_mimeAppsLists->append(readKeyFile(file));
        }
        return *m_mimeAppsLists;
    }

    const QList<Groups> &mimeInfoCaches()
    {
        if (!m_mimeInfoCaches) {
            m_mimeInfoCaches.emplace();
            for (const QString &dir : applicationDirs())
                m_mimeInfoCaches->append(readKeyFile(dir + QStringLiteral("/mimeinfo.cache")));
        }
        return *m_mimeInfoCaches;
    }

    // A missing or rejected entry is cached as invalid, just as a found one is cached.
    DesktopApplication installed(const QString &desktopId)
    {
        const auto cached = m_entries.constFind(desktopId);
        if (cached != m_entries.constEnd())
            return cached.value();
        DesktopApplication application;
        for (const QString &dir : applicationDirs()) {
            for (const QString &path : desktopIdPaths(dir, desktopId)) {
                if (!QFileInfo::exists(path))
                    continue;
                // The first file found for an id hides the others, hidden or not.
                application = DesktopApplications::readDesktopEntry(path);
                if (application.isValid())
                    application.desktopId = desktopId;
                m_entries.insert(desktopId, application);
                return application;
            }
        }
        m_entries.insert(desktopId, application);
        return application;
    }

    DesktopApplication firstInstalled(const QStringList &desktopIds, const QSet<QString> &removed)
    {
        // Answers the first id, in list order, that is not removed and resolves to a valid entry.
        for (const QString &id : desktopIds) {
            if (removed.contains(id))
                continue;
            const DesktopApplication application = installed(id);
            if (application.isValid())
                return application;
        }
        return {};
    }

    // The highest-priority list naming an installed default wins. Removed associations are not
    // applied to defaults.
    DesktopApplication defaultFor(const QString &type)
    {
        for (const Groups &list : mimeAppsLists()) {
            const DesktopApplication application = firstInstalled(
                splitList(list.value(QStringLiteral("Default Applications")).value(type)), {});
            if (application.isValid())
                return application;
        }
        return {};
    }

    // Removals from every list apply to all candidates. Added associations from all lists come
    // before the cache entries.
    DesktopApplication associatedWith(const QString &type)
    {
        QSet<QString> removed;
        QStringList candidates;
        for (const Groups &list : mimeAppsLists()) {
            candidates += splitList(list.value(QStringLiteral("Added Associations")).value(type));
            for (const QString &id :
                splitList(list.value(QStringLiteral("Removed Associations")).value(type)))
                removed.insert(id);
        }
        for (const Groups &cache : mimeInfoCaches())
            candidates += splitList(cache.value(QStringLiteral("MIME Cache")).value(type));
        return firstInstalled(candidates, removed);
    }

    DesktopApplication resolve(const QString &mimeTypeName)
    {
        // Candidate types are the name given, its canonical name when that differs, and then every
        // ancestor. An unknown name tries only itself.
        const QMimeDatabase database;
        const QMimeType mimeType = database.mimeTypeForName(mimeTypeName);
        QStringList types { mimeTypeName };
        if (mimeType.isValid()) {
            if (mimeType.name() != mimeTypeName)
                types.append(mimeType.name());
            types += mimeType.allAncestors();
        }
        // Defaults are consulted before associations for each type in turn. So an association for
        // the exact type beats a default set only for an ancestor.
        for (const QString &type : types) {
            DesktopApplication application = defaultFor(type);
            if (!application.isValid())
                application = associatedWith(type);
            if (application.isValid())
                return application;
        }
        return {};
    }

    QMutex m_mutex;
    QString m_signature;
    // Answers are keyed by MIME type name; desktop entries are keyed by desktop id.
    QHash<QString, DesktopApplication> m_answers;
    QHash<QString, DesktopApplication> m_entries;
    std::optional<QList<Groups>> m_mimeAppsLists;
    std::optional<QList<Groups>> m_mimeInfoCaches;
};

AssociationCache &associationCache()
{
    // A function-local static, so the process shares one cache and its construction is
    // thread-safe.
    static AssociationCache cache;
    return cache;
}

QMimeType mimeTypeForPath(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path);
}

} // namespace

QString DesktopApplications::mimeTypeNameForPath(const QString &path)
{
    // An empty path gives an empty name, which defaultApplicationForMimeType then answers with an
    // invalid application.
    if (path.isEmpty())
        return {};
    return mimeTypeForPath(path).name();
}

QStringList DesktopApplications::iconNamesForPath(const QString &path)
{
    // Names are deduplicated in order: the type's icon, its generic icon, "folder" for directory
    // types and, last in every case, text-x-generic.
    QStringList names;
    auto add = [&names](const QString &name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    if (!path.isEmpty()) {
        const QMimeType mimeType = mimeTypeForPath(path);
        add(mimeType.iconName());
        add(mimeType.genericIconName());
        if (mimeType.inherits(QStringLiteral("inode/directory")))
            add(QStringLiteral("folder"));
    }
    add(QStringLiteral("text-x-generic"));
    return names;
}

DesktopApplication DesktopApplications::defaultApplicationForMimeType(const QString &mimeTypeName)
{
    // An empty name returns an invalid application without taking the cache lock.
    if (mimeTypeName.isEmpty())
        return {};
    return associationCache().lookUp(mimeTypeName);
}

DesktopApplication DesktopApplications::defaultApplicationForPath(const QString &path)
{
    return defaultApplicationForMimeType(mimeTypeNameForPath(path));
}

DesktopApplication DesktopApplications::readDesktopEntry(const QString &filePath)
{
    const Groups groups = readKeyFile(filePath);
    const auto entry = groups.constFind(QStringLiteral("Desktop Entry"));
    if (entry == groups.constEnd())
        return {};
    const QHash<QString, QString> &group = entry.value();
    const QString type = group.value(QStringLiteral("Type"));
    // A missing Type is accepted, any other type is rejected, and an entry with Hidden=true is
    // rejected.
    if ((!type.isEmpty() && type != QLatin1String("Application"))
        || group.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return {};

    DesktopApplication application;
    application.desktopId = QFileInfo(filePath).fileName();
    application.desktopFilePath = filePath;
    application.name = localizedValue(group, QStringLiteral("Name"));
    application.iconName = localizedValue(group, QStringLiteral("Icon"));
    // Only escapes are undone; field codes in Exec stay in place.
    application.exec = unescapeValue(group.value(QStringLiteral("Exec")));
    return application;
}

} // namespace tavrin
