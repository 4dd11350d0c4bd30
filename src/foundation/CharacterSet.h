#pragma once

#include "foundation/CharSet.h"

#include <QString>

namespace tavrin::CharacterSet {

// A copy of `text` without any character of `set`.
QString qrnfStringByStrippingCharatersInSet(const QString &text, const CharSet &set);

} // namespace tavrin::CharacterSet
