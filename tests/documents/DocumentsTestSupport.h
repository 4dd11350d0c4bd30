#pragma once

#include "documents/ArchivedInvoice.h"
#include "documents/TVRPaymentAllocation.h"
#include "support/ConsoleCapture.h"
#include "support/ScopedManualClock.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>
#include <memory>

namespace tavrin {

// Makes a locale and a time zone current for a scope, so money and date texts
// read the same on every machine.
class PinnedLocaleAndZone {
public:
    PinnedLocaleAndZone(const QLocale &locale, const char *zone);
    ~PinnedLocaleAndZone();
    PinnedLocaleAndZone(const PinnedLocaleAndZone &) = delete;
    PinnedLocaleAndZone &operator=(const PinnedLocaleAndZone &) = delete;

private:
    QLocale m_previousLocale;
    bool m_hadZone;
    QByteArray m_previousZone;
};

// Every documents test starts from an empty data folder, empty registries, US
// English in Berlin, and a clock standing at 2024-05-10 15:00 local time.
class DocumentsTest : public ::testing::Test {
protected:
    DocumentsTest();
    ~DocumentsTest() override;

    static QDateTime at(int year, int month, int day, int hour = 0, int minute = 0);
    static Decimal dec(const char *text);
    // An allocation of `amount` against the document with that identifier.
    static TVRPaymentAllocationPtr allocation(const QString &invoiceIdentifier, const char *amount);
    static ArchivedInvoicePtr invoice(double amount, int status = 0);

    PinnedLocaleAndZone pinned { QLocale(QLocale::English, QLocale::UnitedStates), "Europe/Berlin" };
    ScopedManualClock clock { QDateTime(QDate(2024, 5, 10), QTime(15, 0)) };
    ConsoleCapture console;
};

} // namespace tavrin
