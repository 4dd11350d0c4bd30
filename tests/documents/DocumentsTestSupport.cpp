/*
 * Sets up and tears down the shared state that documents tests depend on, and builds the small
 * values those tests use. PinnedLocaleAndZone swaps in a default QLocale and a TZ value, then
 * restores both when it is destroyed. The DocumentsTest constructor deletes the data folder root
 * and resets both contexts, and its destructor resets the contexts again. The static helpers build
 * dates, decimals, allocations and invoices.
 */
#include "DocumentsTestSupport.h"

#include "documents/DocumentsContext.h"
#include "model/ModelContext.h"
#include "platform/DataFolder.h"

#include <QDir>

#include <ctime>

namespace tavrin {

PinnedLocaleAndZone::PinnedLocaleAndZone(const QLocale &locale, const char *zone)
    : m_previousLocale(QLocale())
    , m_hadZone(qEnvironmentVariableIsSet("TZ"))
    , m_previousZone(qgetenv("TZ"))
{
    QLocale::setDefault(locale);
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again; without it, local-time conversions could keep using
    // the zone from before the change.
    tzset();
}

PinnedLocaleAndZone::~PinnedLocaleAndZone()
{
    QLocale::setDefault(m_previousLocale);
    // m_hadZone tells an unset TZ apart from an empty one, so a machine that had no TZ gets it
    // unset again rather than left set to an empty value.
    if (m_hadZone)
        qputenv("TZ", m_previousZone);
    else
        qunsetenv("TZ");
    tzset();
}

DocumentsTest::DocumentsTest()
{
    // Deleting the whole data folder root means files written by an earlier test cannot be loaded
    // by this one.
    QDir(dataFolderRootPath()).removeRecursively();
    DocumentsContext::reset();
    ModelContext::reset();
}

DocumentsTest::~DocumentsTest()
{
    DocumentsContext::reset();
    ModelContext::reset();
}

QDateTime DocumentsTest::at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

Decimal DocumentsTest::dec(const char *text)
{
    // The text must parse, because the optional returned by fromString is dereferenced without a
    // check.
    return *Decimal::fromString(QString::fromLatin1(text));
}

TVRPaymentAllocationPtr DocumentsTest::allocation(const QString &invoiceIdentifier, const char *amount)
{
    auto made = std::make_shared<TVRPaymentAllocation>();
    made->setInvoiceIdentifier(invoiceIdentifier);
    made->setAmount(dec(amount));
    return made;
}

ArchivedInvoicePtr DocumentsTest::invoice(double amount, int status)
{
    auto made = std::make_shared<ArchivedInvoice>();
    made->setInvoiceAmount(amount);
    made->setStatus(status);
    made->setInvoiceNumber(QStringLiteral("7"));
    return made;
}

} // namespace tavrin
