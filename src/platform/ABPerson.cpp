/*
 * Implements the person record. A fixed table holds the built-in property types, and a
 * process-wide registry guarded by a mutex holds the custom ones. Cards are converted to and from
 * vCard through the vcard codec, and each person stores its image data and any unknown vCard
 * lines. Type lookups check the built-in table first, then the registry. Group membership is not
 * stored on the person; parentGroups scans the book's groups for the person's id. The image and
 * unknown-line setters call noteChanged only when the value actually differs.
 */
#include "platform/ABPerson.h"

#include "platform/ABGroup.h"
#include "platform/AddressBook.h"
#include "platform/VCardCodec.h"

#include <QMutex>
#include <QUuid>

namespace tavrin {
namespace {

// This local static is built once on first use, and C++ makes that initialisation thread-safe;
// after that it is only read.
const QHash<QString, ABPropertyType> &builtInProperties()
{
    static const QHash<QString, ABPropertyType> properties {
        { kABFirstNameProperty, ABPropertyType::String },
        { kABLastNameProperty, ABPropertyType::String },
        { kABMiddleNameProperty, ABPropertyType::String },
        { kABTitleProperty, ABPropertyType::String },
        { kABSuffixProperty, ABPropertyType::String },
        { kABOrganizationProperty, ABPropertyType::String },
        { kABDepartmentProperty, ABPropertyType::String },
        { kABJobTitleProperty, ABPropertyType::String },
        { kABAddressProperty, ABPropertyType::MultiDictionary },
        { kABPhoneProperty, ABPropertyType::MultiString },
        { kABEmailProperty, ABPropertyType::MultiString },
        { kABRelatedNamesProperty, ABPropertyType::MultiString },
        { kABNoteProperty, ABPropertyType::String },
        { kABPersonFlags, ABPropertyType::Integer },
    };
    return properties;
}

// Custom properties are registered once for every person of the process,
// possibly before the event loop runs on another thread, hence the lock.
struct CustomProperties {
    QMutex mutex;
    QHash<QString, ABPropertyType> types;
};

CustomProperties &customProperties()
{
    // The registry lives for the whole process and is shared by every person.
    static CustomProperties registry;
    return registry;
}

} // namespace

QString newPersonUniqueId()
{
    // The id has the same shape as a group's, but ends in ":ABPerson".
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(":ABPerson");
}

ABPerson::ABPerson(QString uniqueId)
    : ABRecord(std::move(uniqueId))
{ }

std::shared_ptr<ABPerson> ABPerson::create()
{
    return createWithUniqueId(newPersonUniqueId());
}

std::shared_ptr<ABPerson> ABPerson::createWithUniqueId(const QString &uniqueId)
{
    return std::shared_ptr<ABPerson>(new ABPerson(uniqueId));
}

std::shared_ptr<ABPerson> ABPerson::initWithVCardRepresentation(const QByteArray &vCard)
{
    // Any decode error is dropped and becomes null; fromVCard keeps the error for callers that
    // need it.
    Expected<std::shared_ptr<ABPerson>> person = fromVCard(vCard, QStringLiteral("vCard data"));
    return person ? *person : nullptr;
}

Expected<std::shared_ptr<ABPerson>> ABPerson::fromVCard(const QByteArray &vCard, const QString &sourceName)
{
    return vcard::decodePerson(vCard, sourceName, QString());
}

QByteArray ABPerson::vCardRepresentation() const
{
    return vcard::encodePerson(*this);
}

int ABPerson::addPropertiesAndTypes(const QHash<QString, ABPropertyType> &properties)
{
    CustomProperties &registry = customProperties();
    QMutexLocker lock(&registry.mutex);
    int added = 0;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // Only String properties with a non-empty, unused name are taken. For example, {"Badge":
        // String, "First": String, "Level": Integer} adds only "Badge", so the call answers 1.
        if (it.value() != ABPropertyType::String || it.key().isEmpty()
            || builtInProperties().contains(it.key()) || registry.types.contains(it.key()))
            continue;
        registry.types.insert(it.key(), it.value());
        ++added;
    }
    return added;
}

int ABPerson::removeProperties(const QStringList &properties)
{
    CustomProperties &registry = customProperties();
    QMutexLocker lock(&registry.mutex);
    int removed = 0;
    // QHash::remove answers 0 or 1 here. Built-in names are never in the registry, so they cannot
    // be removed.
    for (const QString &property : properties)
        removed += int(registry.types.remove(property));
    return removed;
}

QStringList ABPerson::properties()
{
    // The two sets never overlap, because addPropertiesAndTypes refuses built-in names, so the
    // merged list has no duplicates.
    QStringList names = builtInProperties().keys();
    CustomProperties &registry = customProperties();
    QMutexLocker lock(&registry.mutex);
    names += registry.types.keys();
    names.sort();
    return names;
}

std::optional<ABPropertyType> ABPerson::typeOfPersonProperty(const QString &property)
{
    // The built-in table is immutable once built, so it is read without taking the lock.
    const auto builtIn = builtInProperties().constFind(property);
    if (builtIn != builtInProperties().cend())
        return *builtIn;
    CustomProperties &registry = customProperties();
    QMutexLocker lock(&registry.mutex);
    const auto custom = registry.types.constFind(property);
    if (custom != registry.types.cend())
        return *custom;
    return std::nullopt;
}

std::optional<ABPropertyType> ABPerson::typeOfProperty(const QString &property) const
{
    return typeOfPersonProperty(property);
}

QString ABPerson::className() const
{
    return QStringLiteral("ABPerson");
}

void ABPerson::setImageData(const QByteArray &data)
{
    // Equal data returns early, so nothing is marked changed.
    if (data == m_imageData)
        return;
    m_imageData = data;
    noteChanged();
}

QList<std::shared_ptr<ABGroup>> ABPerson::parentGroups() const
{
    QList<std::shared_ptr<ABGroup>> parents;
    if (!addressBook())
        return parents;
    // The cost grows with the number of groups in the book, since every group's id list is
    // searched.
    for (const ABGroupPtr &group : addressBook()->groups()) {
        if (group->hasMember(uniqueId()))
            parents.append(group);
    }
    return parents;
}

void ABPerson::setUnknownVCardLines(const QStringList &lines)
{
    // Unchanged lines return early, so nothing is marked changed.
    if (lines == m_unknownVCardLines)
        return;
    m_unknownVCardLines = lines;
    noteChanged();
}

} // namespace tavrin
