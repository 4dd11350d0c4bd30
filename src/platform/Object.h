#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

namespace tavrin {

class KeyedArchiver;
class KeyedUnarchiver;
class KeyTable;

// Base of every model, mirror and record object that is read or written by key
// or archived. Objects are owned through std::shared_ptr; back links are plain
// (non-owning) pointers or weak_ptrs.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();

    // The class name as it is spelled on the wire and in archives ("$class").
    virtual QString className() const = 0;

    // Key-value coding. The defaults dispatch through keyTable(); an unknown
    // key is logged and answers an invalid QVariant / false, never a crash.
    virtual const KeyTable *keyTable() const { return nullptr; }
    virtual QVariant valueForKey(const QString &key) const;
    virtual bool setValueForKey(const QVariant &value, const QString &key);
    // "a.b", "@count", "@sum.x" ... (see KeyValueCoding.h)
    QVariant valueForKeyPath(const QString &keyPath) const;

    // Where a key that the table does not know ends up. The defaults log the
    // key with the class name and refuse it; a class that must swallow foreign
    // keys quietly or in its own words overrides these.
    virtual QVariant valueForUndefinedKey(const QString &key) const;
    virtual bool setValueForUndefinedKey(const QVariant &value, const QString &key);

    // Keyed coding. A class that is archived overrides both; the defaults
    // encode nothing and accept anything.
    virtual void encodeWithCoder(KeyedArchiver &coder) const;
    virtual bool initWithCoder(KeyedUnarchiver &coder);
};

using ObjectPtr = std::shared_ptr<Object>;

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::ObjectPtr)
