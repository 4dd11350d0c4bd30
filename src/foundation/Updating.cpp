/*
 * Merges a property-list dictionary that sits beside the user-defaults file into those defaults,
 * key by key.
 */
#include "foundation/Updating.h"

#include "platform/Console.h"
#include "platform/PropertyList.h"

#include <QFileInfo>

namespace tavrin::Updating {

bool updateStandardDefaultsWithBundleIdentifier(UserDefaults &defaults, const QString &fileName)
{
    const QString folder = QFileInfo(defaults.filePath()).absolutePath();
    const Expected<QVariant> read = plist::readFile(folder + QLatin1Char('/') + fileName);
    // A readable file whose root is not a dictionary fails like an unreadable one, and the
    // defaults stay untouched.
    if (!read || read->typeId() != QMetaType::QVariantMap) {
        consoleLine(QStringLiteral("Couldn't update preferences with %1 bundle").arg(fileName));
        return false;
    }
    const QVariantMap values = read->toMap();
    // Keys from the file overwrite same-named defaults; keys not in the file keep their values.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        defaults.setObject(it.value(), it.key());
    return true;
}

} // namespace tavrin::Updating
