/*
 * Tests how DesktopApplications picks a default application and icon names for a MIME type from
 * XDG files, and how AssociatedFile reports them. The fixture points each XDG config and data
 * variable into a temporary folder and links the machine's shared MIME database into the fake
 * system data folder. Tests then write .desktop entries, mimeapps.list files and a mimeinfo.cache
 * there before querying. The ScopedEnvironment members restore the variables when each test ends.
 */
#include "model/DesktopApplications.h"
#include "support/ScopedEnvironment.h"

#include "model/AssociatedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <optional>

namespace tavrin {
namespace {

// The machine's shared MIME database, found before the fixture moves the
// system data folders.
QString systemMimeFolder()
{
    // Computed once per process by a static initializer, so the first call must happen before any
    // test changes XDG_DATA_DIRS; later calls return the cached folder.
    static const QString folder = []() -> QString {
        // Empty entries are skipped, and the standard locations are appended last, so folders
        // named in the variable are tried first.
        QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
        for (const QString &dir : dirs) {
            if (QFileInfo::exists(dir + QStringLiteral("/mime/mime.cache")))
                return dir + QStringLiteral("/mime");
        }
        // An empty result makes SetUp() fail.
        return QString();
    }();
    return folder;
}

// A desktop of its own: user and system XDG folders inside a temporary
// folder, so installed applications of the machine play no part. The system
// data folder keeps the machine's MIME database, which the types come from.
class DesktopApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp() runs after the fixture's members have changed the environment, but the folder
        // was already cached by m_mimeFolder.
        ASSERT_FALSE(systemMimeFolder().isEmpty()) << "no shared MIME database installed";
        QDir().mkpath(dir("usr-share"));
        // The symlink lets MIME lookups under the fake system data folder find the real database.
        ASSERT_TRUE(QFile::link(systemMimeFolder(), dir("usr-share/mime")));
    }

    QString dir(const char *relative) const { return m_root.filePath(QString::fromLatin1(relative)); }

    void write(const QString &path, const QByteArray &content) const
    {
        // Parent folders are created first. On failure, the ASSERT returns from this function
        // only, not from the test.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(content);
    }

    // desktopId may include a subfolder, as in vendor/tool.desktop, and extra is appended after
    // the Icon line.
    void install(const char *desktopId, const QByteArray &name, const QByteArray &extra = {}) const
    {
        write(userApplications() + QLatin1Char('/') + QString::fromLatin1(desktopId),
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=tool %f\nIcon=tool-icon\n" + extra);
    }

    QString userApplications() const { return dir("data/applications"); }
    QString userMimeApps() const { return dir("config/mimeapps.list"); }

    QString textFile() const
    {
        // Writes the file afresh on each call; the .txt name makes it plain text.
        const QString path = dir("files/notes.txt");
        write(path, "hello");
        return path;
    }

    QTemporaryDir m_root;
    // Before the environment is changed: see systemMimeFolder().
    QString m_mimeFolder = systemMimeFolder();
    ScopedEnvironment m_configHome { "XDG_CONFIG_HOME", dir("config") };
    ScopedEnvironment m_dataHome { "XDG_DATA_HOME", dir("data") };
    ScopedEnvironment m_configDirs { "XDG_CONFIG_DIRS", dir("etc-xdg") };
    ScopedEnvironment m_dataDirs { "XDG_DATA_DIRS", dir("usr-share") };
    // Empty, so no desktop-specific list applies until a test sets one.
    ScopedEnvironment m_desktop { "XDG_CURRENT_DESKTOP", QString() };
};

TEST_F(DesktopApplicationsTest, DefaultComesFromTheFirstInstalledEntryOfTheUsersMimeAppsList)
{
    install("pad.desktop", "Pad Editor");
    // gone.desktop is not installed, so the next listed entry is chosen.
    write(userMimeApps(), "[Default Applications]\ntext/plain=gone.desktop;pad.desktop;\n");

    const DesktopApplication application = DesktopApplications::defaultApplicationForMimeType("text/plain");
    EXPECT_EQ(application.desktopId, QStringLiteral("pad.desktop"));
    EXPECT_EQ(application.iconName, QStringLiteral("tool-icon"));
    EXPECT_EQ(application.exec, QStringLiteral("tool %f"));

    const AssociatedFilePtr entry = AssociatedFile::initWithFilePath(textFile());
    EXPECT_EQ(entry->applicationNameForFile(), QStringLiteral("Pad Editor"));
}

TEST_F(DesktopApplicationsTest, MoreImportantFilesWinAndDesktopSpecificListsComeFirst)
{
    install("user.desktop", "User Pick");
    install("system.desktop", "System Pick");
    install("desk.desktop", "Desktop Pick");
    // The system config list applies only while the user list is absent; the next step shows the
    // user list winning.
    write(dir("etc-xdg/mimeapps.list"), "[Default Applications]\ntext/plain=system.desktop\n");
    EXPECT_EQ(
        DesktopApplications::defaultApplicationForMimeType("text/plain").name, QStringLiteral("System Pick"));

    write(userMimeApps(), "[Default Applications]\ntext/plain=user.desktop\n");
    EXPECT_EQ(
        DesktopApplications::defaultApplicationForMimeType("text/plain").name, QStringLiteral("User Pick"));

    // Desktop names are tried in order: with Desk first, config/desk-mimeapps.list outranks the
    // plain user list. The variable is restored when the test ends.
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", QStringLiteral("Desk:Other"));
    write(dir("config/desk-mimeapps.list"), "[Default Applications]\ntext/plain=desk.desktop\n");
    EXPECT_EQ(DesktopApplications::defaultApplicationForMimeType("text/plain").name,
        QStringLiteral("Desktop Pick"));
}

TEST_F(DesktopApplicationsTest, WithoutADefaultAssociationsAndTheCacheDecideAndRemovalsAreHonoured)
{
    install("first.desktop", "First");
    install("second.desktop", "Second");
    install("added.desktop", "Added");
    // Without a default, the cache's listed order decides.
    write(userApplications() + QStringLiteral("/mimeinfo.cache"),
        "[MIME Cache]\ntext/plain=first.desktop;second.desktop;\n");
    EXPECT_EQ(DesktopApplications::defaultApplicationForMimeType("text/plain").name, QStringLiteral("First"));

    write(userMimeApps(), "[Removed Associations]\ntext/plain=first.desktop;\n");
    EXPECT_EQ(
        DesktopApplications::defaultApplicationForMimeType("text/plain").name, QStringLiteral("Second"));

    // This replaces the whole file, so the removal must be repeated. Added associations outrank
    // the cache.
    write(userMimeApps(),
        "[Added Associations]\ntext/plain=added.desktop;\n[Removed "
        "Associations]\ntext/plain=first.desktop;\n");
    EXPECT_EQ(DesktopApplications::defaultApplicationForMimeType("text/plain").name, QStringLiteral("Added"));
}

TEST_F(DesktopApplicationsTest, ATypeWithoutItsOwnApplicationTakesItsParentsAndAliasesResolve)
{
    install("pad.desktop", "Pad Editor");
    write(userMimeApps(), "[Default Applications]\ntext/plain=pad.desktop\n");
    // C source is a kind of plain text.
    EXPECT_EQ(
        DesktopApplications::defaultApplicationForMimeType("text/x-csrc").name, QStringLiteral("Pad Editor"));
    // "text/x-c" is an alias of the C source type.
    EXPECT_EQ(
        DesktopApplications::defaultApplicationForMimeType("text/x-c").name, QStringLiteral("Pad Editor"));
    // Nothing handles PNG images, so the result is invalid rather than a fallback.
    EXPECT_FALSE(DesktopApplications::defaultApplicationForMimeType("image/png").isValid());
}

TEST_F(DesktopApplicationsTest, HiddenNonApplicationAndUninstalledEntriesArePassedOver)
{
    install("hidden.desktop", "Hidden", "Hidden=true\n");
    write(userApplications() + QStringLiteral("/link.desktop"),
        "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    // An entry in a subfolder gets the folder joined with a dash as its id, giving
    // vendor-tool.desktop.
    install("vendor/tool.desktop", "Nested Tool");
    write(userMimeApps(),
        "[Default "
        "Applications]\ntext/plain=hidden.desktop;link.desktop;missing.desktop;vendor-tool.desktop\n");
    const DesktopApplication application = DesktopApplications::defaultApplicationForMimeType("text/plain");
    EXPECT_EQ(application.name, QStringLiteral("Nested Tool"));
    EXPECT_EQ(application.desktopId, QStringLiteral("vendor-tool.desktop"));
}

TEST_F(DesktopApplicationsTest, AChangedDefaultIsSeenWithoutARestart)
{
    install("one.desktop", "One");
    install("two.desktop", "Two");
    write(userMimeApps(), "[Default Applications]\ntext/plain=one.desktop\n");
    EXPECT_EQ(DesktopApplications::defaultApplicationForMimeType("text/plain").name, QStringLiteral("One"));
    write(userMimeApps(), "[Default Applications]\ntext/plain=two.desktop;\n");
    EXPECT_EQ(DesktopApplications::defaultApplicationForMimeType("text/plain").name, QStringLiteral("Two"));
}

TEST_F(DesktopApplicationsTest, NameIsTakenInTheUsersLanguageWhereTheEntryHasIt)
{
    // The previous locale is restored before checking, so the German default does not reach later
    // tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    install("pad.desktop", "Pad", "Name[de]=Notizblock\nName[fr]=Bloc\n");
    write(userMimeApps(), "[Default Applications]\ntext/plain=pad.desktop\n");
    const QString name = DesktopApplications::defaultApplicationForMimeType("text/plain").name;
    QLocale::setDefault(previous);
    EXPECT_EQ(name, QStringLiteral("Notizblock"));
}

TEST_F(DesktopApplicationsTest, AFileWithNoApplicationHasNoApplicationName)
{
    const AssociatedFilePtr entry = AssociatedFile::initWithFilePath(textFile());
    // No application yields a null string, not just an empty one.
    EXPECT_TRUE(entry->applicationNameForFile().isNull());
}

TEST_F(DesktopApplicationsTest, IconNamesRunFromTheTypesOwnToAGenericOne)
{
    const QStringList text = DesktopApplications::iconNamesForPath(textFile());
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.first(), QStringLiteral("text-plain"));
    // The type's own icon comes first and the generic one last.
    EXPECT_EQ(text.last(), QStringLiteral("text-x-generic"));

    QDir().mkpath(dir("files/folder"));
    EXPECT_THAT(DesktopApplications::iconNamesForPath(dir("files/folder")),
        ::testing::Contains(QStringLiteral("folder")));
    // image() gives the first of those icon names.
    EXPECT_EQ(AssociatedFile::initWithFilePath(textFile())->image(), QStringLiteral("text-plain"));
}

} // namespace
} // namespace tavrin
