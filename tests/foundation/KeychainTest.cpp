/*
 * Drives AGKeychain against a FileKeychainStore in a temporary folder and checks its password
 * semantics. The fixture installs that store and a console sink in SetUp and restores both in
 * TearDown, so each test starts with no password file and can read what was logged. The helpers
 * wrap the long AGKeychain calls with the fixture's item name and a default kind. Tests cover
 * missing items, duplicates, exact three-part matching, unusual text, file permissions and a
 * damaged file. A last test checks which store is chosen with and without a secret service.
 */
#include "foundation/AGKeychain.h"
#include "foundation/FileKeychainStore.h"
#include "foundation/SecretServiceKeychainStore.h"
#include "platform/Console.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

const QString Name = QString::fromLatin1(AGKeychain::ItemName);
const QString ClientKind = QString::fromLatin1(AGKeychain::ClientPasswordKind);
const QString ServerKind = QString::fromLatin1(AGKeychain::ServerPasswordKind);

// Each test gets its own temporary folder, so no password file is shared between tests.
class Keychain : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The Keychain subfolder does not exist yet; the store must create it on first write.
        path = folder.path() + QStringLiteral("/Keychain/passwords.json");
        AGKeychain::setStore(std::make_shared<FileKeychainStore>(path));
        // Console lines are collected so tests can check what the store reports on failure; the
        // previous sink is kept for TearDown.
        previousSink = setConsoleSink([this](const QString &line) { console.append(line); });
    }
    void TearDown() override
    {
        setConsoleSink(previousSink);
        // Resetting the store drops the file store pointing into the temporary folder, which
        // QTemporaryDir removes when the fixture is destroyed.
        AGKeychain::resetStore();
    }

    bool add(const QString &user, const QString &password, const QString &kind = ClientKind)
    {
        return AGKeychain::addKeychainItemWithItemKindForUsernameWithPassword(Name, kind, user, password);
    }
    QString get(const QString &user, const QString &kind = ClientKind)
    {
        return AGKeychain::getPasswordFromKeychainItemWithItemKindForUsername(Name, kind, user);
    }
    // Returns how many items match the three attributes, not just whether one exists.
    int count(const QString &user, const QString &kind = ClientKind)
    {
        return AGKeychain::checkForExistanceOfKeychainItemWithItemKindForUsername(Name, kind, user);
    }
    bool modify(const QString &user, const QString &password)
    {
        return AGKeychain::modifyKeychainItemWithItemKindForUsernameWithNewPassword(
            Name, ClientKind, user, password);
    }
    bool remove(const QString &user)
    {
        return AGKeychain::deleteKeychainItemWithItemKindForUsername(Name, ClientKind, user);
    }

    QTemporaryDir folder;
    QString path;
    QStringList console;
    ConsoleSink previousSink;
};

TEST_F(Keychain, MissingItemAnswersErrorTextButLookupSaysAbsent)
{
    // The legacy getter answers the literal text "error" for an absent item, while the count and
    // findPassword report absence without that text.
    EXPECT_EQ(get(QStringLiteral("ann")), QStringLiteral("error"));
    EXPECT_EQ(count(QStringLiteral("ann")), 0);
    const Expected<std::optional<QString>> found
        = AGKeychain::findPassword(Name, ClientKind, QStringLiteral("ann"));
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_value());
    EXPECT_FALSE(modify(QStringLiteral("ann"), QStringLiteral("new")));
    // Deleting an item that is not there still reports success.
    EXPECT_TRUE(remove(QStringLiteral("ann")));
    // Both the failed modify and the no-op delete must leave the store untouched, so no file
    // appears.
    EXPECT_FALSE(QFile::exists(path)) << "nothing to change must not write a file";
}

TEST_F(Keychain, StoredPasswordSpelledErrorIsToldApartFromAMissingItem)
{
    // A real password equal to "error" must stay distinguishable through findPassword and the
    // count.
    ASSERT_TRUE(add(QStringLiteral("ann"), QStringLiteral("error")));
    const Expected<std::optional<QString>> found
        = AGKeychain::findPassword(Name, ClientKind, QStringLiteral("ann"));
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ(found->value(), QStringLiteral("error"));
    EXPECT_EQ(count(QStringLiteral("ann")), 1);
}

// Adding the same user twice keeps both items; reads and modify act on the first one added, delete
// on the last, as the steps below trace.
TEST_F(Keychain, FirstMatchIsReadAndChangedAndLastMatchIsDeleted)
{
    ASSERT_TRUE(add(QStringLiteral("ann"), QStringLiteral("first")));
    ASSERT_TRUE(add(QStringLiteral("ann"), QStringLiteral("second")));
    EXPECT_EQ(count(QStringLiteral("ann")), 2);
    EXPECT_EQ(get(QStringLiteral("ann")), QStringLiteral("first"));

    ASSERT_TRUE(modify(QStringLiteral("ann"), QStringLiteral("changed")));
    EXPECT_EQ(get(QStringLiteral("ann")), QStringLiteral("changed"));

    ASSERT_TRUE(remove(QStringLiteral("ann")));
    EXPECT_EQ(count(QStringLiteral("ann")), 1);
    EXPECT_EQ(get(QStringLiteral("ann")), QStringLiteral("changed"))
        << "the second item went, the first stays";

    ASSERT_TRUE(remove(QStringLiteral("ann")));
    EXPECT_EQ(count(QStringLiteral("ann")), 0);
    EXPECT_EQ(get(QStringLiteral("ann")), QStringLiteral("error"));
}

// Each near miss differs from the stored item in one attribute only: the item name, the kind, the
// username's case, a trailing space, or an empty username.
TEST_F(Keychain, ItemsMatchOnlyOnAllThreeAttributes)
{
    ASSERT_TRUE(add(QStringLiteral("ann"), QStringLiteral("client secret"), ClientKind));
    const struct {
        QString name;
        QString kind;
        QString user;
    } nearMisses[] = {
        { QStringLiteral("TavrinSecurityX"), ClientKind, QStringLiteral("ann") },
        { Name, ServerKind, QStringLiteral("ann") },
        { Name, ClientKind, QStringLiteral("Ann") },
        { Name, ClientKind, QStringLiteral("ann ") },
        { Name, ClientKind, QString() },
    };
    for (const auto &key : nearMisses) {
        EXPECT_EQ(
            AGKeychain::checkForExistanceOfKeychainItemWithItemKindForUsername(key.name, key.kind, key.user),
            0)
            << key.name.toStdString() << '/' << key.kind.toStdString() << '/' << key.user.toStdString();
        EXPECT_FALSE(AGKeychain::modifyKeychainItemWithItemKindForUsernameWithNewPassword(
            key.name, key.kind, key.user, QStringLiteral("x")));
        // A delete that matches nothing still succeeds, and the original item must survive all
        // five.
        EXPECT_TRUE(AGKeychain::deleteKeychainItemWithItemKindForUsername(key.name, key.kind, key.user));
    }
    EXPECT_EQ(get(QStringLiteral("ann")), QStringLiteral("client secret"));
}

// A second store opened on the same path must read what the first wrote, including quotes, a
// newline, non-Latin letters and a character outside the Basic Multilingual Plane.
TEST_F(Keychain, PasswordsSurviveANewStoreAndKeepUnusualText)
{
    const QString password = QStringLiteral("p\u00e4ss \"quoted\"\n\u2713 \U0001F511");
    ASSERT_TRUE(add(QStringLiteral("j\u00fcrgen"), password, ServerKind));
    ASSERT_TRUE(add(QStringLiteral("empty"), QString(), ServerKind));

    FileKeychainStore reopened(path);
    const Expected<std::optional<QString>> found
        = reopened.firstPassword({ Name, ServerKind, QStringLiteral("j\u00fcrgen") });
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ(found->value(), password);

    const QString empty = get(QStringLiteral("empty"), ServerKind);
    EXPECT_TRUE(empty.isEmpty());
    // An empty stored password comes back as an empty, non-null string; a null string would look
    // like an unreadable item.
    EXPECT_FALSE(empty.isNull()) << "an empty password is not an unreadable item";
}

TEST_F(Keychain, FileAndFolderAreReadableOnlyByTheOwner)
{
    ASSERT_TRUE(add(QStringLiteral("ann"), QStringLiteral("secret")));
    // The modify rewrites the file, so the permission and leftover-file checks also cover a
    // rewrite, not only the first write.
    ASSERT_TRUE(modify(QStringLiteral("ann"), QStringLiteral("secret 2")));
    struct stat file { };
    struct stat dir { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(folder.path() + QStringLiteral("/Keychain")).constData(), &dir), 0);
    // Only the permission bits are compared: 0600 for the file and 0700 for the folder, owner
    // access only.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(folder.path() + QStringLiteral("/Keychain")).entryList(QDir::Files).size(), 1)
        << "no temporary file is left beside the password file";
}

// The file is cut off in mid-object, so it cannot be parsed as the store's JSON.
TEST_F(Keychain, DamagedFileIsReportedAndNeverOverwritten)
{
    QDir().mkpath(folder.path() + QStringLiteral("/Keychain"));
    const QByteArray damaged("{\"items\": [ {\"name\": 1");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    // Every write must fail rather than replace the unreadable file with a fresh one.
    EXPECT_FALSE(add(QStringLiteral("ann"), QStringLiteral("secret")));
    EXPECT_FALSE(modify(QStringLiteral("ann"), QStringLiteral("secret")));
    EXPECT_FALSE(remove(QStringLiteral("ann")));
    EXPECT_EQ(count(QStringLiteral("ann")), 0);
    EXPECT_EQ(get(QStringLiteral("ann")), QStringLiteral("error"));
    // Unlike the count and the legacy getter, findPassword must report the read failure as an
    // error, not as an absent item.
    EXPECT_FALSE(AGKeychain::findPassword(Name, ClientKind, QStringLiteral("ann")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    ASSERT_FALSE(console.isEmpty());
    // The log line must carry both the fixed prefix and the file path so the damaged file can be
    // found.
    EXPECT_THAT(console.join(QLatin1Char('\n')).toStdString(), HasSubstr("Error creating new item: "));
    EXPECT_THAT(console.join(QLatin1Char('\n')).toStdString(), HasSubstr(path.toStdString()));
}

TEST(KeychainStoreChoice, FallsBackToTheOwnerOnlyFileWithoutASecretService)
{
    // The predicate stands for whether a secret service is available; false must yield a file
    // store at the per-user data location.
    const auto chosen = chooseKeychainStore([] { return false; });
    const auto *file = dynamic_cast<FileKeychainStore *>(chosen.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/QRN Software/Keychain/passwords.json"));
    EXPECT_TRUE(file->path().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));

    // When the predicate says true, the secret service store is chosen instead.
    EXPECT_NE(
        dynamic_cast<SecretServiceKeychainStore *>(chooseKeychainStore([] { return true; }).get()), nullptr);
}

} // namespace
} // namespace tavrin
