#pragma once

#include "model/Client.h"

namespace tavrin {

// The copy of a client that goes along on a check-out: the contact data of
// the client it copies, none of its projects, documents or payments. Its
// projects keep out of the class-wide project table, so they can never take
// the place of the live projects there.
class CheckoutClient : public Client {
public:
    CheckoutClient();
    ~CheckoutClient() override;

    QString className() const override;
    // Copies id, names, company, phone, e-mail, state, street, city, ZIP and country.
    static std::shared_ptr<CheckoutClient> initWithClient(const Client &client);

protected:
    void registerProject(const ProjectPtr &project) override;
    void unregisterProject(const ProjectPtr &project) override;
};

} // namespace tavrin
