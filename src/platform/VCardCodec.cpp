/*
 * Converts between one parsed vCard and an ABPerson, and writes a person back out as vCard 3.0
 * text. CardReader makes one pass over a card's properties and sends each one to a named field, a
 * multi-value entry, a custom property or the photo; any line it cannot absorb is kept as a raw
 * line so it can be written back unchanged. CardWriter writes the fields it knows, then replays
 * those kept lines, and it avoids reusing their groups and their FN or UID. An entry's label
 * travels either as TYPE values from a table both sides share, or as an X-ABLABEL line joined to
 * the entry by a group name.
 */
#include "platform/VCardCodec.h"

#include <QSet>
#include <QUuid>

namespace tavrin::vcard {
namespace {

// Ids derived from a foreign UID or a file name live in a namespace of their
// own, so the same UID always gives the same person id.
const QUuid &derivedIdNamespace()
{
    // The namespace is fixed, so a version 5 UUID built from it gives the same id on every run for
    // the same input.
    static const QUuid ns(QStringLiteral("6f3c1d2e-8a4b-4c5d-9e7f-0a1b2c3d4e5f"));
    return ns;
}

QString personIdFromUuid(const QUuid &uuid)
{
    // The writer's writeIds strips this 9-character ":ABPerson" suffix off again to form the UID
    // value.
    return uuid.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(":ABPerson");
}

struct LabelTypes {
    QString label;
    // labelFromTypes compares whole lists with ==, so these must be upper case and sorted, as
    // {"FAX","HOME"} already is.
    QStringList types; // upper case, sorted
};

// Labels that vCard can say with TYPE values; other labels go to X-ABLABEL.
const QList<LabelTypes> &labelTypes()
{
    // Each types list here is distinct, so a set of TYPE values maps to at most one label, and
    // each label to at most one types list.
    static const QList<LabelTypes> table {
        { kABWorkLabel, { QStringLiteral("WORK") } },
        { kABHomeLabel, { QStringLiteral("HOME") } },
        { kABOtherLabel, { QStringLiteral("OTHER") } },
        { kABPhoneMobileLabel, { QStringLiteral("CELL") } },
        { kABPhoneMainLabel, { QStringLiteral("MAIN") } },
        { kABPhoneHomeFAXLabel, { QStringLiteral("FAX"), QStringLiteral("HOME") } },
        { kABPhoneWorkFAXLabel, { QStringLiteral("FAX"), QStringLiteral("WORK") } },
        { kABPhonePagerLabel, { QStringLiteral("PAGER") } },
        { QStringLiteral("fax"), { QStringLiteral("FAX") } },
    };
    return table;
}

// TYPE values that say something about the entry other than its label.
bool isNeutralType(const QString &type)
{
    // These are dropped before matching, so "TYPE=WORK,VOICE,PREF" still maps to the work label.
    static const QSet<QString> neutral { QStringLiteral("PREF"), QStringLiteral("INTERNET"),
        QStringLiteral("VOICE"), QStringLiteral("X400"), QStringLiteral("MSG"), QStringLiteral("POSTAL"),
        QStringLiteral("PARCEL"), QStringLiteral("DOM"), QStringLiteral("INTL") };
    return neutral.contains(type);
}

QString plainLabel(QString label)
{
    // Some programs wrap their stock labels as "_$!<Name>!$_".
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        label = label.mid(4, label.size() - 8);
    return label;
}

QString labelFromTypes(const VCardProperty &property)
{
    // Builds the label from the TYPE values after trimming, upper-casing, dropping neutral types
    // and dropping duplicates. For example, "TYPE=home,fax,voice" becomes {"FAX","HOME"}, the home
    // fax label. An unlisted set such as "X-SCHOOL" comes back as "x-school", and no TYPE at all
    // gives an empty label.
    QStringList types;
    for (const QString &type : property.parameterValues(QStringLiteral("TYPE"))) {
        const QString upper = type.trimmed().toUpper();
        if (!upper.isEmpty() && !isNeutralType(upper) && !types.contains(upper))
            types.append(upper);
    }
    types.sort();
    for (const LabelTypes &entry : labelTypes()) {
        if (entry.types == types)
            return entry.label;
    }
    return types.join(QLatin1Char(' ')).toLower();
}

bool isPreferred(const VCardProperty &property)
{
    // PREF counts either as a TYPE value or as a PREF parameter of any value; bare 2.1 "TEL;PREF:"
    // reaches the TYPE check through parameterValues.
    return property.hasType(QStringLiteral("PREF"))
        || !property.parameterValues(QStringLiteral("PREF")).isEmpty();
}

QByteArray imageFromPhoto(const VCardProperty &property)
{
    // Two forms are accepted: an ENCODING of b or BASE64 with a base64 value, or a "data:" URI
    // holding ";base64,". Anything else returns empty, which takePhoto treats as not taken.
    const QStringList encodings = property.parameterValues(QStringLiteral("ENCODING"));
    const bool base64 = encodings.contains(QStringLiteral("b"), Qt::CaseInsensitive)
        || encodings.contains(QStringLiteral("BASE64"), Qt::CaseInsensitive);
    QString text = property.value;
    if (!base64) {
        const qsizetype marker = text.indexOf(QLatin1String(";base64,"), 0, Qt::CaseInsensitive);
        if (!text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || marker < 0)
            return {};
        // 8 is the length of ";base64,", so only the payload after the marker is decoded.
        text = text.mid(marker + 8);
    }
    // Spaces and tabs are removed before decoding, since folded base64 can carry them.
    text.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    return QByteArray::fromBase64(text.toLatin1());
}

QString imageType(const QByteArray &image)
{
    // Only the leading bytes are checked; an unknown format returns empty, and writePhoto then
    // leaves out TYPE.
    if (image.startsWith("\xFF\xD8"))
        return QStringLiteral("JPEG");
    if (image.startsWith("\x89PNG"))
        return QStringLiteral("PNG");
    if (image.startsWith("GIF8"))
        return QStringLiteral("GIF");
    return {};
}

QVariant addressFromValue(const QString &value)
{
    // ADR parts come in this order: PO box, extended address, street, city, state, ZIP, country.
    // Short values are padded to seven parts, so "a;b;c" reads without going out of range; parts
    // beyond seven are ignored.
    QStringList parts = splitStructured(value);
    while (parts.size() < 7)
        parts.append(QString());
    QVariantMap address {
        { kABAddressStreetKey, parts.at(2) },
        { kABAddressCityKey, parts.at(3) },
        { kABAddressStateKey, parts.at(4) },
        { kABAddressZIPKey, parts.at(5) },
        { kABAddressCountryKey, parts.at(6) },
    };
    // PO box and extended address are stored only when non-empty, while the other five keys are
    // always present, possibly empty.
    if (!parts.at(0).isEmpty())
        address.insert(kABAddressPOBoxKey, parts.at(0));
    if (!parts.at(1).isEmpty())
        address.insert(kABAddressExtendedKey, parts.at(1));
    return address;
}

QString valueFromAddress(const QVariantMap &address)
{
    // Missing keys read as empty strings, so this always yields seven parts joined by six
    // semicolons.
    return joinStructured({ address.value(kABAddressPOBoxKey).toString(),
        address.value(kABAddressExtendedKey).toString(), address.value(kABAddressStreetKey).toString(),
        address.value(kABAddressCityKey).toString(), address.value(kABAddressStateKey).toString(),
        address.value(kABAddressZIPKey).toString(), address.value(kABAddressCountryKey).toString() });
}

// The vCard property of each multi-valued person property.
struct MultiProperty {
    QString vCardName;
    QString property;
};

const QList<MultiProperty> &multiProperties()
{
    // The order of this table is the order in which writeMultiValues writes the properties.
    static const QList<MultiProperty> table {
        { QStringLiteral("ADR"), kABAddressProperty },
        { QStringLiteral("TEL"), kABPhoneProperty },
        { QStringLiteral("EMAIL"), kABEmailProperty },
        { QStringLiteral("X-ABRELATEDNAMES"), kABRelatedNamesProperty },
    };
    return table;
}

QString multiPropertyFor(const QString &vCardName)
{
    for (const MultiProperty &entry : multiProperties()) {
        // The comparison is exact and depends on the parser having upper-cased names; an empty
        // result means the property is not multi-valued.
        if (entry.vCardName == vCardName)
            return entry.property;
    }
    return {};
}

// Person properties the writer puts in vCard properties of their own; every
// other string property is a custom one.
const QSet<QString> &builtInPersonProperties()
{
    // The reader refuses a custom line whose key is one of these, so it cannot overwrite a
    // built-in field, and the writer skips them when writing custom properties. kABPersonFlags is
    // listed so the flags are never written as a custom property.
    static const QSet<QString> keys { kABFirstNameProperty, kABLastNameProperty, kABMiddleNameProperty,
        kABTitleProperty, kABSuffixProperty, kABOrganizationProperty, kABDepartmentProperty,
        kABJobTitleProperty, kABAddressProperty, kABPhoneProperty, kABEmailProperty, kABRelatedNamesProperty,
        kABNoteProperty, kABPersonFlags };
    return keys;
}

// Reads one card into a person, property by property.
class CardReader {
public:
    explicit CardReader(const VCardObject &card)
        : m_card(card)
    {
        // Labels are gathered before any entry is read, so an X-ABLABEL applies whether it comes
        // before or after its entry. Group keys are lower-cased, and a later label for the same
        // group replaces an earlier one.
        for (const VCardProperty &property : card.properties) {
            if (property.name == QLatin1String("X-ABLABEL") && !property.group.isEmpty())
                m_labels.insert(property.group.toLower(), plainLabel(unescapeText(property.value)));
        }
    }

    Expected<std::shared_ptr<ABPerson>> read(const QString &idSeed)
    {
        // Every property is taken first, then finish() adjusts the kept lines, and only then is
        // the person built, because the id depends on UID and X-ABUID wherever they appear.
        for (const VCardProperty &property : m_card.properties)
            take(property);
        finish();
        auto person = ABPerson::createWithUniqueId(uniqueId(idSeed));
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            person->setValueForProperty(it.value(), it.key());
        for (auto it = m_custom.cbegin(); it != m_custom.cend(); ++it) {
            // A custom value the person refuses falls back to its raw line, so it is still written
            // back.
            if (!person->setValueForProperty(it.value(), it.key()))
                m_unknown.append(m_customLines.value(it.key()));
        }
        person->setImageData(m_image);
        person->setUnknownVCardLines(m_unknown);
        return person;
    }

private:
    void take(const VCardProperty &property)
    {
        const QString &name = property.name;
        // The writer emits its own VERSION and PRODID, and REV is not carried over at all.
        if (name == QLatin1String("VERSION") || name == QLatin1String("PRODID")
            || name == QLatin1String("REV"))
            return;
        // This drops an X-ABLABEL line whose group has already labelled an entry. One that arrives
        // before its entry is kept for now and removed in finish().
        if (name == QLatin1String("X-ABLABEL") && m_usedGroups.contains(property.group.toLower()))
            return;
        if (!takeKnown(property))
            m_unknown.append(property.rawLine);
    }

    // Returns true when the property is fully absorbed; false sends its raw line to the unknown
    // list.
    bool takeKnown(const VCardProperty &property)
    {
        const QString &name = property.name;
        if (name == QLatin1String("N"))
            return takeOnce(name, [&] { takeName(property); });
        if (name == QLatin1String("FN"))
            return takeOnce(name, [&] { m_formattedNameLine = property.rawLine; });
        if (name == QLatin1String("ORG"))
            return takeOnce(name, [&] { takeOrganization(property); });
        if (name == QLatin1String("TITLE"))
            return takeOnce(name, [&] { setString(kABJobTitleProperty, unescapeText(property.value)); });
        if (name == QLatin1String("NOTE"))
            return takeOnce(name, [&] { setString(kABNoteProperty, unescapeText(property.value)); });
        if (name == QLatin1String("X-ABUID"))
            return takeOnce(name, [&] { m_abUid = unescapeText(property.value).trimmed(); });
        if (name == QLatin1String("UID")) {
            // Kept as read, so a foreign UID is written back unchanged.
            if (m_uid.isEmpty())
                m_uid = unescapeText(property.value).trimmed();
            // Returning false keeps the UID line. The writer then finds UID among the kept names
            // and does not write a second one.
            return false;
        }
        if (name == QLatin1String("X-ABSHOWAS")) {
            // Any X-ABSHOWAS line is absorbed; a value other than COMPANY simply sets no flag.
            if (property.value.trimmed().compare(QStringLiteral("COMPANY"), Qt::CaseInsensitive) == 0)
                m_values.insert(kABPersonFlags, kABShowAsCompany);
            return true;
        }
        if (name == QLatin1String("PHOTO"))
            return takePhoto(property);
        if (name == CustomPropertyName)
            return takeCustom(property);
        const QString multi = multiPropertyFor(name);
        // ADR, TEL, EMAIL and X-ABRELATEDNAMES may repeat, and each line adds one entry.
        if (!multi.isEmpty()) {
            takeMultiValue(multi, property);
            return true;
        }
        return false;
    }

    // The first of a single-valued property is read; a repeated one is kept as it stands.
    template <class F> bool takeOnce(const QString &name, F read)
    {
        // m_seen is keyed by property name, so a second N or ORG line returns false and is written
        // back as it stands.
        if (m_seen.contains(name))
            return false;
        m_seen.insert(name);
        read();
        return true;
    }

    void setString(const QString &property, const QString &value)
    {
        // Empty values are not stored, so an empty N part leaves that field unset rather than set
        // to "".
        if (!value.isEmpty())
            m_values.insert(property, value);
    }

    void takeName(const VCardProperty &property)
    {
        const QStringList parts = splitStructured(property.value);
        // N parts come in this order: family, given, additional, prefix, suffix. Extra parts are
        // ignored, and missing ones leave their fields unset.
        const QStringList keys { kABLastNameProperty, kABFirstNameProperty, kABMiddleNameProperty,
            kABTitleProperty, kABSuffixProperty };
        for (int i = 0; i < keys.size() && i < parts.size(); ++i)
            setString(keys.at(i), parts.at(i));
    }

    void takeOrganization(const VCardProperty &property)
    {
        const QStringList parts = splitStructured(property.value);
        setString(kABOrganizationProperty, parts.value(0));
        // "A;B;C" gives organization "A" and department "B; C". The writer escapes that ";", so
        // the department reads back later as one part.
        setString(kABDepartmentProperty, parts.mid(1).join(QStringLiteral("; ")));
    }

    bool takePhoto(const VCardProperty &property)
    {
        // Only the first photo that decodes is taken; later or undecodable PHOTO lines stay raw.
        if (!m_image.isEmpty())
            return false;
        m_image = imageFromPhoto(property);
        return !m_image.isEmpty();
    }

    bool takeCustom(const VCardProperty &property)
    {
        // The key is the first value of the key parameter. A line with an empty, built-in or
        // already used key is refused.
        const QString key = property.parameterValues(CustomPropertyKeyParameter).value(0);
        if (key.isEmpty() || builtInPersonProperties().contains(key) || m_custom.contains(key))
            return false;
        // An unregistered property is kept as its line (see read()).
        m_custom.insert(key, unescapeText(property.value));
        m_customLines.insert(key, property.rawLine);
        return true;
    }

    void takeMultiValue(const QString &key, const VCardProperty &property)
    {
        const QString group = property.group.toLower();
        QString label = labelFromTypes(property);
        // An X-ABLABEL for the entry's group overrides the TYPE-derived label. The group is marked
        // used so its label line is dropped.
        if (!group.isEmpty() && m_labels.contains(group)) {
            label = m_labels.value(group);
            m_usedGroups.insert(group);
        }
        const QVariant value = key == kABAddressProperty ? addressFromValue(property.value)
                                                         : QVariant(unescapeText(property.value));
        // For the first entry the hash has no value, so value<ABMultiValue>() yields an empty one.
        // The copy is changed and then stored back.
        ABMultiValue multi = m_values.value(key).value<ABMultiValue>();
        const QString identifier = multi.addValue(value, label);
        // Only the first preferred entry of each property becomes primary.
        if (isPreferred(property) && !m_preferred.contains(key)) {
            multi.setPrimaryIdentifier(identifier);
            m_preferred.insert(key);
        }
        m_values.insert(key, QVariant::fromValue(multi));
    }

    // A card with an FN but nothing else to name the person keeps its FN.
    void finish()
    {
        const bool named = m_values.contains(kABFirstNameProperty) || m_values.contains(kABLastNameProperty)
            || m_values.contains(kABOrganizationProperty);
        // The FN line is put at the front of the kept lines. Because it is replayed, the writer
        // skips generating an FN of its own.
        if (!named && !m_formattedNameLine.isEmpty())
            m_unknown.prepend(m_formattedNameLine);
        // X-ABLABEL lines seen before the entry they label were kept as unknown.
        m_unknown.erase(std::remove_if(m_unknown.begin(), m_unknown.end(),
                            [this](const QString &line) { return isUsedLabelLine(line); }),
            m_unknown.end());
    }

    bool isUsedLabelLine(const QString &line) const
    {
        // Example: "item1.X-ABLABEL:Work" has its dot at 5, and rest.at(9) is ':'. The line
        // matches if item1 is used, while "X-ABLABELS" would not match. A line without a group
        // (dot <= 0) never matches.
        const qsizetype dot = line.indexOf(QLatin1Char('.'));
        if (dot <= 0)
            return false;
        const QString rest = line.mid(dot + 1);
        return rest.startsWith(QLatin1String("X-ABLABEL"), Qt::CaseInsensitive)
            && (rest.size() == 9 || rest.at(9) == QLatin1Char(':') || rest.at(9) == QLatin1Char(';'))
            && m_usedGroups.contains(line.left(dot).toLower());
    }

    QString uniqueId(const QString &idSeed) const
    {
        // Priority order: X-ABUID as read, then UID, then a UUID derived from "file:" plus the
        // seed, then a fresh id.
        if (!m_abUid.isEmpty())
            return m_abUid;
        if (!m_uid.isEmpty()) {
            QString uid = m_uid;
            if (uid.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive))
                uid = uid.mid(9);
            const QUuid uuid(uid);
            // After removing the 9-character "urn:uuid:" prefix, a UID that parses as a UUID is
            // used directly. Otherwise a version 5 UUID is derived from the whole UID as read.
            return personIdFromUuid(uuid.isNull() ? QUuid::createUuidV5(derivedIdNamespace(), m_uid) : uuid);
        }
        if (!idSeed.isEmpty())
            return personIdFromUuid(
                QUuid::createUuidV5(derivedIdNamespace(), QStringLiteral("file:") + idSeed));
        return newPersonUniqueId();
    }

    const VCardObject &m_card;
    QHash<QString, QString> m_labels; // group (lower case) -> label
    QSet<QString> m_usedGroups;
    QSet<QString> m_seen;
    QSet<QString> m_preferred;
    QHash<QString, QVariant> m_values;
    QHash<QString, QString> m_custom;
    QHash<QString, QString> m_customLines;
    QByteArray m_image;
    QStringList m_unknown;
    QString m_formattedNameLine;
    QString m_abUid;
    QString m_uid;
};

// Writes one person as a card, line by line.
class CardWriter {
public:
    explicit CardWriter(const ABPerson &person)
        : m_person(person)
    {
        // Kept lines reserve their group names and record their property names. A dot counts as a
        // group only if it comes before any ';'. For example, "item2.X-ABLABEL:Foo" reserves
        // "item2".
        for (const QString &line : person.unknownVCardLines()) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            const QString head = line.left(colon);
            const qsizetype dot = head.indexOf(QLatin1Char('.'));
            const qsizetype semicolon = head.indexOf(QLatin1Char(';'));
            if (dot > 0 && (semicolon < 0 || dot < semicolon))
                m_takenGroups.insert(head.left(dot).toLower());
            const QString name = head.mid(dot + 1).section(QLatin1Char(';'), 0, 0).toUpper();
            m_keptNames.insert(name);
        }
    }

    QByteArray write()
    {
        // Generated lines come first, then the kept lines verbatim, then the ids, then END.
        add(QStringLiteral("BEGIN:VCARD"));
        add(QStringLiteral("VERSION:3.0"));
        add(QStringLiteral("PRODID:-//QRN Software//Tavrin Address Book//EN"));
        writeNames();
        writeMultiValues();
        if (!string(kABNoteProperty).isEmpty())
            add(formatLine({}, QStringLiteral("NOTE"), {}, escapeText(string(kABNoteProperty))));
        writePhoto();
        if (isCompany())
            add(QStringLiteral("X-ABSHOWAS:COMPANY"));
        writeCustomProperties();
        for (const QString &line : m_person.unknownVCardLines())
            add(line);
        writeIds();
        add(QStringLiteral("END:VCARD"));
        return m_out;
    }

private:
    QString string(const QString &property) const { return m_person.stringForProperty(property); }
    bool isCompany() const
    {
        // The flags are masked first, so other flag bits do not hide the company setting.
        return (m_person.valueForProperty(kABPersonFlags).toLongLong() & kABShowAsMask) == kABShowAsCompany;
    }
    // foldLine folds each line and ends it with CRLF.
    void add(const QString &line) { m_out += foldLine(line); }

    void writeNames()
    {
        // N is written even when every part is empty, as four semicolons.
        add(formatLine({}, QStringLiteral("N"), {},
            joinStructured({ string(kABLastNameProperty), string(kABFirstNameProperty),
                string(kABMiddleNameProperty), string(kABTitleProperty), string(kABSuffixProperty) })));
        // This avoids two FN lines when a kept FN line will be replayed.
        if (!m_keptNames.contains(QStringLiteral("FN")))
            add(formatLine({}, QStringLiteral("FN"), {}, escapeText(formattedName())));
        const QString organization = string(kABOrganizationProperty);
        const QString department = string(kABDepartmentProperty);
        // A department without an organization is written as ";Dept", with an empty first part.
        if (!organization.isEmpty() || !department.isEmpty()) {
            QStringList parts { organization };
            if (!department.isEmpty())
                parts.append(department);
            add(formatLine({}, QStringLiteral("ORG"), {}, joinStructured(parts)));
        }
        if (!string(kABJobTitleProperty).isEmpty())
            add(formatLine({}, QStringLiteral("TITLE"), {}, escapeText(string(kABJobTitleProperty))));
    }

    QString formattedName() const
    {
        const QString organization = string(kABOrganizationProperty);
        // Without the company flag the parts go prefix first; title "Dr", first "Ann" and last
        // "Lee" give "Dr Ann Lee". With no name parts at all, this falls back to the organization,
        // which may be empty.
        if (isCompany() && !organization.isEmpty())
            return organization;
        QStringList parts;
        for (const QString &key : { kABTitleProperty, kABFirstNameProperty, kABMiddleNameProperty,
                 kABLastNameProperty, kABSuffixProperty }) {
            if (!string(key).isEmpty())
                parts.append(string(key));
        }
        return parts.isEmpty() ? organization : parts.join(QLatin1Char(' '));
    }

    void writeMultiValues()
    {
        for (const MultiProperty &entry : multiProperties()) {
            const ABMultiValue multi = m_person.multiValueForProperty(entry.property);
            // An entry is marked primary by comparing its identifier with the multi-value's
            // primary identifier.
            const QString primary = multi.primaryIdentifier();
            for (const ABMultiValue::Entry &value : multi.entries())
                writeEntry(entry, value, value.identifier == primary);
        }
    }

    void writeEntry(const MultiProperty &property, const ABMultiValue::Entry &entry, bool primary)
    {
        QStringList types;
        if (property.vCardName == QLatin1String("EMAIL"))
            types.append(QStringLiteral("INTERNET"));
        QString group;
        // A label in the table becomes TYPE values; any other non-empty label gets a fresh group
        // and a following X-ABLABEL line. The reader undoes both, because INTERNET and PREF are
        // neutral types. For example, "school" on TEL gives "item1.TEL" followed by
        // "item1.X-ABLABEL:school".
        const QStringList labelTypes = typesForLabel(entry.label);
        if (!labelTypes.isEmpty())
            types += labelTypes;
        else if (!entry.label.isEmpty())
            group = nextGroup();
        if (primary)
            types.append(QStringLiteral("PREF"));
        QList<QPair<QString, QStringList>> parameters;
        if (!types.isEmpty())
            parameters.append({ QStringLiteral("TYPE"), types });
        // A map value is an address and is written as its seven structured parts.
        const QString value = entry.value.typeId() == QMetaType::QVariantMap
            ? valueFromAddress(entry.value.toMap())
            : escapeText(entry.value.toString());
        add(formatLine(group, property.vCardName, parameters, value));
        if (!group.isEmpty())
            add(formatLine(group, QStringLiteral("X-ABLABEL"), {}, escapeText(entry.label)));
    }

    static QStringList typesForLabel(const QString &label)
    {
        for (const LabelTypes &entry : labelTypes()) {
            if (entry.label == label)
                return entry.types;
        }
        return {};
    }

    // Groups that kept lines use are left to them, so labels never mix.
    QString nextGroup()
    {
        // Example: if kept lines use item1, the first new group is item2. The counter keeps rising
        // across all entries of the card.
        QString group;
        do
            group = QStringLiteral("item%1").arg(++m_groupNumber);
        while (m_takenGroups.contains(group));
        return group;
    }

    void writePhoto()
    {
        const QByteArray &image = m_person.imageData();
        if (image.isEmpty())
            return;
        // This uses ENCODING=b, which matches the first form imageFromPhoto reads.
        QList<QPair<QString, QStringList>> parameters { { QStringLiteral("ENCODING"),
            { QStringLiteral("b") } } };
        const QString type = imageType(image);
        if (!type.isEmpty())
            parameters.append({ QStringLiteral("TYPE"), { type } });
        add(formatLine({}, QStringLiteral("PHOTO"), parameters, QString::fromLatin1(image.toBase64())));
    }

    void writeCustomProperties()
    {
        QStringList keys;
        for (auto it = m_person.propertyValues().cbegin(); it != m_person.propertyValues().cend(); ++it) {
            // Only string-valued properties that are not built-in are written, sorted by key, one
            // line each with the key as a parameter.
            if (!builtInPersonProperties().contains(it.key()) && it.value().typeId() == QMetaType::QString)
                keys.append(it.key());
        }
        keys.sort();
        for (const QString &key : keys)
            add(formatLine({}, CustomPropertyName, { { CustomPropertyKeyParameter, { key } } },
                escapeText(string(key))));
    }

    void writeIds()
    {
        const QString &id = m_person.uniqueId();
        // The UID is the id with ":ABPerson" removed, unless a kept UID line is replayed. X-ABUID
        // always carries the full id, and the reader prefers it, so the id survives a round trip.
        if (!m_keptNames.contains(QStringLiteral("UID"))) {
            const QString suffix = QStringLiteral(":ABPerson");
            add(formatLine(
                {}, QStringLiteral("UID"), {}, escapeText(id.endsWith(suffix) ? id.chopped(9) : id)));
        }
        add(formatLine({}, QStringLiteral("X-ABUID"), {}, escapeText(id)));
    }

    const ABPerson &m_person;
    QSet<QString> m_takenGroups;
    QSet<QString> m_keptNames;
    int m_groupNumber = 0;
    QByteArray m_out;
};

} // namespace

QByteArray encodePerson(const ABPerson &person)
{
    return CardWriter(person).write();
}

Expected<std::shared_ptr<ABPerson>> personFromCard(const VCardObject &card, const QString &idSeed)
{
    return CardReader(card).read(idSeed);
}

Expected<std::shared_ptr<ABPerson>> decodePerson(
    const QByteArray &data, const QString &sourceName, const QString &idSeed)
{
    Expected<QList<VCardObject>> cards = parse(data, sourceName);
    if (!cards)
        return cards.error();
    // Zero cards or several cards are both an error, and the message gives the count.
    if (cards->size() != 1)
        return makeError(
            QStringLiteral("%1: holds %2 vCards, one was expected").arg(sourceName).arg(cards->size()));
    return personFromCard(cards->first(), idSeed);
}

} // namespace tavrin::vcard
