/*
 * Builds the data folder path from the "RootDirectory" user default or the XDG data home,
 * consulting both at every call.
 */
#include "platform/DataFolder.h"

#include "platform/UserDefaults.h"

#include <QDir>

namespace tavrin {

namespace {

QString expandTilde(const QString &path)
{
    // Only a bare "~" or a "~/" prefix is expanded; "~name" stays as it is.
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString xdgDataHome()
{
    // The XDG rule: an unset or relative value is ignored.
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QLatin1String("/.local/share");
}

} // namespace

QString dataFolderRootPath()
{
    const QString root = UserDefaults::standard().stringForKey(QStringLiteral("RootDirectory"));
    if (!root.isEmpty())
        return QDir::cleanPath(expandTilde(root));
    return QDir::cleanPath(xdgDataHome() + QLatin1String("/QRN Software"));
}

QString dataFolderPath()
{
    return dataFolderRootPath() + QLatin1String("/Tavrin");
}

} // namespace tavrin
