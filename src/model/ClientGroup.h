#pragma once

#include "model/Client.h"
#include "model/ClientListEntry.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tavrin {

// A named folder of clients in the client list. It is stored in the clients
// file with its children and answers the entry interface by asking them and
// joining their answers in child order.
class ClientGroup : public ClientListEntry {
public:
    ClientGroup();
    ~ClientGroup() override;
    ClientGroup(const ClientGroup &) = delete;
    ClientGroup &operator=(const ClientGroup &) = delete;

    QString className() const override;
    static std::shared_ptr<ClientGroup> create();
    // The group and its children (each a client entered in the client table).
    static std::shared_ptr<ClientGroup> loadWithDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() override;
    static const QStringList &saveKeys();
    // The keyed form carries the stored dictionary under "dictionary".
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    QString name() const { return _name; }
    void setName(const QString &name) { _name = name; }
    QString uniqueIdentifier() const override { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) override { _uniqueIdentifier = identifier; }
    QString addressBookId() const { return _uniqueIdentifier; }
    void setAddressBookId(const QString &identifier) { _uniqueIdentifier = identifier; }
    QString clientName() const override { return _name; }
    QString displayClientName() const override { return _name; }

    bool isClientGroup() const override { return true; }
    bool expandable() const override { return true; }

    bool clientAvailable() const override { return _clientAvailable; }
    // Every child takes the flag through its own setter.
    void setClientAvailable(bool available) override;
    int clientStatus() const override { return _clientStatus; }
    void setClientStatus(int status) override { _clientStatus = status; }
    // The children reach the list through the group.
    void setDelegate(ClientList *list) override;

    // Children

    ClientVector children() const override { return _children; }
    ClientPtr childAtIndex(qsizetype index) const;
    void setChildren(const ClientVector &children);
    // An index past the end appends; the child enters the client table.
    void insertObjectInChildrenAtIndex(const ClientPtr &child, qsizetype index);
    // The child's person leaves the address-book clients group and the child
    // leaves the group and the client table; false (and logged) when the
    // group does not hold it.
    bool removeObjectInChildren(const ClientPtr &child);

    // Passed on to every child; the group's own status stays as it is.
    void updateClientStatus() override;
    void writePaymentsToDisk() override;
    bool loadProjects() override;

    AccountActivityList accountActivities() override;
    ProjectList projects() override;
    QStringList projectIds() override;
    AccountActivityList invoices() override;
    AccountActivityList estimates() override;
    AccountActivityList statements() override;
    AccountActivityList invoiceReminders() override;
    AccountActivityList payments() override;
    ProjectList allProjects() override;
    AccountActivityList overdueInvoices() override;
    // The children's lists joined; projectSpecsByChild() keeps them apart.
    ProjectList projectsForProjectSpecs() override;
    // One list per child, as the group's project mirrors are grouped.
    std::vector<ProjectList> projectSpecsByChild();

    // The sum of "amount" over the overdue invoices.
    std::optional<Decimal> overdueBalance() override;
    std::optional<Decimal> displayBalance() override;
    std::optional<qint64> displayNumberOverdueInvoices() override;

private:
    template <typename List, typename Answer> List joined(Answer answer) const;

    QString _name;
    QString _uniqueIdentifier;
    bool _clientAvailable = true;
    int _clientStatus = 6;
    ClientVector _children;
};

} // namespace tavrin
