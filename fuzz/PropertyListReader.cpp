// Feeds arbitrary bytes to the property-list reader. Whatever it accepts must
// also write back out and read again: a value the writer produces and the
// reader refuses would be a file the program cannot reopen.
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy, as the files the program reads arrive in a QByteArray.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tavrin::Expected<QVariant> parsed = tavrin::plist::parse(bytes, QStringLiteral("fuzz input"));
    if (!parsed)
        return 0;
    const tavrin::Expected<QByteArray> written
        = tavrin::plist::serialize(*parsed, tavrin::plist::Format::Xml);
    if (!written)
        std::abort();
    if (!tavrin::plist::parse(*written, QStringLiteral("rewritten")))
        std::abort();
    return 0;
}
