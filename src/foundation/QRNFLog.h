#pragma once

#include <QString>

namespace tavrin {

// A line on the console.
void QRNFDebugLog(const QString &line);
// A line on the console only when the user default `defaultsKey` is true.
void QRNFConditionalLog(const QString &defaultsKey, const QString &line);

} // namespace tavrin
