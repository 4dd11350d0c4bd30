#pragma once

#include "model/JobEvent.h"

namespace tavrin {

// A number of units at a unit rate. Windows and the data service set the
// number through the key "hours"; the hours and minutes fields stay 0.
class QuantityJobEvent : public JobEvent {
public:
    QuantityJobEvent();

    QString className() const override;
    QString jobEventTypeImage() const override;
    QString mirrorClassName() const override;

    float quantity() const override;
    void setHours(int hours) override;
    void setMinutes(int minutes) override;
    void setJobEventTime(const QString &time) override;
    QString jobEventTime() const override;

    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;

protected:
    qint64 timeSortValue() const override;
};

} // namespace tavrin
