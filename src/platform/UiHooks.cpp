/*
 * Supplies the UI hooks that other code reaches through UiHooks::current(): the installed
 * implementation when one is set, otherwise a console fallback that prints alerts and questions
 * and answers each question with button 0. One mutex guards the installed shared pointer, so
 * install() and current() may be called from different threads.
 */
#include "platform/UiHooks.h"

#include "platform/Console.h"

#include <mutex>
#include <utility>

namespace tavrin {

namespace {

// Without a window system (the server edition, tools) alerts and questions go
// to the console, and a question takes its first, default button.
class ConsoleUiHooks final : public UiHooks {
public:
    void alert(AlertStyle style, const QString &title, const QString &message) override
    {
        consoleLine(joined(title, message));
    }

    int question(const QString &title, const QString &message, const QStringList &buttons) override
    {
        QString line = joined(title, message);
        // Only the first button is printed, since it is the answer returned.
        if (!buttons.isEmpty())
            line += QStringLiteral(" [") + buttons.first() + QLatin1Char(']');
        consoleLine(line);
        return 0;
    }

    // Progress has no console form, so these calls do nothing.
    void progressShow(const QString &message, double maxValue) override { }
    void progressSetMessage(const QString &message) override { }
    void progressIncrement(double by) override { }
    void progressHide() override { }

private:
    static QString joined(const QString &title, const QString &message)
    {
        if (title.isEmpty())
            return message;
        if (message.isEmpty())
            return title;
        return title + QStringLiteral(": ") + message;
    }
};

// Function-local statics are built on first call, whatever order static objects in other files are
// initialized in.
std::mutex &installedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UiHooks> &installedHooks()
{
    static std::shared_ptr<UiHooks> hooks;
    return hooks;
}

} // namespace

UiHooks &UiHooks::current()
{
    // The fallback is built on the first call and lives until the process ends.
    static ConsoleUiHooks consoleHooks;
    std::lock_guard lock(installedMutex());
    if (const auto &installed = installedHooks())
        return *installed;
    return consoleHooks;
}

void UiHooks::install(std::shared_ptr<UiHooks> hooks)
{
    std::lock_guard lock(installedMutex());
    installedHooks() = std::move(hooks);
}

} // namespace tavrin
