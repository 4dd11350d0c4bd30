#pragma once

#include "platform/Expected.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>

class QLocalServer;

namespace tavrin {

// Names of services on this machine. A registered name is a local socket in
// the user's runtime folder, held open for as long as the name is held, so
// another process sees the name taken; a socket left behind by a process that
// died is recognised as free. The socket answers each visitor with the
// registration's info (for a TCP endpoint, its port) and closes.
//
// In this process a name also reaches the object that registered it, so an
// in-process lookup gets the object itself.
class NameRegistry {
public:
    static constexpr int MaxNameLength = 64;
    static constexpr qsizetype MaxInfoBytes = 64 * 1024;

    static NameRegistry &shared();

    // Claims `name` (letters, digits, '.', '_' and '-') for this process.
    Expected<void> registerName(const QString &name, QObject *localObject, const QVariantMap &info = {});
    // Answers false when this process does not hold `name`.
    bool removeName(const QString &name);

    // The object that registered `name` in this process, or null.
    QObject *localObject(const QString &name) const;
    // The info of `name` from whichever process on this machine holds it.
    Expected<QVariantMap> lookupName(const QString &name, int timeoutMs = 1000) const;

    static bool isValidName(const QString &name);
    // The folder of the name sockets (created owner-only on first use).
    static QString folder();

    NameRegistry();
    ~NameRegistry();
    NameRegistry(const NameRegistry &) = delete;
    NameRegistry &operator=(const NameRegistry &) = delete;

private:
    struct Entry {
        std::unique_ptr<QLocalServer> server;
        QPointer<QObject> object;
        QVariantMap info;
    };
    std::map<QString, Entry> m_entries;
};

} // namespace tavrin
