#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace tavrin {

class ArchivedInvoice;
class TVRPaymentAllocation;
class TVRTemplateList;

// Class-wide state of the documents: the registries of live records by
// identifier and the shared template list, in one place so a test can start
// from nothing with reset().
class DocumentsContext {
public:
    static DocumentsContext &current();
    // Tests, and the service after a restore: forget every registered record,
    // allocation and the shared template list.
    static void reset();

    // uniqueIdentifier -> live archived document (invoices, estimates,
    // statements, reminders); what allocations resolve invoice ids against.
    QHash<QString, std::shared_ptr<ArchivedInvoice>> archivedInvoices;
    // uniqueIdentifier -> allocation, the last one made under that id.
    QHash<QString, std::shared_ptr<TVRPaymentAllocation>> paymentAllocations;
    // Cleared while throw-away copies are decoded, so their allocations never
    // take the place of live ones in the registry.
    bool allocationsRegister = true;

    std::shared_ptr<TVRTemplateList> sharedTemplateList;
};

// Keeps allocations decoded in a scope out of the registry.
class ScopedUnregisteredAllocations {
public:
    ScopedUnregisteredAllocations();
    ~ScopedUnregisteredAllocations();
    ScopedUnregisteredAllocations(const ScopedUnregisteredAllocations &) = delete;
    ScopedUnregisteredAllocations &operator=(const ScopedUnregisteredAllocations &) = delete;

private:
    bool m_previous;
};

} // namespace tavrin
