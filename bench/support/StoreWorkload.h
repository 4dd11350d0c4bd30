#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tavrin::bench {

// A seeded data folder shaped like a busy freelancer's: clients with their
// address-book people, projects of timed job events and flat-rate items,
// archived invoices and payments, written through the model and document
// classes themselves so every file is in its stored form.
struct StoreWorkloadShape {
    int clients = 200;
    int projects = 1000;
    int timedEvents = 20000;
    int flatRateItems = 2000;
    int invoices = 1000;
    int payments = 3000;
    // The first project holds this many timed events (the rewrite benchmark's).
    int largeProjectEvents = 1000;
    std::uint32_t seed = 20240601;
};

struct StoreWorkload {
    // The folder given to "RootDirectory"; the data folder is root + "/Tavrin".
    QString root;
    // The address-book folder (XDG_DATA_HOME + "/QRN Software/AddressBook").
    QString xdgDataHome;
    QString largeProjectId;
};

// Writes the workload into `folder` (which should be empty): the data folder
// under folder + "/root" and the address book under folder + "/xdg". Points
// "RootDirectory" and XDG_DATA_HOME there, and leaves them so.
StoreWorkload writeStoreWorkload(const QString &folder, const StoreWorkloadShape &shape = {});

// Points the process at a written workload and forgets every loaded object:
// the model context, the document registry and the shared address book.
void useStoreWorkload(const StoreWorkload &workload);

// The property-list files a full load of the store reads: the clients file,
// every project file, every payments file and every document's attributes.
QStringList storePropertyListFiles(const StoreWorkload &workload);

} // namespace tavrin::bench
