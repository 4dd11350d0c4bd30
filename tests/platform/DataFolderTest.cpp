#include "platform/DataFolder.h"

#include "platform/UserDefaults.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Sets an environment variable for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

class DataFolderTest : public ::testing::Test {
protected:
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
    const Case cases[] = {
        { "XDG data folder", QVariant(), "/srv/data", "/srv/data/QRN Software/Tavrin" },
        { "relative XDG value is ignored", QVariant(), "relative/data",
            home + "/.local/share/QRN Software/Tavrin" },
        { "unset XDG value", QVariant(), "", home + "/.local/share/QRN Software/Tavrin" },
        { "root directory wins", QString("/mnt/books"), "/srv/data", "/mnt/books/Tavrin" },
        { "tilde is the home folder", QString("~/Accounts/"), "/srv/data", home + "/Accounts/Tavrin" },
    };
    for (const Case &c : cases) {
        ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        UserDefaults::standard().setObject(c.rootDirectory, QStringLiteral("RootDirectory"));
        EXPECT_EQ(dataFolderPath(), c.expected) << c.name;
    }
}

} // namespace
} // namespace tavrin
