#include "platform/LocalTimeZone.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <ctime>

namespace tavrin {

namespace {

LocalTimeZone *pinned = nullptr;

QByteArray tzValueFor(const QString &zoneFile)
{
    return ':' + QFile::encodeName(zoneFile);
}

} // namespace

LocalTimeZone::LocalTimeZone(const QString &zoneFile)
    : m_zoneFile(zoneFile)
{ }

LocalTimeZone *LocalTimeZone::instance()
{
    return pinned;
}

void LocalTimeZone::pin(const QString &zoneFile)
{
    if (pinned || !qEnvironmentVariableIsEmpty("TZ"))
        return;
    qputenv("TZ", tzValueFor(zoneFile));
    tzset();
    pinned = new LocalTimeZone(zoneFile);
    if (QCoreApplication::instance()) {
        pinned->setParent(QCoreApplication::instance());
        pinned->watch();
    }
}

void LocalTimeZone::watch()
{
    // The file is usually a symbolic link that a zone change replaces, which
    // ends a watch on the file itself: its folder is watched too, and the file
    // is watched again after each change.
    m_watcher = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(m_zoneFile).absolutePath();
    m_watcher->addPath(folder);
    if (QFileInfo::exists(m_zoneFile))
        m_watcher->addPath(m_zoneFile);
    m_identity = zoneFileIdentity();
    const auto changed = [this] {
        if (QFileInfo::exists(m_zoneFile) && !m_watcher->files().contains(m_zoneFile))
            m_watcher->addPath(m_zoneFile);
        // The folder changes for many other reasons; TZ is touched only when
        // the zone itself did, since changing the environment while other
        // threads read the time is best kept rare.
        const QString identity = zoneFileIdentity();
        if (identity == m_identity)
            return;
        m_identity = identity;
        refresh();
        Q_EMIT zoneFileChanged();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

QString LocalTimeZone::zoneFileIdentity() const
{
    const QFileInfo info(m_zoneFile);
    if (!info.exists())
        return QString();
    return info.canonicalFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
}

void LocalTimeZone::refresh()
{
    if (!pinned)
        return;
    // The C library reads the zone again only when TZ changes; a different
    // value in between makes it do so.
    qputenv("TZ", "UTC0");
    tzset();
    qputenv("TZ", tzValueFor(pinned->m_zoneFile));
    tzset();
}

void LocalTimeZone::reset()
{
    delete pinned;
    pinned = nullptr;
}

} // namespace tavrin
