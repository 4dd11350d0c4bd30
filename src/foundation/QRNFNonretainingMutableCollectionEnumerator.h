#pragma once

#include <QList>

#include <memory>

namespace tavrin {

// Walks the members a non-retaining collection had when the walk began; a
// member freed since then is passed over.
template <typename T> class QRNFNonretainingMutableCollectionEnumerator {
public:
    explicit QRNFNonretainingMutableCollectionEnumerator(QList<std::weak_ptr<T>> members);

    // The next member still alive, or null at the end.
    std::shared_ptr<T> nextObject();
    // The members still alive that nextObject has not answered yet.
    QList<std::shared_ptr<T>> allObjects();

private:
    QList<std::weak_ptr<T>> m_members;
    qsizetype m_next = 0;
};

template <typename T>
QRNFNonretainingMutableCollectionEnumerator<T>::QRNFNonretainingMutableCollectionEnumerator(
    QList<std::weak_ptr<T>> members)
    : m_members(std::move(members))
{ }

template <typename T> std::shared_ptr<T> QRNFNonretainingMutableCollectionEnumerator<T>::nextObject()
{
    while (m_next < m_members.size()) {
        if (std::shared_ptr<T> member = m_members.at(m_next++).lock())
            return member;
    }
    return nullptr;
}

template <typename T> QList<std::shared_ptr<T>> QRNFNonretainingMutableCollectionEnumerator<T>::allObjects()
{
    QList<std::shared_ptr<T>> remaining;
    while (std::shared_ptr<T> member = nextObject())
        remaining.append(std::move(member));
    return remaining;
}

} // namespace tavrin
