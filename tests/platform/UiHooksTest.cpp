/*
 * Checks the two ways UI prompts are answered when no window is shown. With nothing installed,
 * UiHooks::current() turns alerts and questions into console lines and answers every question with
 * its first button. A ScopedAnsweringUiHooks installs a recording replacement for as long as it
 * lives. That replacement answers from a queue filled by answerNext, by button text or index, and
 * falls back to a default answer once the queue is empty. It also records each alert, question and
 * progress change so tests can inspect them afterwards.
 */
#include "platform/UiHooks.h"

#include "support/AnsweringUiHooks.h"
#include "support/ConsoleCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

namespace tavrin {
namespace {

using ::testing::ElementsAre;

// Three buttons, so "Delete" is index 1 and "Cancel" is index 2 in the answer tests.
const QStringList kButtons = { QStringLiteral("Keep"), QStringLiteral("Delete"), QStringLiteral("Cancel") };

// Only alerts and questions produce console lines; the three progress calls add nothing. An alert
// with an empty title prints its message alone. A question prints the title and message with the
// chosen button in brackets, here the first one, index 0.
TEST(UiHooksConsole, AlertsAndQuestionsBecomeConsoleLinesAndTakeTheDefault)
{
    ConsoleCapture capture;
    UiHooks &hooks = UiHooks::current();
    hooks.alert(UiHooks::AlertStyle::Warning, QStringLiteral("Backup failed"), QStringLiteral("Disk full"));
    hooks.alert(UiHooks::AlertStyle::Informational, QString(), QStringLiteral("Only a message"));
    hooks.progressShow(QStringLiteral("Copying"), 10);
    hooks.progressIncrement(1);
    hooks.progressHide();
    EXPECT_EQ(hooks.question(QStringLiteral("Delete?"), QStringLiteral("Remove 3 events"), kButtons), 0);

    EXPECT_THAT(capture.lines(),
        ElementsAre(QStringLiteral("Backup failed: Disk full"), QStringLiteral("Only a message"),
            QStringLiteral("Delete?: Remove 3 events [Keep]")));
}

TEST(UiHooksInstall, InstalledHooksAnswerUntilRemoved)
{
    {
        ScopedAnsweringUiHooks answering;
        // While the scope lives, current() is the installed object, reached through the guard's
        // operator*.
        EXPECT_EQ(&UiHooks::current(), &*answering);
    }
    // Once the guard is destroyed, current() no longer yields an AnsweringUiHooks, so the
    // installation does not outlive its scope.
    EXPECT_EQ(dynamic_cast<AnsweringUiHooks *>(&UiHooks::current()), nullptr);
}

TEST(AnsweringUiHooks, AnswersQueuedByTextOrIndexThenTheDefault)
{
    ScopedAnsweringUiHooks ui;
    ui->answerNext(QStringLiteral("Delete"));
    ui->answerNext(2);
    UiHooks &hooks = UiHooks::current();

    // The queued text "Delete" resolves to index 1 in kButtons. The next question takes the queued
    // index 2. The third finds the queue empty and gets the default 0.
    EXPECT_EQ(hooks.question(QStringLiteral("t1"), QStringLiteral("m1"), kButtons), 1);
    EXPECT_EQ(hooks.question(QStringLiteral("t2"), QStringLiteral("m2"), kButtons), 2);
    EXPECT_EQ(hooks.question(QStringLiteral("t3"), QStringLiteral("m3"), kButtons), 0);
    ui->setDefaultAnswer(1);
    EXPECT_EQ(hooks.question(QStringLiteral("t4"), QStringLiteral("m4"), kButtons), 1);

    // Every question is recorded with its message, its buttons and the answer given, in the order
    // asked.
    ASSERT_EQ(ui->questions().size(), 4u);
    EXPECT_EQ(ui->questions()[0].message, QStringLiteral("m1"));
    EXPECT_EQ(ui->questions()[0].buttons, kButtons);
    EXPECT_EQ(ui->questions()[1].answer, 2);
    EXPECT_EQ(ui->pendingAnswers(), 0);
}

TEST(AnsweringUiHooks, AnsweringWithAMissingButtonFailsTheTest)
{
    ScopedAnsweringUiHooks ui;
    ui->answerNext(QStringLiteral("Erase"));
    // EXPECT_NONFATAL_FAILURE passes only if the call raises a non-fatal test failure whose text
    // contains the quoted substring.
    EXPECT_NONFATAL_FAILURE(UiHooks::current().question(QStringLiteral("t"), QStringLiteral("m"), kButtons),
        "has no button \"Erase\"");
}

TEST(AnsweringUiHooks, RecordsAlertsAndProgress)
{
    ScopedAnsweringUiHooks ui;
    UiHooks &hooks = UiHooks::current();
    hooks.alert(UiHooks::AlertStyle::Critical, QStringLiteral("Title"), QStringLiteral("Message"));
    hooks.progressShow(QStringLiteral("Importing"), 4);
    hooks.progressIncrement(1);
    hooks.progressIncrement(2);
    hooks.progressSetMessage(QStringLiteral("Almost"));

    ASSERT_EQ(ui->alerts().size(), 1u);
    EXPECT_EQ(ui->alerts()[0].style, UiHooks::AlertStyle::Critical);
    EXPECT_EQ(ui->alerts()[0].title, QStringLiteral("Title"));
    EXPECT_TRUE(ui->progressVisible());
    EXPECT_EQ(ui->progressMessage(), QStringLiteral("Almost"));
    EXPECT_EQ(ui->progressMaxValue(), 4);
    // The two increments of 1 and 2 add up to 3, and the maximum of 4 comes from progressShow.
    EXPECT_EQ(ui->progressValue(), 3);
    hooks.progressHide();
    EXPECT_FALSE(ui->progressVisible());
}

} // namespace
} // namespace tavrin
