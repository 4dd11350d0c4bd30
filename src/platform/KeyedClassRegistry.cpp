#include "platform/Console.h"
#include "platform/KeyedArchiver.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace tavrin {

namespace {

struct Registry {
    std::shared_mutex lock;
    QHash<QString, KeyedClassRegistry::Factory> factories;
};

// Built on first use, because registrars in other files run during static
// initialisation in an order nobody controls.
Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void KeyedClassRegistry::registerClass(const QString &className, Factory factory)
{
    bool replaced = false;
    {
        Registry &r = registry();
        std::unique_lock guard(r.lock);
        replaced = r.factories.contains(className);
        r.factories.insert(className, std::move(factory));
    }
    // Two classes under one archived name would silently make the wrong
    // objects; say so where it happens.
    if (replaced)
        consoleLine(
            QStringLiteral("keyed archive: class \"%1\" registered twice; the later registration wins")
                .arg(className));
}

ObjectPtr KeyedClassRegistry::make(const QString &className)
{
    Factory factory;
    {
        // The factory runs unlocked: a constructor may register classes itself.
        Registry &r = registry();
        std::shared_lock guard(r.lock);
        factory = r.factories.value(className);
    }
    return factory ? factory() : nullptr;
}

bool KeyedClassRegistry::isRegistered(const QString &className)
{
    Registry &r = registry();
    std::shared_lock guard(r.lock);
    return r.factories.contains(className);
}

} // namespace tavrin
