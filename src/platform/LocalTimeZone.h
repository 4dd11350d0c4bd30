#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

namespace tavrin {

// With no TZ in the environment, every local-time conversion re-checks the
// system's zone file, which makes loading a year of timed work several times
// slower. Pinning TZ to the zone file makes the conversions cheap; watching the
// file keeps a change of the system's time zone visible without a restart.
class LocalTimeZone : public QObject {
    Q_OBJECT

public:
    static constexpr const char *SystemZoneFile = "/etc/localtime";

    // Sets TZ to ":<zoneFile>" when TZ is not set, and watches the file. A TZ
    // the user set is left alone. Needs a QCoreApplication for the watching.
    static void pin(const QString &zoneFile = QString::fromLatin1(SystemZoneFile));
    // Reads the pinned zone file again (the watcher calls it on a change).
    static void refresh();
    // Tests: stop watching and forget the pin (TZ itself is left as it is).
    static void reset();

    static LocalTimeZone *instance(); // null until pin() pinned a file

Q_SIGNALS:
    void zoneFileChanged();

private:
    explicit LocalTimeZone(const QString &zoneFile);
    void watch();
    QString zoneFileIdentity() const;

    QString m_zoneFile;
    QString m_identity;
    QFileSystemWatcher *m_watcher = nullptr;
};

} // namespace tavrin
