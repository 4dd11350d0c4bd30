/*
 * Keeps the process-wide activity store in a function-local static shared pointer, which install
 * sets and current reads. Also joins styled text runs into plain text.
 */
#include "model/AccountActivity.h"

namespace tavrin {

namespace {

std::shared_ptr<AccountActivityStore> &installedStore()
{
    static std::shared_ptr<AccountActivityStore> store;
    return store;
}

} // namespace

QString plainText(const ActivityText &text)
{
    QString plain;
    for (const ActivityTextRun &run : text)
        plain += run.text;
    return plain;
}

AccountActivity::~AccountActivity() = default;

// The default does nothing; the client is kept only where a subclass overrides this.
void AccountActivity::setClient(const std::shared_ptr<Object> &client)
{ }

AccountActivityStore::~AccountActivityStore() = default;

AccountActivityStore *AccountActivityStore::current()
{
    return installedStore().get();
}

void AccountActivityStore::install(std::shared_ptr<AccountActivityStore> store)
{
    installedStore() = std::move(store);
}

} // namespace tavrin
