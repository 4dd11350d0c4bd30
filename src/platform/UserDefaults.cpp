/*
 * Keeps one domain's settings in memory and mirrors the values the user sets into a property-list
 * file, while registered defaults stay in memory only. The constructor loads the file through
 * Impl::load, which records whether the file may later be written over. Readers look up set values
 * first and convert them by type. setObject and removeObjectForKey feed Impl::changed, which posts
 * a change notification and schedules Impl::write. With an application object, writes are gathered
 * into one queued call; without one, each change is written at once, and the process-wide instance
 * made by standard() is flushed at application exit.
 */
#include "platform/UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {

namespace {

// An unset or empty XDG_CONFIG_HOME also falls back to the .config folder in the home directory.
QString configFolder()
{
    // Relative values are invalid by the XDG rules and are ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // QVariant compares numbers across types (1 == 1.0 == true); a changed
    // type is a change, at any depth of a list or dictionary.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        return left.size() == right.size()
            && std::equal(left.cbegin(), left.cend(), right.cbegin(), sameValue);
    }
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        if (left.size() != right.size())
            return false;
        // QVariantMap keeps its keys sorted, so with equal sizes the two iterators walk matching
        // positions, and any differing key shows up as a mismatch at the same step.
        for (auto l = left.cbegin(), r = right.cbegin(); l != left.cend(); ++l, ++r) {
            if (l.key() != r.key() || !sameValue(l.value(), r.value()))
                return false;
        }
        return true;
    }
    return a == b;
}

// Only the exact meta type counts here, so a QVariant holding a plain int is neither an integer
// nor a real.
bool isInteger(const QVariant &v)
{
    return v.metaType().id() == QMetaType::LongLong;
}

bool isReal(const QVariant &v)
{
    return v.metaType().id() == QMetaType::Double;
}

bool isString(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString;
}

qint64 saturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// A string's number the way settings stored as text are read: leading
// whitespace skipped, then an integer or a decimal number; 0 when none.
double numberInString(const QString &text)
{
    // The whole trimmed text must parse as a number: " 2.5 " gives 2.5, while "12px" gives 0.
    bool ok = false;
    const QString trimmed = text.trimmed();
    const double value = trimmed.toDouble(&ok);
    return ok ? value : 0.0;
}

// A function-local static, so setStandardDomain can change it whether or not standard() has
// already been called.
QString &standardDomainName()
{
    static QString domain = QString::fromLatin1(UserDefaults::StandaloneDomain);
    return domain;
}

// Never destroyed by static destruction: by then the console and the
// notification center may be gone. It is flushed when the application object
// goes away, and by resetStandard().
UserDefaults *g_standard = nullptr;

// Registered with qAddPostRoutine by standard(), so it runs while the application object is being
// destroyed.
void flushStandard()
{
    if (g_standard)
        g_standard->synchronize();
}

} // namespace

struct UserDefaults::Impl {
    // What stands at filePath when it was loaded.
    enum class FileState {
        Usable, // absent, or read and parsed
        Unparsable, // kept: moved aside before anything is written over it
        Unreadable, // kept: nothing is written while it cannot be read
    };

    // Sent as the sender of every change notification.
    UserDefaults *owner = nullptr;
    QString domain;
    QString path;
    QVariantMap registered;
    QVariantMap values;
    FileState fileState = FileState::Usable;
    // Set by every change and cleared only by a successful write, so a failed write is tried again
    // by the next change, synchronize() or the destructor.
    bool dirty = false;
    // Keeps at most one queued write pending; further changes made before it runs only set dirty.
    bool writeQueued = false;
    // Target of the queued write lambdas; destroying it together with Impl drops a pending write
    // that would otherwise run on a deleted object.
    QObject context; // queued writes are dropped with it

    // Checks run from cheapest to costliest: size from the file info, then a read with the same
    // cap, then the parse, then the top-level type. On any failure values stays empty, so only
    // registered defaults answer until something is set.
    void load()
    {
        const QFileInfo info(path);
        if (!info.exists())
            return;
        // An oversized file counts as unparsable, not unreadable, so it is moved aside and a fresh
        // file is written in its place.
        if (info.size() > plist::MaxBytes) {
            fail(FileState::Unparsable,
                QStringLiteral("\"%1\" is larger than %2 bytes").arg(path).arg(plist::MaxBytes));
            return;
        }
        Expected<QByteArray> bytes = readWholeFile(path, plist::MaxBytes);
        if (!bytes) {
            fail(FileState::Unreadable, bytes.errorMessage());
            return;
        }
        Expected<QVariant> loaded = plist::parse(*bytes, path);
        if (!loaded) {
            fail(FileState::Unparsable, loaded.errorMessage());
            return;
        }
        if (loaded->metaType().id() != QMetaType::QVariantMap) {
            fail(FileState::Unparsable, QStringLiteral("\"%1\" does not hold a dictionary").arg(path));
            return;
        }
        values = loaded->toMap();
    }

    void fail(FileState state, const QString &reason)
    {
        fileState = state;
        consoleLine(
            QStringLiteral("User defaults of %1 are not loaded (the file is kept): %2").arg(domain, reason));
    }

    // Called after values has changed. The notification is posted in both branches, after the
    // write has been done or scheduled.
    void changed(const QString &key)
    {
        dirty = true;
        if (!QCoreApplication::instance()) {
            write(); // no event loop to gather changes in; write each one at once
        } else if (!writeQueued) {
            writeQueued = true;
            // With a queued connection the lambda runs from the event loop, so a burst of changes
            // made in one pass becomes a single write.
            QMetaObject::invokeMethod(
                &context,
                [this] {
                    writeQueued = false;
                    write();
                },
                Qt::QueuedConnection);
        }
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(DidChangeNotification), owner, { { QStringLiteral("key"), key } });
    }

    // Returns true when nothing stands at the path. The new name carries the UTC time as year,
    // month, day, hour, minute and second; when that name is taken, "-2", "-3" and so on are
    // appended until one is free. A failed rename stops the write, so the damaged file is not
    // written over.
    bool moveDamagedFileAside()
    {
        if (!QFileInfo::exists(path))
            return true;
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = path + QStringLiteral(".corrupt-") + stamp;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
        if (!QFile::rename(path, aside)) {
            consoleLine(QStringLiteral("User defaults of %1 are not written: \"%2\" could not be moved aside")
                            .arg(domain, path));
            return false;
        }
        consoleLine(QStringLiteral("User defaults of %1: the unreadable \"%2\" was kept as \"%3\"")
                        .arg(domain, path, aside));
        return true;
    }

    bool write()
    {
        // Nothing changed, so the disk is not touched and the call counts as success.
        if (!dirty)
            return true;
        if (fileState == FileState::Unreadable) {
            consoleLine(
                QStringLiteral("User defaults of %1 are not written: \"%2\" could not be read and is kept")
                    .arg(domain, path));
            return false;
        }
        if (fileState == FileState::Unparsable) {
            if (!moveDamagedFileAside())
                return false;
            // Set only after a successful move, so later writes go straight to the path, even when
            // the plist write below fails this time.
            fileState = FileState::Usable;
        }
        // Always written as XML, whatever format the loaded file had.
        if (Expected<void> written = plist::writeFile(path, values, plist::Format::Xml); !written) {
            consoleLine(QStringLiteral("User defaults of %1 are not written: %2")
                            .arg(domain, written.errorMessage()));
            return false;
        }
        dirty = false;
        return true;
    }
};

// Created on the first call and freed only by resetStandard() or setStandardDomain().
UserDefaults &UserDefaults::standard()
{
    if (!g_standard)
        g_standard = new UserDefaults(standardDomainName());
    // Checked on every call, not only at creation: the defaults may be first
    // used before the application object exists, and the last changes must
    // still reach the disk at quit.
    static bool flushRegistered = false;
    if (!flushRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(flushStandard);
        flushRegistered = true;
    }
    return *g_standard;
}

void UserDefaults::setStandardDomain(const QString &domain)
{
    standardDomainName() = domain;
    resetStandard();
}

void UserDefaults::resetStandard()
{
    // Deleting runs the destructor, which writes pending changes under the old domain before the
    // next standard() loads anew.
    delete g_standard;
    g_standard = nullptr;
}

UserDefaults::UserDefaults(const QString &domain)
    : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->domain = domain;
    // The domain goes into the file name as given, unchecked.
    d->path = configFolder() + QStringLiteral("/QRN Software/") + domain + QStringLiteral(".plist");
    d->load();
}

UserDefaults::~UserDefaults()
{
    // Writes changes still waiting for a queued write; that queued call is then dropped when Impl
    // and its context are destroyed.
    d->write();
}

QString UserDefaults::domain() const
{
    return d->domain;
}

QString UserDefaults::filePath() const
{
    return d->path;
}

// Each value is normalized as set values are; one that cannot be is skipped with a console line
// while the rest are still registered. Registering a key again replaces its value, and registering
// neither writes nor notifies.
void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        Expected<QVariant> value = plist::normalized(it.value());
        if (!value) {
            consoleLine(QStringLiteral("User defaults of %1: default \"%2\" is not registered: %3")
                            .arg(d->domain, it.key(), value.errorMessage()));
            continue;
        }
        d->registered.insert(it.key(), *value);
    }
}

bool UserDefaults::contains(const QString &key) const
{
    return d->values.contains(key) || d->registered.contains(key);
}

bool UserDefaults::containsSetValue(const QString &key) const
{
    return d->values.contains(key);
}

// A set value hides a registered one; the result is invalid only when neither holds the key.
QVariant UserDefaults::objectForKey(const QString &key) const
{
    const auto set = d->values.constFind(key);
    if (set != d->values.cend())
        return *set;
    return d->registered.value(key);
}

// Example: 42 gives "42", true gives "1", and a list or dictionary gives an empty string.
QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isString(v))
        return v.toString();
    if (isInteger(v) || isReal(v))
        return v.toString();
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0"); // a flag is a number
    return {};
}

// Example strings: "yes" and "True" are on; "no" falls to the number check, reads 0 and is off; "
// 0.5 " is on; "maybe" is off.
bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        return v.toLongLong() != 0;
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    case QMetaType::QString: {
        // "YES", "true" and non-zero numbers read as on, as settings written by hand do.
        const QString text = v.toString().trimmed();
        if (text.startsWith(QLatin1Char('Y'), Qt::CaseInsensitive)
            || text.startsWith(QLatin1Char('T'), Qt::CaseInsensitive))
            return true;
        return numberInString(text) != 0.0;
    }
    default:
        return false;
    }
}

// Example strings: "42" is read exactly, which keeps integers too large for a double intact; "1e3"
// fails the integer read and gives 1000 through the number path; "2.7" gives 2.
qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
        return saturatedInteger(v.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const qint64 exact = v.toString().trimmed().toLongLong(&ok);
        return ok ? exact : saturatedInteger(numberInString(v.toString()));
    }
    default:
        return 0;
    }
}

// Lists, dictionaries, other types and absent keys give 0.0.
double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
        return numberInString(v.toString());
    default:
        return 0.0;
    }
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // No conversion: a value of another type gives an empty list, just as an absent key does.
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (key.isEmpty()) {
        consoleLine(QStringLiteral("User defaults of %1: a value without a key is ignored").arg(d->domain));
        return;
    }
    // An invalid QVariant means removal, so setObject(QVariant(), key) behaves like
    // removeObjectForKey(key).
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // Stored as it will read back from the file, so a value keeps its type
    // across launches.
    Expected<QVariant> stored = plist::normalized(value);
    if (!stored) {
        consoleLine(QStringLiteral("User defaults of %1: \"%2\" is not set: %3")
                        .arg(d->domain, key, stored.errorMessage()));
        return;
    }
    const auto existing = d->values.constFind(key);
    // The normalized value is compared, so setting what is already stored writes nothing and posts
    // nothing. Only set values are compared, so a value equal to a registered default is still
    // stored.
    if (existing != d->values.cend() && sameValue(*existing, *stored))
        return;
    d->values.insert(key, *stored);
    d->changed(key);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    // Registered defaults are untouched, so the key may still answer with its registered value
    // afterwards; removing an absent key is no change.
    if (d->values.remove(key) == 0)
        return;
    d->changed(key);
}

bool UserDefaults::synchronize()
{
    // A queued write that runs later finds nothing dirty and returns at once.
    return d->write();
}

} // namespace tavrin
