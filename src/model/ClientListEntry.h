#pragma once

#include "model/AccountActivity.h"
#include "model/Project.h"
#include "platform/Decimal.h"
#include "platform/Object.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class Client;
class ClientGroup;
class ClientList;
class ClientListEntry;

using ClientPtr = std::shared_ptr<Client>;
using ClientVector = std::vector<ClientPtr>;
using ClientListEntryPtr = std::shared_ptr<ClientListEntry>;
using ClientListEntryVector = std::vector<ClientListEntryPtr>;

// The id of the all-clients entry, the first entry of every client list.
inline constexpr char kAllClientIdentifier[] = "all_client_identifier";

// What every entry of the client list answers - a client, a client group or
// the all-clients entry - so that the list, the data service and the mirrors
// can treat them alike. A group answers by asking its children; the
// all-clients entry by asking every other entry of the list.
class ClientListEntry : public Object {
public:
    ~ClientListEntry() override;

    virtual QString uniqueIdentifier() const = 0;
    virtual void setUniqueIdentifier(const QString &identifier) = 0;

    // The stored name (a group's name, the all-clients entry's "All").
    virtual QString clientName() const = 0;
    // What the list shows.
    virtual QString displayClientName() const = 0;
    // The names the duplicate and address-book matches read; a group answers
    // none of them (null strings).
    virtual QString firstName() const { return {}; }
    virtual QString lastName() const { return {}; }
    virtual QString clientCompany() const { return {}; }

    virtual bool isClientGroup() const { return false; }
    virtual bool isAllClient() const { return false; }
    virtual bool expandable() const { return false; }
    // The members of a group, in order; empty for everything else.
    virtual ClientVector children() const { return {}; }
    // The group holding a client; null for top-level entries.
    virtual ClientGroup *parent() const { return nullptr; }

    virtual bool clientAvailable() const = 0;
    // Stores the flag and has the owning list write the clients file.
    virtual void setClientAvailable(bool available) = 0;
    // 1 no projects, 2 settled, 4 open work or unpaid balance, 5 overdue
    // invoices, 6 a client group.
    virtual int clientStatus() const = 0;
    virtual void setClientStatus(int status) = 0;

    // The list that holds the entry (not owned); null while it is in none.
    ClientList *delegate() const { return _delegate; }
    virtual void setDelegate(ClientList *list) { _delegate = list; }

    // The entry's element of "clients" in the clients file; the all-clients
    // entry is never stored this way.
    virtual QVariantMap dictionary() = 0;

    virtual void updateClientStatus() = 0;
    virtual void writePaymentsToDisk() = 0;
    virtual bool loadProjects() = 0;

    // Lists, read lazily where the entry keeps them. A group joins its
    // children's answers in child order.
    virtual AccountActivityList accountActivities() = 0;
    virtual ProjectList projects() = 0;
    virtual QStringList projectIds() = 0;
    virtual AccountActivityList invoices() = 0;
    virtual AccountActivityList estimates() = 0;
    virtual AccountActivityList statements() = 0;
    virtual AccountActivityList invoiceReminders() = 0;
    virtual AccountActivityList payments() = 0;
    virtual ProjectList allProjects() = 0;
    virtual AccountActivityList overdueInvoices() = 0;
    // The projects the entry's project mirrors are made of, in mirror order
    // (the mirror module wraps each one); loading them registers them.
    virtual ProjectList projectsForProjectSpecs() = 0;

    virtual std::optional<Decimal> overdueBalance() = 0;
    // None when zero.
    virtual std::optional<Decimal> displayBalance() = 0;
    virtual std::optional<qint64> displayNumberOverdueInvoices() = 0;

    // Comparators for the client list's sort. Each answers -1, 0 or 1; an
    // "Ascending" one compares the other entry's value with the receiver's,
    // a "Descending" one the receiver's with the other's. They read only the
    // name, availability and status, which every kind of entry answers.
    int clientNameAscending(const ClientListEntry &other) const;
    int clientNameDescending(const ClientListEntry &other) const;
    int clientImageAscending(const ClientListEntry &other) const;
    int clientImageDescending(const ClientListEntry &other) const;
    int clientAvailableAscending(const ClientListEntry &other) const;
    int clientAvailableDescending(const ClientListEntry &other) const;
    int clientStatusImageAscending(const ClientListEntry &other) const;
    int clientStatusImageDescending(const ClientListEntry &other) const;

    // The comparator of that name ("clientNameAscending:" or without the
    // colon); null for an unknown name.
    using Comparator = int (ClientListEntry::*)(const ClientListEntry &) const;
    static Comparator comparatorNamed(const QString &name);

protected:
    ClientList *_delegate = nullptr;
};

} // namespace tavrin
