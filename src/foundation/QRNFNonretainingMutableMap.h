#pragma once

#include <QHash>
#include <QList>

#include <memory>

namespace tavrin {

// A map from keys to objects that does not keep the objects alive. An entry
// whose object has been freed reads as absent and is not counted.
template <typename Key, typename T> class QRNFNonretainingMutableMap {
public:
    QRNFNonretainingMutableMap() = default;
    explicit QRNFNonretainingMutableMap(qsizetype capacity);

    void setObjectForKey(const std::shared_ptr<T> &object, const Key &key);
    std::shared_ptr<T> objectForKey(const Key &key) const; // null when absent or freed
    void removeObjectForKey(const Key &key);
    qsizetype count() const;
    QList<Key> allKeys() const; // keys of live objects

private:
    QHash<Key, std::weak_ptr<T>> m_realDictionary;
};

template <typename Key, typename T>
QRNFNonretainingMutableMap<Key, T>::QRNFNonretainingMutableMap(qsizetype capacity)
{
    m_realDictionary.reserve(capacity);
}

template <typename Key, typename T>
void QRNFNonretainingMutableMap<Key, T>::setObjectForKey(const std::shared_ptr<T> &object, const Key &key)
{
    if (object)
        m_realDictionary.insert(key, object);
    else
        m_realDictionary.remove(key);
}

template <typename Key, typename T>
std::shared_ptr<T> QRNFNonretainingMutableMap<Key, T>::objectForKey(const Key &key) const
{
    const auto found = m_realDictionary.constFind(key);
    return found == m_realDictionary.cend() ? nullptr : found->lock();
}

template <typename Key, typename T>
void QRNFNonretainingMutableMap<Key, T>::removeObjectForKey(const Key &key)
{
    m_realDictionary.remove(key);
}

template <typename Key, typename T> qsizetype QRNFNonretainingMutableMap<Key, T>::count() const
{
    return allKeys().size();
}

template <typename Key, typename T> QList<Key> QRNFNonretainingMutableMap<Key, T>::allKeys() const
{
    QList<Key> keys;
    for (auto it = m_realDictionary.cbegin(); it != m_realDictionary.cend(); ++it) {
        if (!it->expired())
            keys.append(it.key());
    }
    return keys;
}

} // namespace tavrin
