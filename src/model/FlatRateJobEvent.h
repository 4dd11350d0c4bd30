#pragma once

#include "model/JobEvent.h"

namespace tavrin {

// A fixed amount. Its rate and its amount are one value that either setter
// stores into both fields.
class FlatRateJobEvent : public JobEvent {
public:
    FlatRateJobEvent();

    QString className() const override;
    QString jobEventTypeImage() const override;
    QString mirrorClassName() const override;

    void setJobEventRate(double rate) override;
    void setJobEventEarnings(double earnings) override;
    // Changing the discount puts the plain amount back in the amount field.
    void setDiscountRate(float rate) override;
    void setDiscounted(unsigned discounted) override;

    double jobEventEarnings() const override;
    double jobEventEarningsWithoutDiscountApplied() const override;
    QString jobEventTime() const override;

    // The stored "jobEventEarnings" carries markup and discount; the plain
    // amount is read back from "jobEventRate".
    void loadWithDictionary(const QVariantMap &dictionary) override;
};

} // namespace tavrin
