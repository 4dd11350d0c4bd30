/*
 * The constructor tries installed locales that use a comma for decimals, in order. If none works,
 * it compiles de_DE with localedef into a temporary folder and points LOCPATH there. The
 * destructor restores the LC_NUMERIC name saved at the start, and clears LOCPATH only when a
 * compile was attempted.
 */
#include "support/CommaDecimalLocale.h"

#include <QProcess>

#include <clocale>

namespace tavrin {

CommaDecimalLocale::CommaDecimalLocale()
    : m_previous(std::setlocale(LC_NUMERIC, nullptr))
{
    // The first name that both loads and uses a comma is kept.
    for (const char *name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8" }) {
        if (tryLocale(name))
            return;
    }
    // Compiled from the locale sources of the `locales` package.
    m_compiled = std::make_unique<QTemporaryDir>();
    if (!m_compiled->isValid())
        return;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
        { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
            m_compiled->filePath(QStringLiteral("de_DE.UTF-8")) });
    // A run that takes over 60 seconds or does not exit normally leaves isActive() false.
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit)
        return;
    qputenv("LOCPATH", m_compiled->path().toLocal8Bit());
    tryLocale("de_DE.UTF-8");
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    std::setlocale(LC_NUMERIC, m_previous.c_str());
    if (m_compiled)
        qunsetenv("LOCPATH");
}

bool CommaDecimalLocale::tryLocale(const char *name)
{
    if (!std::setlocale(LC_NUMERIC, name))
        return false;
    // A locale that loads but uses another separator is undone, so the next try starts from the
    // saved state.
    if (std::string(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        return false;
    }
    m_name = name;
    m_active = true;
    return true;
}

} // namespace tavrin
