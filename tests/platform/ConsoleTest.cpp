/*
 * Checks the process-wide console line output: a ConsoleCapture collects lines while it lives and
 * hands back to the sink that was there before it, a sink may replace the sink or write lines
 * while it runs, lines written from several threads are all kept, and with no sink a line is
 * written to standard error. Tests that install their own sink with setConsoleSink put back the
 * returned one before the capture ends.
 */
#include "platform/Console.h"

#include "support/ConsoleCapture.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <gmock/gmock.h>
#include <thread>
#include <unistd.h>

namespace tavrin {
namespace {

using ::testing::ElementsAre;

TEST(Console, CaptureCollectsLinesAndRestoresThePreviousSink)
{
    // The outer capture must get the lines written before and after the inner one, and none of the
    // inner one's.
    ConsoleCapture outer;
    consoleLine(QStringLiteral("server: before"));
    {
        ConsoleCapture inner;
        consoleLine(QStringLiteral("client: inside"));
        EXPECT_THAT(inner.lines(), ElementsAre(QStringLiteral("client: inside")));
    }
    consoleLine(QStringLiteral("server: after"));
    EXPECT_THAT(
        outer.lines(), ElementsAre(QStringLiteral("server: before"), QStringLiteral("server: after")));
}

TEST(Console, ASinkMayWriteConsoleLinesItself)
{
    ConsoleCapture capture;
    // The returned sink is the capture's, since the capture installed one; keeping it lets the
    // test restore it at the end.
    const ConsoleSink previous = setConsoleSink([](const QString &line) {
        setConsoleSink({}); // the sink may also be replaced while it runs
        consoleLine(QStringLiteral("echo ") + line);
    });
    ASSERT_TRUE(previous);
    // The relaying sink calls the capture's sink directly, so exactly one line reaches the
    // capture, with the prefix added.
    setConsoleSink([&previous](const QString &line) { previous(QStringLiteral("relayed ") + line); });
    consoleLine(QStringLiteral("x"));
    setConsoleSink(previous);
    EXPECT_THAT(capture.lines(), ElementsAre(QStringLiteral("relayed x")));
}

TEST(Console, LinesFromManyThreadsAreAllKept)
{
    ConsoleCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                consoleLine(QStringLiteral("server: %1/%2").arg(t).arg(i));
        });
    for (auto &thread : threads)
        thread.join();
    // Four threads of 250 lines each: 4 × 250 = 1000, so no line may be lost to concurrent writes.
    EXPECT_EQ(capture.lines().size(), 1000);
}

// Without a sink the line goes to standard error, whole and UTF-8 encoded.
TEST(Console, WithoutASinkLinesGoToStandardError)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Flushing first keeps output buffered earlier by stdio from landing in the temporary file
    // once descriptor 2 points at it.
    std::fflush(stderr);
    // The duplicate keeps the real standard error open so it can be put back after the line is
    // written.
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(file.handle(), STDERR_FILENO), 0);

    // Clearing the sink sends consoleLine to its fallback; the previous sink is put back straight
    // after so later tests still capture.
    const ConsoleSink previous = setConsoleSink({});
    consoleLine(QStringLiteral("server: caf\u00e9 \u20ac"));
    setConsoleSink(previous);

    // Flush before restoring descriptor 2, or buffered bytes would go to the real standard error
    // instead of the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile written(file.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The expected bytes are the UTF-8 encoding of the line followed by a single newline.
    EXPECT_EQ(written.readAll(), QByteArray("server: caf\xc3\xa9 \xe2\x82\xac\n"));
}

} // namespace
} // namespace tavrin
