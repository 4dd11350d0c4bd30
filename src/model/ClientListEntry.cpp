/*
 * Gives every client-list entry the sort comparators the list picks by name. Each one compares the
 * receiver with another entry on name, availability or status and returns only -1, 0 or 1.
 * comparatorNamed maps a sort name to the matching member function pointer.
 */
#include "model/ClientListEntry.h"

#include <QHash>

namespace tavrin {

namespace {

int sign(int value)
{
    // Normalises QString::compare, which may return any negative or positive value, to -1, 0 or 1.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int compareInts(int left, int right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace

ClientListEntry::~ClientListEntry() = default;

int ClientListEntry::clientNameAscending(const ClientListEntry &other) const
{
    // E.g. receiver "bob", other "Alice": "alice" sorts before "bob", so the result is -1.
    return sign(other.clientName().compare(clientName(), Qt::CaseInsensitive));
}

int ClientListEntry::clientNameDescending(const ClientListEntry &other) const
{
    return sign(clientName().compare(other.clientName(), Qt::CaseInsensitive));
}

int ClientListEntry::clientImageAscending(const ClientListEntry &other) const
{
    // The image comparators also compare names, but case-sensitively, so "bob" and "Bob" do not
    // tie.
    return sign(other.clientName().compare(clientName(), Qt::CaseSensitive));
}

int ClientListEntry::clientImageDescending(const ClientListEntry &other) const
{
    return sign(clientName().compare(other.clientName(), Qt::CaseSensitive));
}

int ClientListEntry::clientAvailableAscending(const ClientListEntry &other) const
{
    // Availability compares as an int, false 0 and true 1, so an unavailable other entry against
    // an available receiver gives -1.
    return compareInts(other.clientAvailable(), clientAvailable());
}

int ClientListEntry::clientAvailableDescending(const ClientListEntry &other) const
{
    return compareInts(clientAvailable(), other.clientAvailable());
}

int ClientListEntry::clientStatusImageAscending(const ClientListEntry &other) const
{
    return compareInts(other.clientStatus(), clientStatus());
}

int ClientListEntry::clientStatusImageDescending(const ClientListEntry &other) const
{
    return compareInts(clientStatus(), other.clientStatus());
}

ClientListEntry::Comparator ClientListEntry::comparatorNamed(const QString &name)
{
    // Built once on first call and shared by every later lookup.
    static const QHash<QString, Comparator> comparators {
        { QStringLiteral("clientNameAscending"), &ClientListEntry::clientNameAscending },
        { QStringLiteral("clientNameDescending"), &ClientListEntry::clientNameDescending },
        { QStringLiteral("clientImageAscending"), &ClientListEntry::clientImageAscending },
        { QStringLiteral("clientImageDescending"), &ClientListEntry::clientImageDescending },
        { QStringLiteral("clientAvailableAscending"), &ClientListEntry::clientAvailableAscending },
        { QStringLiteral("clientAvailableDescending"), &ClientListEntry::clientAvailableDescending },
        { QStringLiteral("clientStatusImageAscending"), &ClientListEntry::clientStatusImageAscending },
        { QStringLiteral("clientStatusImageDescending"), &ClientListEntry::clientStatusImageDescending },
    };
    QString key = name;
    // Only one trailing colon is stripped, so "clientNameAscending:" and "clientNameAscending"
    // find the same comparator.
    if (key.endsWith(QLatin1Char(':')))
        key.chop(1);
    return comparators.value(key, nullptr);
}

} // namespace tavrin
