#pragma once

#include <QString>

namespace tavrin {

// A string with a scan location that moves forward as it is read. It skips
// nothing by itself: every character is seen by the routines that scan.
class Scanner {
public:
    explicit Scanner(QString string);

    const QString &string() const { return m_string; }
    qsizetype scanLocation() const { return m_location; }
    void setScanLocation(qsizetype location);
    bool isAtEnd() const { return m_location >= m_string.size(); }

private:
    QString m_string;
    qsizetype m_location = 0;
};

} // namespace tavrin
