/*
 * Scripted answers wait in a queue, and each question() call takes the oldest one, turning button
 * text into an index among the buttons offered. Alerts, questions with their resolved answer, and
 * the progress state are stored for the test to check. ScopedAnsweringUiHooks creates one shared
 * instance, installs it on construction and installs nullptr on destruction.
 */
#include "support/AnsweringUiHooks.h"

#include <gtest/gtest.h>

namespace tavrin {

void AnsweringUiHooks::answerNext(const QString &buttonText)
{
    m_answers.emplace_back(buttonText);
}

void AnsweringUiHooks::answerNext(int buttonIndex)
{
    m_answers.emplace_back(buttonIndex);
}

void AnsweringUiHooks::alert(AlertStyle style, const QString &title, const QString &message)
{
    m_alerts.push_back(Alert { style, title, message });
}

int AnsweringUiHooks::question(const QString &title, const QString &message, const QStringList &buttons)
{
    // Used when the queue is empty, or when a text answer matches none of the buttons.
    int answer = m_defaultAnswer;
    if (!m_answers.empty()) {
        const auto next = m_answers.front();
        m_answers.pop_front();
        if (const auto *index = std::get_if<int>(&next)) {
            answer = *index;
        } else {
            const QString &text = std::get<QString>(next);
            // indexOf gives -1 when the text is absent; for example, "No" against {"Yes", "No"}
            // gives 1.
            answer = static_cast<int>(buttons.indexOf(text));
            if (answer < 0) {
                ADD_FAILURE() << "question \"" << message.toStdString() << "\" has no button \""
                              << text.toStdString()
                              << "\"; it offers: " << buttons.join(QStringLiteral(", ")).toStdString();
                // After the failure is recorded, the caller still gets a usable index, so the test
                // runs on.
                answer = m_defaultAnswer;
            }
        }
    }
    // The recorded answer is the resolved index, even when it is the default.
    m_questions.push_back(Question { title, message, buttons, answer });
    return answer;
}

void AnsweringUiHooks::progressShow(const QString &message, double maxValue)
{
    m_progressVisible = true;
    m_progressMessage = message;
    m_progressMax = maxValue;
    // Each show starts the count again at zero, so increments from an earlier run do not carry
    // over.
    m_progressValue = 0;
}

void AnsweringUiHooks::progressSetMessage(const QString &message)
{
    m_progressMessage = message;
}

void AnsweringUiHooks::progressIncrement(double by)
{
    m_progressValue += by;
}

void AnsweringUiHooks::progressHide()
{
    m_progressVisible = false;
}

ScopedAnsweringUiHooks::ScopedAnsweringUiHooks()
    : m_hooks(std::make_shared<AnsweringUiHooks>())
{
    UiHooks::install(m_hooks);
}

ScopedAnsweringUiHooks::~ScopedAnsweringUiHooks()
{
    UiHooks::install(nullptr);
}

} // namespace tavrin
