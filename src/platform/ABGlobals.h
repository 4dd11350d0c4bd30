#pragma once

#include <QString>

namespace tavrin {

// Names shared by the address book's records, its files and its observers.
// Property keys are the strings that valueForProperty() takes; they are also
// what an archived or logged property is called, so they never change.

// What a property holds. Multi-valued properties hold an ABMultiValue whose
// values are strings (MultiString) or dictionaries keyed by the kABAddress*Key
// names (MultiDictionary).
enum class ABPropertyType {
    String,
    Integer,
    Data,
    MultiString,
    MultiDictionary,
};

// Person properties (each maps to a vCard 3.0 property, see VCardCodec.h).
inline const QString kABFirstNameProperty = QStringLiteral("First"); // N, given name
inline const QString kABLastNameProperty = QStringLiteral("Last"); // N, family name
inline const QString kABMiddleNameProperty = QStringLiteral("Middle"); // N, additional names
inline const QString kABTitleProperty = QStringLiteral("Title"); // N, honorific prefix ("Dr.")
inline const QString kABSuffixProperty = QStringLiteral("Suffix"); // N, honorific suffix
inline const QString kABOrganizationProperty = QStringLiteral("Organization"); // ORG, first part
inline const QString kABDepartmentProperty = QStringLiteral("ABDepartment"); // ORG, second part
inline const QString kABJobTitleProperty = QStringLiteral("JobTitle"); // TITLE
inline const QString kABAddressProperty = QStringLiteral("Address"); // ADR, MultiDictionary
inline const QString kABPhoneProperty = QStringLiteral("Phone"); // TEL, MultiString
inline const QString kABEmailProperty = QStringLiteral("Email"); // EMAIL, MultiString
inline const QString kABRelatedNamesProperty
    = QStringLiteral("ABRelatedNames"); // X-ABRELATEDNAMES, MultiString
inline const QString kABNoteProperty = QStringLiteral("Note"); // NOTE
inline const QString kABPersonFlags = QStringLiteral("ABPersonFlags"); // Integer; X-ABSHOWAS

// Group properties.
inline const QString kABGroupNameProperty = QStringLiteral("GroupName");

// Bits of kABPersonFlags. A person shown as a company is listed by its
// organization rather than by its names.
inline constexpr qint64 kABShowAsPerson = 0;
inline constexpr qint64 kABShowAsCompany = 1;
inline constexpr qint64 kABShowAsMask = 7;

// Keys of one address (a value of kABAddressProperty), after the parts of a
// vCard ADR: post office box; extended address; street; city; region; postal
// code; country.
inline const QString kABAddressPOBoxKey = QStringLiteral("POBox");
inline const QString kABAddressExtendedKey = QStringLiteral("Extended");
inline const QString kABAddressStreetKey = QStringLiteral("Street");
inline const QString kABAddressCityKey = QStringLiteral("City");
inline const QString kABAddressStateKey = QStringLiteral("State");
inline const QString kABAddressZIPKey = QStringLiteral("ZIP");
inline const QString kABAddressCountryKey = QStringLiteral("Country");

// Labels of multi-value entries. These are written as vCard TYPE values
// (WORK, HOME, CELL, FAX, PAGER...); any other label (for example "VAT" on a
// related name) is written as an X-ABLABEL beside the value, which other
// programs also read.
inline const QString kABWorkLabel = QStringLiteral("work");
inline const QString kABHomeLabel = QStringLiteral("home");
inline const QString kABOtherLabel = QStringLiteral("other");
inline const QString kABPhoneMobileLabel = QStringLiteral("mobile");
inline const QString kABPhoneMainLabel = QStringLiteral("main");
inline const QString kABPhoneHomeFAXLabel = QStringLiteral("home fax");
inline const QString kABPhoneWorkFAXLabel = QStringLiteral("work fax");
inline const QString kABPhonePagerLabel = QStringLiteral("pager");

// Posted on NotificationCenter::defaultCenter() with the address book as
// sender when its folder was changed by another program (never after this
// program's own save). The user info holds, under each key that applies, a
// QStringList of the unique ids inserted, changed or deleted.
inline const QString kABDatabaseChangedExternallyNotification
    = QStringLiteral("ABDatabaseChangedExternallyNotification");
inline const QString kABInsertedRecords = QStringLiteral("ABInsertedRecords");
inline const QString kABUpdatedRecords = QStringLiteral("ABUpdatedRecords");
inline const QString kABDeletedRecords = QStringLiteral("ABDeletedRecords");

} // namespace tavrin
