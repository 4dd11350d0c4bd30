/*
 * Stores generic passwords in the Secret Service through libsecret, keyed by the name, kind and
 * user attributes of passwordSchema. Each keychain operation connects and then searches with an
 * Attributes table whose UTF-8 buffers must outlive the call. searchItems sorts the hits by
 * creation time, so firstPassword and modifyFirstItem act on the oldest item and deleteLastItem
 * acts on the newest. Every libsecret failure comes back through a GError out-parameter, and
 * takeError turns it into an Error and clears it. isOnSessionBus stands apart: it probes the bus
 * on a private main context under a timeout and never starts the service.
 */
#include "foundation/SecretServiceKeychainStore.h"

#include <QByteArray>
#include <QFileInfo>

#include <algorithm>
#include <libsecret/secret.h>
#include <memory>
#include <vector>

namespace tavrin {

namespace {

const SecretSchema &passwordSchema()
{
    // The static schema gives every call the same address. The entry with a null name ends the
    // attribute list.
    static const SecretSchema schema = { SecretServiceKeychainStore::SchemaName, SECRET_SCHEMA_NONE,
        {
            { "name", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "kind", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return schema;
}

struct GObjectUnref {
    // Lets GObjectPtr drop the one reference it owns when it goes out of scope.
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a GError out of its out-parameter and turns it into our error.
Error takeError(GError *&error, const QString &operation)
{
    // A call can fail and leave no GError; the message then reads, for example, "Secret Service:
    // connect: no answer".
    const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("no answer");
    g_clear_error(&error);
    return makeError(QStringLiteral("Secret Service: %1: %2").arg(operation, why));
}

// The attribute table of a key. The strings stay alive as long as this object.
class Attributes {
public:
    // The members are declared before m_table, so the buffers exist before the table points into
    // them. The table has no destroy functions, so it frees neither its literal keys nor the
    // buffers. Copying is deleted so a table never points into another object's buffers.
    explicit Attributes(const KeychainItemKey &key)
        : m_name(key.name.toUtf8())
        , m_kind(key.kind.toUtf8())
        , m_user(key.user.toUtf8())
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table, gpointer("name"), m_name.data());
        g_hash_table_insert(m_table, gpointer("kind"), m_kind.data());
        g_hash_table_insert(m_table, gpointer("user"), m_user.data());
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table() const { return m_table; }

private:
    QByteArray m_name;
    QByteArray m_kind;
    QByteArray m_user;
    GHashTable *m_table;
};

Expected<GObjectPtr<SecretService>> connectToService()
{
    GError *error = nullptr;
    // SECRET_SERVICE_OPEN_SESSION opens the session that secrets need in order to pass between
    // process and service.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service)
        return takeError(error, QStringLiteral("connect"));
    return GObjectPtr<SecretService>(service);
}

// The matching items, oldest first, so that "first" and "last" keep one meaning
// however the service happens to list them.
class Matches {
public:
    std::vector<GObjectPtr<SecretItem>> items;
};

Expected<std::shared_ptr<Matches>> searchItems(SecretService *service, const KeychainItemKey &key)
{
    const Attributes attributes(key);
    GError *error = nullptr;
    // ALL returns every match instead of one, UNLOCK asks the service to unlock locked items, and
    // LOAD_SECRETS loads the secrets so that firstPassword can read them without a further call.
    const auto flags
        = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList *found
        = secret_service_search_sync(service, &passwordSchema(), attributes.table(), flags, nullptr, &error);
    // The error is tested instead of the list, because finding nothing legitimately gives a null
    // list.
    if (error)
        return takeError(error, QStringLiteral("search"));
    auto matches = std::make_shared<Matches>();
    // Each list element carries a reference that the vector now owns, so only the list cells are
    // freed.
    for (GList *node = found; node; node = node->next)
        matches->items.emplace_back(static_cast<SecretItem *>(node->data));
    g_list_free(found);
    // Ties on creation time fall back to the D-Bus object path, so the order stays fixed even for
    // items created in the same second.
    std::stable_sort(matches->items.begin(), matches->items.end(), [](const auto &a, const auto &b) {
        const guint64 createdA = secret_item_get_created(a.get());
        const guint64 createdB = secret_item_get_created(b.get());
        if (createdA != createdB)
            return createdA < createdB;
        return qstrcmp(g_dbus_proxy_get_object_path(G_DBUS_PROXY(a.get())),
                   g_dbus_proxy_get_object_path(G_DBUS_PROXY(b.get())))
            < 0;
    });
    return matches;
}

Expected<std::shared_ptr<Matches>> connectAndSearch(const KeychainItemKey &key)
{
    Expected<GObjectPtr<SecretService>> service = connectToService();
    if (!service)
        return service.error();
    return searchItems(service->get(), key);
}

SecretValue *newSecretValue(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    // The password is stored as its UTF-8 bytes with content type text/plain; firstPassword
    // decodes the same bytes as UTF-8.
    return secret_value_new(utf8.constData(), utf8.size(), "text/plain");
}

QString labelForKey(const KeychainItemKey &key)
{
    // For example, name "Bank", kind "web" and user "me" give the label "Bank (web) for me".
    return QStringLiteral("%1 (%2) for %3").arg(key.name, key.kind, key.user);
}

// Resolves the session bus the way GLib does, but without ever starting one:
// no address and no socket in the runtime folder means no session bus.
QString sessionBusAddress()
{
    // An address from the environment wins. Otherwise a runtime folder "/run/x" holding a "bus"
    // socket gives "unix:path=/run/x/bus".
    const QString fromEnvironment = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return QString();
}

// The probe runs on a private main context with a cancelling timer, so a bus
// that accepts the connection but never answers costs at most the timeout.
struct Probe {
    GMainContext *context = g_main_context_new();
    GCancellable *cancellable = g_cancellable_new();
    GDBusConnection *connection = nullptr;
    GVariant *reply = nullptr;
    bool done = false;

    // The connection is closed and released before the context is drained, so the callbacks and
    // sources that the closing queues can run before the context is released.
    ~Probe()
    {
        if (reply)
            g_variant_unref(reply);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_object_unref(cancellable);
        while (g_main_context_iteration(context, FALSE)) { }
        g_main_context_unref(context);
    }

    // Runs only the private context until a callback sets `done`, then resets it so that the
    // second step can wait again.
    void wait()
    {
        while (!done)
            g_main_context_iteration(context, TRUE);
        done = false;
    }

    static void connected(GObject *, GAsyncResult *result, gpointer data)
    {
        auto *probe = static_cast<Probe *>(data);
        // The error is discarded; a failed or cancelled connection leaves `connection` null, and
        // the probe then answers false.
        probe->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
        probe->done = true;
    }

    static void answered(GObject *source, GAsyncResult *result, gpointer data)
    {
        auto *probe = static_cast<Probe *>(data);
        probe->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        probe->done = true;
    }

    static gboolean timedOut(gpointer data)
    {
        // Cancelling the shared cancellable makes the pending connect or call finish as failed,
        // which ends the current wait. The source is removed after firing once.
        g_cancellable_cancel(static_cast<GCancellable *>(data));
        return G_SOURCE_REMOVE;
    }
};

} // namespace

bool SecretServiceKeychainStore::isOnSessionBus(int timeoutMs, const QString &busAddress)
{
    // An explicit address is used as given, with no existence check.
    const QString address = busAddress.isEmpty() ? sessionBusAddress() : busAddress;
    if (address.isEmpty())
        return false;

    Probe probe;
    // The context is pushed before the calls start, so their callbacks are dispatched on it and
    // probe.wait sees them.
    g_main_context_push_thread_default(probe.context);
    // A timeoutMs of 0 or less becomes 1 ms. This single timer covers both the connect step and
    // the call step, so the two share one budget.
    GSource *timer = g_timeout_source_new(guint(std::max(timeoutMs, 1)));
    g_source_set_callback(timer, &Probe::timedOut, probe.cancellable, nullptr);
    g_source_attach(timer, probe.context);

    // The client authenticates and performs the message-bus handshake, which is needed before the
    // bus daemon's own methods can be called.
    const auto flags = GDBusConnectionFlags(
        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(
        address.toUtf8().constData(), flags, nullptr, probe.cancellable, &Probe::connected, &probe);
    probe.wait();
    if (probe.connection) {
        // Asks the bus whether org.freedesktop.secrets has an owner. NO_AUTO_START keeps the bus
        // from activating the service just to answer.
        g_dbus_connection_call(probe.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, std::max(timeoutMs, 1), probe.cancellable,
            &Probe::answered, &probe);
        probe.wait();
    }
    // Stays false unless a typed (b) reply arrived.
    gboolean owned = FALSE;
    if (probe.reply)
        g_variant_get(probe.reply, "(b)", &owned);

    // The timer is destroyed before the context is popped, so it cannot fire after the probe has
    // answered.
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(probe.context);
    return owned;
}

QString SecretServiceKeychainStore::storeDescription() const
{
    return QStringLiteral("Secret Service");
}

// The search asks for locked items to be unlocked, so even a count may involve the service's
// unlock step.
Expected<int> SecretServiceKeychainStore::countItems(const KeychainItemKey &key)
{
    Expected<std::shared_ptr<Matches>> matches = connectAndSearch(key);
    if (!matches)
        return matches.error();
    return int(matches.value()->items.size());
}

Expected<std::optional<QString>> SecretServiceKeychainStore::firstPassword(const KeychainItemKey &key)
{
    Expected<std::shared_ptr<Matches>> matches = connectAndSearch(key);
    if (!matches)
        return matches.error();
    // No match is an empty optional rather than an error, which keeps "absent" apart from
    // "failed".
    if (matches.value()->items.empty())
        return std::optional<QString>();
    // Returns null when the secret was not loaded. A value it returns holds a reference that is
    // released below.
    SecretValue *value = secret_item_get_secret(matches.value()->items.front().get());
    if (!value)
        return makeError(
            QStringLiteral("Secret Service: the item's password cannot be read (still locked?)"));
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The explicit length is used because the secret bytes are read by length, not up to a
    // terminating zero.
    const QString password = QString::fromUtf8(bytes, qsizetype(length));
    secret_value_unref(value);
    return std::optional<QString>(password);
}

// SECRET_ITEM_CREATE_NONE does not replace an item that matches, so each call adds one more item
// under the key.
Expected<void> SecretServiceKeychainStore::addItem(const KeychainItemKey &key, const QString &password)
{
    Expected<GObjectPtr<SecretService>> service = connectToService();
    if (!service)
        return service.error();
    GError *error = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    // The collection can be missing without a GError, and takeError then reports "no answer".
    if (!collection)
        return takeError(error, QStringLiteral("no default collection"));

    const Attributes attributes(key);
    SecretValue *value = newSecretValue(password);
    GObjectPtr<SecretItem> item(
        secret_item_create_sync(collection.get(), &passwordSchema(), attributes.table(),
            labelForKey(key).toUtf8().constData(), value, SECRET_ITEM_CREATE_NONE, nullptr, &error));
    // The value is released whether or not the item was created.
    secret_value_unref(value);
    if (!item)
        return takeError(error, QStringLiteral("create item"));
    return {};
}

Expected<bool> SecretServiceKeychainStore::modifyFirstItem(
    const KeychainItemKey &key, const QString &password)
{
    // Only the oldest match changes; if there is no match, the answer is false rather than an
    // error.
    Expected<std::shared_ptr<Matches>> matches = connectAndSearch(key);
    if (!matches)
        return matches.error();
    if (matches.value()->items.empty())
        return false;
    GError *error = nullptr;
    SecretValue *value = newSecretValue(password);
    const bool changed
        = secret_item_set_secret_sync(matches.value()->items.front().get(), value, nullptr, &error);
    secret_value_unref(value);
    if (!changed)
        return takeError(error, QStringLiteral("change password"));
    return true;
}

// Each call removes only the newest match, so deleting several items takes several calls.
Expected<bool> SecretServiceKeychainStore::deleteLastItem(const KeychainItemKey &key)
{
    Expected<std::shared_ptr<Matches>> matches = connectAndSearch(key);
    if (!matches)
        return matches.error();
    if (matches.value()->items.empty())
        return false;
    GError *error = nullptr;
    if (!secret_item_delete_sync(matches.value()->items.back().get(), nullptr, &error))
        return takeError(error, QStringLiteral("delete item"));
    return true;
}

} // namespace tavrin
