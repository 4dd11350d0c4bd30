#pragma once

#include "model/QuantityJobEvent.h"

namespace tavrin {

// A distance at a rate per unit of distance. A new one carries the quantity
// code 2 until its maker or a stored form gives it 6.
class MileageJobEvent : public QuantityJobEvent {
public:
    MileageJobEvent() = default;

    QString className() const override;
    QString mirrorClassName() const override;
};

} // namespace tavrin
