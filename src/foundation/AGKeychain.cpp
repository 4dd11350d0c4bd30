/*
 * Routes each keychain call through one shared KeychainStore, which is chosen lazily under a mutex
 * and can be replaced or forgotten. The calls turn the store's Expected results into the plain
 * strings, counts and flags of the older interface. Each wrapper builds the (name, kind, user) key
 * and asks store() once. Every wrapper except findPassword logs a store error to the console and
 * answers a fallback value. findPassword passes the store's error through unchanged.
 */
#include "foundation/AGKeychain.h"

#include "platform/Console.h"

#include <mutex>

namespace tavrin {

namespace {

// Guards currentStore, so a store chosen on first use is chosen once even when threads race, and
// setStore never overlaps a read.
std::mutex storeMutex;
// Null until first use, and again after resetStore.
std::shared_ptr<KeychainStore> currentStore;

KeychainItemKey keyOf(const QString &name, const QString &kind, const QString &user)
{
    return KeychainItemKey { name, kind, user };
}

} // namespace

std::shared_ptr<KeychainStore> AGKeychain::store()
{
    const std::lock_guard<std::mutex> lock(storeMutex);
    if (!currentStore)
        currentStore = chooseKeychainStore();
    // A copy of the shared pointer is returned, so a caller keeps its store alive even if setStore
    // replaces it meanwhile.
    return currentStore;
}

void AGKeychain::setStore(std::shared_ptr<KeychainStore> store)
{
    const std::lock_guard<std::mutex> lock(storeMutex);
    currentStore = std::move(store);
}

void AGKeychain::resetStore()
{
    setStore(nullptr);
}

Expected<std::optional<QString>> AGKeychain::findPassword(
    const QString &name, const QString &kind, const QString &user)
{
    return store()->firstPassword(keyOf(name, kind, user));
}

QString AGKeychain::getPasswordFromKeychainItemWithItemKindForUsername(
    const QString &name, const QString &kind, const QString &user)
{
    const KeychainItemKey key = keyOf(name, kind, user);
    // Held once so that the count and the read below go to the same store even if setStore runs
    // between them.
    const std::shared_ptr<KeychainStore> keychain = store();
    // A failed search counts as no match, and a missing item answers the
    // traditional text; only an unreadable item answers a null string.
    Expected<int> count = keychain->countItems(key);
    if (!count) {
        consoleLine(QStringLiteral("Error searching keychain: ") + count.errorMessage());
        return QString::fromLatin1(MissingItemText);
    }
    if (count.value() == 0)
        return QString::fromLatin1(MissingItemText);
    Expected<std::optional<QString>> password = keychain->firstPassword(key);
    if (!password) {
        consoleLine(QStringLiteral("Error = ") + password.errorMessage());
        return QString();
    }
    // The count saw an item yet the read found none; this answers like a missing item.
    if (!password->has_value())
        return QString::fromLatin1(MissingItemText);
    // A password read as empty must stay told apart from the null of an unreadable item.
    const QString &text = password->value();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

int AGKeychain::checkForExistanceOfKeychainItemWithItemKindForUsername(
    const QString &name, const QString &kind, const QString &user)
{
    Expected<int> count = store()->countItems(keyOf(name, kind, user));
    if (!count) {
        consoleLine(QStringLiteral("Error searching keychain: ") + count.errorMessage());
        // A failed search is reported as zero matches, so callers cannot tell it from an absent
        // item.
        return 0;
    }
    return count.value();
}

bool AGKeychain::addKeychainItemWithItemKindForUsernameWithPassword(
    const QString &name, const QString &kind, const QString &user, const QString &password)
{
    Expected<void> added = store()->addItem(keyOf(name, kind, user), password);
    if (!added) {
        consoleLine(QStringLiteral("Error creating new item: ") + added.errorMessage());
        return false;
    }
    return true;
}

bool AGKeychain::modifyKeychainItemWithItemKindForUsernameWithNewPassword(
    const QString &name, const QString &kind, const QString &user, const QString &password)
{
    Expected<bool> modified = store()->modifyFirstItem(keyOf(name, kind, user), password);
    if (!modified) {
        consoleLine(QStringLiteral("Error modifying item: ") + modified.errorMessage());
        return false;
    }
    // false here means the store found no match to change, not an error.
    return modified.value();
}

bool AGKeychain::deleteKeychainItemWithItemKindForUsername(
    const QString &name, const QString &kind, const QString &user)
{
    Expected<bool> deleted = store()->deleteLastItem(keyOf(name, kind, user));
    if (!deleted) {
        consoleLine(QStringLiteral("Error deleting item: ") + deleted.errorMessage());
        return false;
    }
    // Whether the store found an item to delete is ignored; only a store error gives false.
    return true;
}

} // namespace tavrin
