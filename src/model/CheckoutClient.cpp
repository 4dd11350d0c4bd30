/*
 * Builds the check-out copy of a client. A factory is registered under the class name, and
 * initWithClient carries over only the identifier and contact fields. The project registration
 * hooks are left empty, so projects put into the copy never enter the class-wide project table.
 */
#include "model/CheckoutClient.h"

#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

// Registers a factory under "CheckoutClient", so a keyed archive naming that class is read back
// into this subclass and not into a plain Client.
const KeyedClassRegistrar registrar(
    QStringLiteral("CheckoutClient"), [] { return std::make_shared<CheckoutClient>(); });

} // namespace

CheckoutClient::CheckoutClient() = default;
CheckoutClient::~CheckoutClient() = default;

QString CheckoutClient::className() const
{
    return QStringLiteral("CheckoutClient");
}

std::shared_ptr<CheckoutClient> CheckoutClient::initWithClient(const Client &client)
{
    // Projects, document ids, payments and balances keep the fresh object's defaults. The copy
    // carries the source's identifier, so it can be matched to the live client.
    auto copy = std::make_shared<CheckoutClient>();
    copy->_uniqueIdentifier = client.uniqueIdentifier();
    copy->_firstName = client.firstName();
    copy->_lastName = client.lastName();
    copy->_clientCompany = client.clientCompany();
    copy->_phone = client.phone();
    copy->_email = client.email();
    copy->_state = client.state();
    copy->_street = client.street();
    copy->_city = client.city();
    copy->_zipCode = client.zipCode();
    copy->_country = client.country();
    return copy;
}

// Empty on purpose: the copy's projects stay out of the global table and never shadow the live
// ones.
void CheckoutClient::registerProject(const ProjectPtr &)
{ }

void CheckoutClient::unregisterProject(const ProjectPtr &)
{ }

} // namespace tavrin
