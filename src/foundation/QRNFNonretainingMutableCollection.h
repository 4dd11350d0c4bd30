#pragma once

#include "foundation/QRNFNonretainingMutableCollectionEnumerator.h"

#include <QHash>
#include <QList>

#include <memory>

namespace tavrin {

// A set of objects, by identity, that does not keep its members alive. A
// member that is freed while still in the set drops out of it by itself: it is
// no longer counted, found or enumerated, and nothing dangles.
template <typename T> class QRNFNonretainingMutableCollection {
public:
    QRNFNonretainingMutableCollection() = default;
    explicit QRNFNonretainingMutableCollection(qsizetype capacity);

    void addObject(const std::shared_ptr<T> &object);
    void removeObject(const std::shared_ptr<T> &object);
    // The member that is `object` itself, or null.
    std::shared_ptr<T> member(const std::shared_ptr<T> &object) const;
    qsizetype count() const;
    QList<std::shared_ptr<T>> allObjects() const;
    QRNFNonretainingMutableCollectionEnumerator<T> objectEnumerator() const;

private:
    // Keyed by address; a weak pointer tells whether the object at that
    // address is still the member (an address may be reused after a free).
    QHash<const T *, std::weak_ptr<T>> m_realSet;
};

template <typename T>
QRNFNonretainingMutableCollection<T>::QRNFNonretainingMutableCollection(qsizetype capacity)
{
    m_realSet.reserve(capacity);
}

template <typename T> void QRNFNonretainingMutableCollection<T>::addObject(const std::shared_ptr<T> &object)
{
    if (object)
        m_realSet.insert(object.get(), object);
}

template <typename T>
void QRNFNonretainingMutableCollection<T>::removeObject(const std::shared_ptr<T> &object)
{
    m_realSet.remove(object.get());
}

template <typename T>
std::shared_ptr<T> QRNFNonretainingMutableCollection<T>::member(const std::shared_ptr<T> &object) const
{
    const auto found = m_realSet.constFind(object.get());
    if (found == m_realSet.cend())
        return nullptr;
    std::shared_ptr<T> member = found->lock();
    return member == object ? member : nullptr;
}

template <typename T> qsizetype QRNFNonretainingMutableCollection<T>::count() const
{
    return allObjects().size();
}

template <typename T> QList<std::shared_ptr<T>> QRNFNonretainingMutableCollection<T>::allObjects() const
{
    return objectEnumerator().allObjects();
}

template <typename T>
QRNFNonretainingMutableCollectionEnumerator<T> QRNFNonretainingMutableCollection<T>::objectEnumerator() const
{
    return QRNFNonretainingMutableCollectionEnumerator<T>(m_realSet.values());
}

} // namespace tavrin
