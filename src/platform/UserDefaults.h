#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace tavrin {

// The user defaults of one edition domain ("com.qrnsoftware.Tavrin",
// "com.qrnsoftware.TavrinClient", "com.qrnsoftware.TavrinServer"), kept as an
// XML property list "<domain>.plist" in the XDG config folder + "QRN Software".
// Values keep their types, and an absent key is told from one set to 0.
// Every change posts "NSUserDefaultsDidChangeNotification" (sender: this object,
// user info {"key": key}). Setting a value equal to the stored one (same type,
// same value) is no change. Used from the thread that created it.
//
// A file that cannot be parsed at load is reported on the console and kept:
// it is moved aside to "<domain>.plist.corrupt-<UTC time>" before the first
// write. A file that cannot be read at all is never written over.
class UserDefaults {
public:
    static constexpr const char *StandaloneDomain = "com.qrnsoftware.Tavrin";
    static constexpr const char *ClientDomain = "com.qrnsoftware.TavrinClient";
    static constexpr const char *ServerDomain = "com.qrnsoftware.TavrinServer";
    static constexpr const char *DidChangeNotification = "NSUserDefaultsDidChangeNotification";

    // The process-wide defaults (the domain set by setStandardDomain, the
    // standalone domain by default). Loaded from disk on first use.
    static UserDefaults &standard();
    static void setStandardDomain(const QString &domain); // also drops the loaded instance
    static void resetStandard();                          // tests: forget the loaded instance

    explicit UserDefaults(const QString &domain);
    ~UserDefaults();

    QString domain() const;
    QString filePath() const;

    // Registered defaults answer when the key is not set; they are never written.
    void registerDefaults(const QVariantMap &defaults);

    bool contains(const QString &key) const;          // set or registered
    bool containsSetValue(const QString &key) const;  // set by the user (not only registered)
    QVariant objectForKey(const QString &key) const;  // invalid QVariant when absent
    QString stringForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    void setObject(const QVariant &value, const QString &key); // an invalid QVariant removes
    void setBool(bool value, const QString &key) { setObject(value, key); }
    void setInteger(qint64 value, const QString &key) { setObject(value, key); }
    void setDouble(double value, const QString &key) { setObject(value, key); }
    void removeObjectForKey(const QString &key);

    // Writes the set values now (changes are also written shortly after they
    // happen, and at destruction). A failure is reported on the console.
    bool synchronize();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrin
