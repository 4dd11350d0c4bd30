#pragma once

#include "model/Client.h"

namespace tavrin {

// The "All Clients" entry at the top of every client list. Only its
// availability is stored (by the list); its documents, payments, project ids
// and projects are those of every other entry together.
class AllClient : public Client {
public:
    AllClient();
    ~AllClient() override;

    QString className() const override;
    static std::shared_ptr<AllClient> create();

    bool isAllClient() const override { return true; }
    bool expandable() const override { return false; }
    // The localized "All Clients".
    QString clientName() const override;

    // Only the flag; nothing is written and nobody is refreshed.
    void setClientAvailable(bool available) override { _clientAvailable = available; }

    // Gathered afresh from the other entries at every call.
    AccountActivityList invoices() override;
    AccountActivityList estimates() override;
    AccountActivityList statements() override;
    AccountActivityList invoiceReminders() override;
    AccountActivityList payments() override;
    QStringList projectIds() override;
    // Every project file of the projects folder that the project table
    // yields, in folder order, after every other entry registered its own.
    ProjectList projectsForProjectSpecs() override;

    // The entry has no balance or status of its own.
    void updateClientStatus() override { }
    std::optional<Decimal> overdueBalance() override { return std::nullopt; }
    std::optional<qint64> numberOverdueInvoices() const { return std::nullopt; }

private:
    // The other entries of the owning list (the shared list when it has none).
    ClientListEntryVector otherEntries() const;
    template <typename Answer> AccountActivityList gathered(Answer answer) const;
};

} // namespace tavrin
