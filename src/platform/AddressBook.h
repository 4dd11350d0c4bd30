#pragma once

#include "platform/ABGroup.h"
#include "platform/ABPerson.h"
#include "platform/Expected.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace tavrin {

// The user's address book: people and groups kept in one folder that other
// programs can read and write too.
//
// On disk (folderPath()): one vCard 3.0 file per person. A person this program
// created is written to "<UUID>.vcf" (its id without the ":ABPerson" suffix,
// so the name is portable to file systems that refuse ":"; an id of another
// form is percent-encoded, and "-2", "-3"... is added when the name is taken);
// a card another program put in the folder keeps its own file name. Files
// larger than vcard::MaxBytes are not read. Groups and the owner's
// own card ("me") are kept in "Groups.plist" (an XML property list), which
// tools that read a folder of vCards leave alone. Every file is replaced
// atomically; a file that cannot be read as one vCard is reported (console and
// loadProblems()) with its path, skipped and never written over.
//
// Changes stay in memory until save(). The folder is watched: when another
// program changes it, the book takes the new cards in (keeping this program's
// unsaved edits of the same person) and posts
// kABDatabaseChangedExternallyNotification; its own saves post nothing.
// Used on the thread that made it.
class AddressBook : public QObject {
    Q_OBJECT

public:
    // The process's book on defaultFolderPath(), made and loaded on first use.
    static AddressBook *sharedAddressBook();
    // Tests: forget the shared book (the next call makes a new one).
    static void resetSharedAddressBook();
    // $XDG_DATA_HOME (else ~/.local/share) + "/QRN Software/AddressBook".
    static QString defaultFolderPath();

    // Opens (creating it when missing) and loads the folder.
    explicit AddressBook(const QString &folderPath, QObject *parent = nullptr);
    ~AddressBook() override;

    const QString &folderPath() const { return m_folderPath; }

    // In a stable order: as read (by file name), then as added.
    QList<ABPersonPtr> people() const;
    QList<ABGroupPtr> groups() const;
    // The groups whose name equals `name` ignoring case, in the book's order.
    QList<ABGroupPtr> groupsNamed(const QString &name) const;

    // Null when the book holds no record with the id.
    ABRecordPtr recordForUniqueId(const QString &uniqueId) const;
    ABPersonPtr personForUniqueId(const QString &uniqueId) const;
    ABGroupPtr groupForUniqueId(const QString &uniqueId) const;

    // False when the record is null, belongs to a book already or its id is
    // taken.
    bool addRecord(const ABRecordPtr &record);
    // A person also leaves every group. False when the record is not here.
    bool removeRecord(const ABRecordPtr &record);

    // Writes what changed since the last save or load. On an error the rest
    // is still written, the failed records stay unsaved, and the first error
    // (naming the file) is answered.
    Expected<void> save();
    bool hasUnsavedChanges() const;

    // The owner's own card; null when none is set or it is gone.
    ABPersonPtr me() const;
    void setMe(const ABPersonPtr &person);

    // One address as text: street; city, state and ZIP on one line; country.
    // Empty parts and empty lines are left out.
    static QString formattedAddress(const QVariantMap &address);

    struct LoadProblem {
        QString path;
        QString message;
    };
    // The files skipped at the last load or outside change.
    QList<LoadProblem> loadProblems() const;

    // Compares the folder with what this book last read or wrote, takes in
    // what another program changed and posts the notification when anything
    // did. The folder watcher calls it; callers may too.
    void checkForOutsideChanges();

Q_SIGNALS:
    // Emitted with the same user info right after the notification is posted.
    void changedExternally(const QVariantMap &userInfo);

private:
    friend class ABRecord;
    friend class ABGroup;
    void recordChanged(ABRecord *record);
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_folderPath;
};

} // namespace tavrin
