/*
 * Checks how dataFolderPath picks the data folder. A RootDirectory user default wins, with the
 * application folder appended and a leading tilde taken as the home folder. Otherwise an absolute
 * XDG_DATA_HOME is used, and a relative or empty one falls back to the home folder's .local/share.
 */
#include "platform/DataFolder.h"
#include "support/ScopedEnvironment.h"

#include "platform/UserDefaults.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

class DataFolderTest : public ::testing::Test {
protected:
    // Removing the default after each test keeps a root directory set here from changing the data
    // folder seen by later tests.
    ~DataFolderTest() override
    {
        UserDefaults::standard().removeObjectForKey(QStringLiteral("RootDirectory"));
    }
};

TEST_F(DataFolderTest, RootDirectoryDefaultElseXdgDataFolder)
{
    struct Case {
        const char *name;
        QVariant rootDirectory;
        QByteArray xdgDataHome;
        QString expected;
    };
    const QString home = QDir::homePath();
    // Cases without a root directory store an invalid QVariant, which the expected paths show is
    // treated as no root directory. The trailing slash in the tilde case does not double the
    // separator.
    const Case cases[] = {
        { "XDG data folder", QVariant(), "/srv/data", "/srv/data/QRN Software/Tavrin" },
        { "relative XDG value is ignored", QVariant(), "relative/data",
            home + "/.local/share/QRN Software/Tavrin" },
        { "unset XDG value", QVariant(), "", home + "/.local/share/QRN Software/Tavrin" },
        { "root directory wins", QString("/mnt/books"), "/srv/data", "/mnt/books/Tavrin" },
        { "tilde is the home folder", QString("~/Accounts/"), "/srv/data", home + "/Accounts/Tavrin" },
    };
    for (const Case &c : cases) {
        // The environment override lasts for one case only, so each case starts from its own
        // XDG_DATA_HOME.
        ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        UserDefaults::standard().setObject(c.rootDirectory, QStringLiteral("RootDirectory"));
        EXPECT_EQ(dataFolderPath(), c.expected) << c.name;
    }
}

} // namespace
} // namespace tavrin
