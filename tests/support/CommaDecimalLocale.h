#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace tavrin {

// Switches the C library's LC_NUMERIC to a locale whose decimal separator is
// a comma for the life of the object, compiling one into a temporary folder
// (LOCPATH) when the machine has none installed. isActive() is false when no
// such locale could be had; tests then skip.
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale &) = delete;
    CommaDecimalLocale &operator=(const CommaDecimalLocale &) = delete;

    bool isActive() const { return m_active; }
    const std::string &name() const { return m_name; }

private:
    bool tryLocale(const char *name);

    std::unique_ptr<QTemporaryDir> m_compiled;
    std::string m_previous;
    std::string m_name;
    bool m_active = false;
};

} // namespace tavrin
