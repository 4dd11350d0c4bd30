#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tavrin {

// Alerts, questions and progress asked by code that must not include widgets
// (the service, the model). The application installs a widget implementation;
// tests install one that records and answers.
class UiHooks {
public:
    enum class AlertStyle { Informational, Warning, Critical };

    virtual ~UiHooks() = default;

    virtual void alert(AlertStyle style, const QString &title, const QString &message) = 0;
    // Answers the index of the chosen button (0 is the first, the default).
    virtual int question(const QString &title, const QString &message, const QStringList &buttons) = 0;

    // The one shared progress window.
    virtual void progressShow(const QString &message, double maxValue) = 0;
    virtual void progressSetMessage(const QString &message) = 0;
    virtual void progressIncrement(double by) = 0;
    virtual void progressHide() = 0;

    // The installed hooks; without one, a console-only implementation that
    // writes alerts as console lines and answers every question with 0.
    static UiHooks &current();
    static void install(std::shared_ptr<UiHooks> hooks); // null restores the console one
};

} // namespace tavrin
