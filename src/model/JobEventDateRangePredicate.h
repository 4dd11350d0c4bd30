#pragma once

#include <QDateTime>

namespace tavrin {

class JobEventGroup;

// The extra filter the invoice and report builders put on a project's job
// events: the start date lies between two moments, both ends included. An
// event without a start date is outside every range.
class JobEventDateRangePredicate {
public:
    JobEventDateRangePredicate() = default;
    JobEventDateRangePredicate(const QDateTime &from, const QDateTime &to)
        : m_from(from)
        , m_to(to)
    { }

    const QDateTime &from() const { return m_from; }
    const QDateTime &to() const { return m_to; }

    bool evaluateWithObject(const JobEventGroup &event) const;

    bool operator==(const JobEventDateRangePredicate &other) const = default;

private:
    QDateTime m_from;
    QDateTime m_to;
};

} // namespace tavrin
