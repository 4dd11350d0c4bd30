/*
 * Checks that LocalTimeZone::pin points TZ at a zone file and follows a rename over that file, and
 * that it leaves a user-set TZ alone. The fixture clears TZ and gives each test a temporary
 * directory. installZone stages a system zone file and renames it into place, and
 * winterOffsetHours reads the resulting local offset.
 */
#include "platform/LocalTimeZone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

namespace tavrin {
namespace {

// Swaps the process's TZ for the test and restores it afterwards.
class LocalTimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        m_savedTz = qgetenv("TZ");
        // With TZ unset, pin treats the zone as not chosen by the user; tzset makes the C library
        // reread it.
        qunsetenv("TZ");
        tzset();
        ASSERT_TRUE(m_dir.isValid());
        m_zoneFile = m_dir.filePath(QStringLiteral("localtime"));
    }

    void TearDown() override
    {
        LocalTimeZone::reset();
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    // Replaces the zone file the way a zone change does: a new file renamed over it.
    bool installZone(const char *zoneName)
    {
        const QString source = QStringLiteral("/usr/share/zoneinfo/") + QLatin1String(zoneName);
        const QString staged = m_zoneFile + QStringLiteral(".new");
        QFile::remove(staged);
        // QFile::copy fails if the target exists, hence the remove; rename then replaces the zone
        // file in one step.
        return QFile::copy(source, staged) && ::rename(QFile::encodeName(staged), QFile::encodeName(m_zoneFile)) == 0;
    }

    static int winterOffsetHours()
    {
        // Mid-January avoids daylight saving, giving Berlin +1, New York -5 and Tokyo +9.
        const QDateTime utc(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
        return utc.toLocalTime().offsetFromUtc() / 3600;
    }

    QTemporaryDir m_dir;
    QString m_zoneFile;
    bool m_hadTz = false;
    QByteArray m_savedTz;
};

TEST_F(LocalTimeZoneTest, PinsTheZoneFileAndFollowsAChangeOfZone)
{
    ASSERT_TRUE(installZone("Europe/Berlin"));
    LocalTimeZone::pin(m_zoneFile);
    // A leading colon makes TZ name a zone file.
    EXPECT_EQ(qgetenv("TZ"), ':' + QFile::encodeName(m_zoneFile));
    EXPECT_EQ(winterOffsetHours(), 1);

    QSignalSpy changed(LocalTimeZone::instance(), &LocalTimeZone::zoneFileChanged);
    ASSERT_TRUE(installZone("America/New_York"));
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(winterOffsetHours(), -5);
}

TEST_F(LocalTimeZoneTest, LeavesATimeZoneTheUserSetAlone)
{
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    LocalTimeZone::pin(m_zoneFile);
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Tokyo"));
    // A TZ the user set means no instance is created.
    EXPECT_EQ(LocalTimeZone::instance(), nullptr);
    EXPECT_EQ(winterOffsetHours(), 9);
}

} // namespace
} // namespace tavrin
