/*
 * Builds clients from address book persons, and creates new persons from a dictionary of strings.
 * createPerson fills in the name, company and one work address, and adds a work email and phone
 * only when they are given. It then adds the person to the shared book and, when one exists, to
 * the clients group. setAddressBookPropertiesFromRecord copies the person's fields into the client
 * and writes the client id back into the person. clientWithNewPerson then saves the book once.
 * backupInfo pairs the client id with the person's vCard when the book can still find that person.
 */
#include "model/Client.h"
#include "model/ClientList.h"
#include "platform/ABGroup.h"
#include "platform/ABPerson.h"
#include "platform/AddressBook.h"

#include <QCoreApplication>

namespace tavrin {

namespace {

// Uses the "Client" translation context, so the untranslated source text is returned when no
// translation is loaded.
QString localized(const char *text)
{
    return QCoreApplication::translate("Client", text);
}

// Only the primary entry of the multi-value is read; any other entries are ignored.
QString primaryString(const ABPerson &person, const QString &property)
{
    return person.multiValueForProperty(property).primaryValue().toString();
}

// Returns the value of the first related name labelled "VAT" or "VAT #", and an empty string when
// no entry has either label.
QString vatNumberOf(const ABPerson &person)
{
    const ABMultiValue related = person.multiValueForProperty(kABRelatedNamesProperty);
    for (const ABMultiValue::Entry &entry : related.entries()) {
        if (entry.label == QLatin1String("VAT") || entry.label == QLatin1String("VAT #"))
            return entry.value.toString();
    }
    return {};
}

// A new person from an information dictionary, added to the book and to its
// clients group.
ABPersonPtr createPerson(const QVariantMap &info)
{
    // The client-id property is registered both here and in setAddressBookPropertiesFromRecord, so
    // it exists whichever of the two runs first.
    ClientList::registerClientIdProperty();
    ABPersonPtr person = ABPerson::create();
    // A key missing from info gives an invalid QVariant, which turns into an empty string.
    const auto text = [&info](const char *key) { return info.value(QLatin1String(key)).toString(); };
    person->setValueForProperty(text("firstName"), kABFirstNameProperty);
    person->setValueForProperty(text("lastName"), kABLastNameProperty);
    person->setValueForProperty(text("company"), kABOrganizationProperty);

    // The address is always stored, even when every part is empty. With the default info from
    // initAndCreateAddressBookPerson, it holds five empty strings under the work label.
    ABMultiValue addresses;
    addresses.addValue(
        QVariantMap {
            { kABAddressStreetKey, text("address") },
            { kABAddressCityKey, text("city") },
            { kABAddressStateKey, text("state") },
            { kABAddressZIPKey, text("zip") },
            { kABAddressCountryKey, text("country") },
        },
        kABWorkLabel);
    person->setValueForProperty(QVariant::fromValue(addresses), kABAddressProperty);
    // Email and phone are only set when non-empty, so no empty multi-value is written for them.
    if (!text("email").isEmpty()) {
        ABMultiValue emails;
        emails.addValue(text("email"), kABWorkLabel);
        person->setValueForProperty(QVariant::fromValue(emails), kABEmailProperty);
    }
    if (!text("phone").isEmpty()) {
        ABMultiValue phones;
        phones.addValue(text("phone"), kABWorkLabel);
        person->setValueForProperty(QVariant::fromValue(phones), kABPhoneProperty);
    }

    AddressBook *book = AddressBook::sharedAddressBook();
    book->addRecord(person);
    // Without a clients group the person is still in the book, but belongs to no group.
    if (ABGroupPtr group = ClientList::sharedInstance().addressBookClientsGroup())
        group->addMember(person);
    return person;
}

ClientPtr clientWithNewPerson(const QVariantMap &info)
{
    // createPerson does not save, so both the new record and the client id written below reach
    // storage through the single save that follows.
    const ABPersonPtr person = createPerson(info);
    ClientPtr client = Client::create();
    client->setAddressBookPropertiesFromRecord(*person);
    // One save after the client id is written into the person, so the link
    // is stored with the person.
    (void)AddressBook::sharedAddressBook()->save();
    return client;
}

} // namespace

// The const_cast is needed because setAddressBookPropertiesFromRecord writes the client id into
// the person. That change is not saved here.
ClientPtr Client::initWithAddressBookRecord(const ABPerson &person)
{
    ClientPtr client = create();
    client->setAddressBookPropertiesFromRecord(const_cast<ABPerson &>(person));
    return client;
}

ClientPtr Client::initAndCreateAddressBookPersonWithInfo(const QVariantMap &info)
{
    return clientWithNewPerson(info);
}

// Placeholder names are translated, and every address part is left empty.
ClientPtr Client::initAndCreateAddressBookPerson()
{
    return clientWithNewPerson({
        { QStringLiteral("firstName"), localized("Tavrin") },
        { QStringLiteral("lastName"), localized("Customer") },
        { QStringLiteral("company"), localized("A Company") },
        { QStringLiteral("address"), QStringLiteral("") },
        { QStringLiteral("city"), QStringLiteral("") },
        { QStringLiteral("state"), QStringLiteral("") },
        { QStringLiteral("zip"), QStringLiteral("") },
        { QStringLiteral("country"), QStringLiteral("") },
    });
}

void Client::setAddressBookPropertiesFromRecord(ABPerson &person)
{
    // The client's identifier is the person's unique id. The same value is written back into the
    // person at the end of this method.
    setUniqueIdentifier(person.uniqueId());
    setLastName(person.stringForProperty(kABLastNameProperty));
    setFirstName(person.stringForProperty(kABFirstNameProperty));
    _clientCompany = person.stringForProperty(kABOrganizationProperty);

    const QVariantMap address = person.multiValueForProperty(kABAddressProperty).primaryValue().toMap();
    // formattedAddress is only called for a non-empty map. A person without an address gets an
    // empty full address, and each address part becomes an empty string.
    _addressFull = address.isEmpty() ? QString() : AddressBook::formattedAddress(address);
    _street = address.value(kABAddressStreetKey).toString();
    _city = address.value(kABAddressCityKey).toString();
    _state = address.value(kABAddressStateKey).toString();
    _country = address.value(kABAddressCountryKey).toString();
    _zipCode = address.value(kABAddressZIPKey).toString();
    _phone = primaryString(person, kABPhoneProperty);
    _email = primaryString(person, kABEmailProperty);
    _VATNumber = vatNumberOf(person);
    // A person without an image leaves any image the client already has unchanged.
    if (!person.imageData().isEmpty())
        _image = person.imageData();

    ClientList::registerClientIdProperty();
    person.setValueForProperty(_uniqueIdentifier, ClientList::clientIdPropertyName());
}

QVariantMap Client::backupInfo() const
{
    // When the book no longer finds the person, the backup holds only the identifier.
    QVariantMap info { { QStringLiteral("uniqueIdentifier"), _uniqueIdentifier } };
    if (const ABPersonPtr person = AddressBook::sharedAddressBook()->personForUniqueId(_uniqueIdentifier))
        info.insert(QStringLiteral("vCardRepresentation"), person->vCardRepresentation());
    return info;
}

} // namespace tavrin
