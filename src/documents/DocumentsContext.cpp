/*
 * Holds the documents' class-wide registries in a single function-local static, created on first
 * use. reset() empties it and turns allocation registration back on. ScopedUnregisteredAllocations
 * turns registration off for its lifetime and then restores the earlier value, so such scopes can
 * nest.
 */
#include "documents/DocumentsContext.h"

#include "documents/ArchivedInvoice.h"
#include "documents/TVRPaymentAllocation.h"
#include "documents/TVRTemplateList.h"

namespace tavrin {

DocumentsContext &DocumentsContext::current()
{
    static DocumentsContext context;
    return context;
}

void DocumentsContext::reset()
{
    DocumentsContext &context = current();
    // Moved out first: destroying a record must not find itself half-erased.
    auto invoices = std::move(context.archivedInvoices);
    auto allocations = std::move(context.paymentAllocations);
    auto templates = std::move(context.sharedTemplateList);
    // The moved-from hashes are cleared anyway, so the registries are surely empty before the
    // locals, and the records they hold, are destroyed on return.
    context.archivedInvoices.clear();
    context.paymentAllocations.clear();
    context.sharedTemplateList.reset();
    context.allocationsRegister = true;
}

ScopedUnregisteredAllocations::ScopedUnregisteredAllocations()
    : m_previous(DocumentsContext::current().allocationsRegister)
{
    DocumentsContext::current().allocationsRegister = false;
}

ScopedUnregisteredAllocations::~ScopedUnregisteredAllocations()
{
    DocumentsContext::current().allocationsRegister = m_previous;
}

} // namespace tavrin
