#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QVariantMap>

namespace tavrin {

// Desktop-search items: one small property list per project, so that a
// desktop search could find projects by name, job-event names and notes. The
// info is the project's metadataInfo ("uniqueIdentifier", "projectId", "name",
// "keywords", "notes", "itemDescription", "dueDate"). Items live under the XDG
// cache folder; a failed write is reported on the console and otherwise
// ignored by callers, as the project data does not depend on it.
class TVRMDItem {
public:
    TVRMDItem() = delete;

    // "tavrinmditem"
    static QString pathExtension();
    // $XDG_CACHE_HOME (when absolute), else ~/.cache, plus "/Metadata/".
    static QString rootSavePath();
    // rootSavePath() + "Tavrin", created (with the folders above it) when
    // missing. Answered even when it cannot be created.
    static QString savePath();
    // savePath()/<identifier>.tavrinmditem.
    static QString itemPathForId(const QString &identifier);

    // Writes the info atomically as an XML property list named by its
    // "uniqueIdentifier"; nil values are left out. On failure the console
    // line "coudn't write TVRMDItem with info=<info> to disk" is written and
    // the reason answered. An identifier that is missing or is not a plain
    // file name (a "/" in it, "." or "..") is refused.
    static Expected<void> writeToDiskWithInfo(const QVariantMap &info);
    // Removes the item. A missing item is no error (true); false when the
    // item could not be removed or the identifier can name no item (then
    // nothing is touched).
    static bool deleteItemFromDiskWithId(const QString &identifier);
};

} // namespace tavrin
