/*
 * Registers a factory for MileageJobEvent under its class name with the keyed archiver, and names
 * the class and mirror class that stored and wire forms use.
 */
#include "model/MileageJobEvent.h"

#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

const KeyedClassRegistrar registrar(
    QStringLiteral("MileageJobEvent"), [] { return std::make_shared<MileageJobEvent>(); });

} // namespace

QString MileageJobEvent::className() const
{
    return QStringLiteral("MileageJobEvent");
}

QString MileageJobEvent::mirrorClassName() const
{
    return QStringLiteral("MileageJobEventSpec");
}

} // namespace tavrin
