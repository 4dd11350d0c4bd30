#pragma once

#include "model/FlatRateJobEvent.h"

namespace tavrin {

// A payment received, held as a negative amount. Payments take no discount.
class PaymentJobEvent : public FlatRateJobEvent {
public:
    PaymentJobEvent();

    QString className() const override;
    QString jobEventTypeImage() const override;
    QString mirrorClassName() const override;

    // A positive value is stored negated, into both rate and amount.
    void setJobEventRate(double rate) override;
    void setJobEventEarnings(double earnings) override;

    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;
    double jobEventBalance() const override;
};

} // namespace tavrin
