#pragma once

#include "platform/UiHooks.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <variant>
#include <vector>

namespace tavrin {

// UiHooks for tests: records every alert, question and progress step, and
// answers questions from a queue (by button text or index), else with the
// default button.
class AnsweringUiHooks final : public UiHooks {
public:
    struct Alert {
        AlertStyle style;
        QString title;
        QString message;
    };
    struct Question {
        QString title;
        QString message;
        QStringList buttons;
        int answer;
    };

    // The next unanswered question takes the button with this text; the test
    // fails if that question offers no such button.
    void answerNext(const QString &buttonText);
    void answerNext(int buttonIndex);
    void setDefaultAnswer(int buttonIndex) { m_defaultAnswer = buttonIndex; }

    const std::vector<Alert> &alerts() const { return m_alerts; }
    const std::vector<Question> &questions() const { return m_questions; }
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }

    bool progressVisible() const { return m_progressVisible; }
    const QString &progressMessage() const { return m_progressMessage; }
    double progressMaxValue() const { return m_progressMax; }
    double progressValue() const { return m_progressValue; }

    void alert(AlertStyle style, const QString &title, const QString &message) override;
    int question(const QString &title, const QString &message, const QStringList &buttons) override;
    void progressShow(const QString &message, double maxValue) override;
    void progressSetMessage(const QString &message) override;
    void progressIncrement(double by) override;
    void progressHide() override;

private:
    std::deque<std::variant<int, QString>> m_answers;
    int m_defaultAnswer = 0;
    std::vector<Alert> m_alerts;
    std::vector<Question> m_questions;
    bool m_progressVisible = false;
    QString m_progressMessage;
    double m_progressMax = 0;
    double m_progressValue = 0;
};

// Installs answering hooks for a scope (a test or fixture) and puts the
// console hooks back afterwards.
class ScopedAnsweringUiHooks {
public:
    ScopedAnsweringUiHooks();
    ~ScopedAnsweringUiHooks();
    ScopedAnsweringUiHooks(const ScopedAnsweringUiHooks &) = delete;
    ScopedAnsweringUiHooks &operator=(const ScopedAnsweringUiHooks &) = delete;

    AnsweringUiHooks &operator*() const { return *m_hooks; }
    AnsweringUiHooks *operator->() const { return m_hooks.get(); }

private:
    std::shared_ptr<AnsweringUiHooks> m_hooks;
};

} // namespace tavrin
