/*
 * Holds the scanned text and keeps its scan location between 0 and the text's length.
 */
#include "foundation/Scanner.h"

#include <algorithm>

namespace tavrin {

Scanner::Scanner(QString string)
    : m_string(std::move(string))
{ }

void Scanner::setScanLocation(qsizetype location)
{
    m_location = std::clamp<qsizetype>(location, 0, m_string.size());
}

} // namespace tavrin
