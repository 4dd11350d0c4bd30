/*
 * Keeps the registry gate flag in the current ModelContext. ScopedClosedRegistryGate saves the
 * flag, closes the gate and restores the saved value, so nested gates unwind in order.
 */
#include "model/DataManager.h"

#include "model/ModelContext.h"

namespace tavrin {

bool DataManager::allowAdditionToStaticDictionaries()
{
    return ModelContext::current().allowAdditionToStaticDictionaries;
}

void DataManager::setAllowAdditionToStaticDictionaries(bool allow)
{
    ModelContext::current().allowAdditionToStaticDictionaries = allow;
}

ScopedClosedRegistryGate::ScopedClosedRegistryGate()
    : m_previous(DataManager::allowAdditionToStaticDictionaries())
{
    DataManager::setAllowAdditionToStaticDictionaries(false);
}

ScopedClosedRegistryGate::~ScopedClosedRegistryGate()
{
    DataManager::setAllowAdditionToStaticDictionaries(m_previous);
}

} // namespace tavrin
