#pragma once

#include "foundation/Scanner.h"

#include <QList>
#include <QStringList>

namespace tavrin::Utils {

// Reads comma-separated rows from the scan location to the end of the text.
// Double quotes enclose a field that may hold commas, line breaks and doubled
// quotes (each read as one quote); the enclosing quotes are dropped. Outside
// quotes a run of line-break characters ends the row, so CR LF and blank lines
// end one row and give no empty rows; spaces and tabs after a comma are
// skipped; an empty last field is not kept. The scanner ends at the end.
QList<QStringList> csvRows(Scanner &scanner);

} // namespace tavrin::Utils
