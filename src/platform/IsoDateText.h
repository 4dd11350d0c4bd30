#pragma once

#include <QDateTime>
#include <QStringView>

namespace tavrin {

// The date text of keyed archives: "YYYY-MM-DDTHH:MM:SS.mmm" followed by "Z"
// for UTC or by the UTC offset ("+02:00"). Written and read by plain
// arithmetic, because archives of job events carry several dates per event
// and QDateTime's general text routines cost more than the rest of a value.
struct IsoDateText {
    static constexpr int MaxLength = 29;

    // Writes the text into `buffer` and answers its length, or 0 when the date
    // is invalid or its year is outside 0..9999 (which the text cannot hold).
    static int format(const QDateTime &dateTime, char (&buffer)[MaxLength + 1]);

    // Reads that text (any number of fraction digits, milliseconds kept; "t"
    // and "z" in either case); other ISO 8601 forms go through QDateTime. An
    // invalid QDateTime when the text is not a date.
    static QDateTime parse(QStringView text);
};

} // namespace tavrin
