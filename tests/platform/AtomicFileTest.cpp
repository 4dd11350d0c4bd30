/*
 * Tests writeFileAtomically and readWholeFile. Writes must create missing folders and replace
 * content without leaving temporaries, failures must name the path, and reads must refuse anything
 * over a byte limit, even from a device that reports no size. The last test runs a separate writer
 * program again and again, reads its progress lines, kills it at varying moments, and checks that
 * the property list on disk is always one whole generation: either the last one committed or the
 * one being written.
 */
#include "platform/AtomicFile.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <gmock/gmock.h>
#include <sys/types.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

QByteArray contents(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(AtomicFileWrite, CreatesFoldersAndReplacesContentWithoutLeavingTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/Client List.plist"));
    // Goes from large to empty, so each write replaces a longer file with a shorter one; the empty
    // array must also give an empty file.
    for (const QByteArray &bytes : { QByteArray(100000, 'x'), QByteArray("short"), QByteArray() }) {
        ASSERT_TRUE(writeFileAtomically(path, bytes).hasValue());
        EXPECT_EQ(contents(path), bytes);
    }
    // Hidden is included so a leftover temporary with a leading dot would show.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Client List.plist") });
}

TEST(AtomicFileWrite, RefusesPathsItCannotWriteAndNamesThem)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    put(blocker, "keep me");

    // A path that is an existing folder, and a path under a plain file. Both must fail, the folder
    // must survive, and the blocker must keep its bytes.
    for (const QString &path : QStringList { folder, blocker + QStringLiteral("/inside.plist") }) {
        SCOPED_TRACE(path.toStdString());
        Expected<void> written = writeFileAtomically(path, "data");
        ASSERT_FALSE(written.hasValue());
        EXPECT_THAT(written.errorMessage().toStdString(), HasSubstr(path.toStdString()));
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(contents(blocker), QByteArray("keep me"));
}

TEST(AtomicFileRead, ReadsUpToTheLimitAndRefusesMore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sized"));
    put(path, QByteArray(4096, 'z'));
    const struct {
        qint64 limit;
        bool accepted;
    } cases[] = { { 4096, true }, { 1 << 20, true }, { 4095, false }, { 0, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        Expected<QByteArray> read = readWholeFile(path, c.limit);
        ASSERT_EQ(read.hasValue(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*read, QByteArray(4096, 'z'));
        } else {
            EXPECT_THAT(read.errorMessage().toStdString(), HasSubstr(path.toStdString()));
            EXPECT_THAT(read.errorMessage().toStdString(), HasSubstr("larger"));
        }
    }
}

// A device reports no size; the limit must still hold while reading.
TEST(AtomicFileRead, StopsAnEndlessSourceAtTheLimit)
{
    // The limit is 3 << 20 bytes, 3 MiB. /dev/zero never ends, so only the limit checked while
    // reading stops it.
    Expected<QByteArray> read = readWholeFile(QStringLiteral("/dev/zero"), 3 << 20);
    ASSERT_FALSE(read.hasValue());
    EXPECT_THAT(read.errorMessage().toStdString(), HasSubstr("larger"));
}

TEST(AtomicFileRead, NamesWhatItCannotRead)
{
    QTemporaryDir dir;
    // A missing file and a directory, both of which must be named in the error.
    for (const QString &path : { dir.filePath(QStringLiteral("absent")), dir.path() }) {
        Expected<QByteArray> read = readWholeFile(path);
        ASSERT_FALSE(read.hasValue());
        EXPECT_THAT(read.errorMessage().toStdString(), HasSubstr(path.toStdString()));
    }
}

// ---- a writer killed mid-save ----------------------------------------------------------------

struct ChildReport {
    // Highest generation seen in a "writing N" line; -1 means none seen yet.
    qint64 lastStarted = -1;
    // Highest generation seen in a "committed N" line; the test seeds it with the generation
    // already on disk.
    qint64 lastCommitted = -1;
};

// Expects lines of the form "<word> <number>"; other shapes and other words are ignored. max keeps
// the highest number, whatever order the lines come in.
void readReport(const QByteArray &line, ChildReport &report)
{
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 2)
        return;
    const qint64 generation = parts[1].toLongLong();
    if (parts[0] == "writing")
        report.lastStarted = std::max(report.lastStarted, generation);
    else if (parts[0] == "committed")
        report.lastCommitted = std::max(report.lastCommitted, generation);
}

// Whatever moment the writer dies at, the file is the last committed
// generation or the one being written, complete and parseable.
TEST(AtomicFileInterruptedSave, AKilledWriterLeavesEitherTheOldOrTheNewFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Project.plist"));
    // 2 << 20 bytes, a 2 MiB payload.
    const qsizetype payloadBytes = 2 << 20;
    // Generation 0, its payload filled with 'O'.
    ASSERT_TRUE(plist::writeFile(path,
        QVariantMap { { QStringLiteral("generation"), qint64(0) },
            { QStringLiteral("payload"), QByteArray(payloadBytes, 'O') } })
                    .hasValue());

    qint64 lastGeneration = 0;
    int killedMidWrite = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(QStringLiteral(TAVRIN_ATOMIC_WRITER_CHILD),
            { path, QString::number(lastGeneration + 1), QString::number(payloadBytes) });
        ASSERT_TRUE(child.waitForStarted(30000));

        // One to four progress lines: the kill lands inside a write (after
        // "writing") or while the next one is prepared (after "committed").
        ChildReport report;
        // The file already holds lastGeneration, so that counts as committed.
        report.lastCommitted = lastGeneration;
        // 1 + round % 4 is between 1 and 4: round 0 waits for one line, round 5 for two. The inner
        // loop may read more lines than that before the kill.
        for (int lines = 0; lines < 1 + round % 4;) {
            if (!child.canReadLine()) {
                ASSERT_TRUE(child.waitForReadyRead(30000))
                    << "the writer stopped: " << child.readAllStandardError().toStdString();
            }
            while (child.canReadLine()) {
                readReport(child.readLine(), report);
                ++lines;
            }
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        // Lines written before the kill but not yet read are parsed as well.
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            readReport(line, report);
        // The writer died after starting a generation and before committing it.
        if (report.lastStarted > report.lastCommitted)
            ++killedMidWrite;

        Expected<QVariant> read = plist::readFile(path);
        ASSERT_TRUE(read.hasValue()) << read.errorMessage().toStdString();
        const QVariantMap value = read->toMap();
        const qint64 generation = value.value(QStringLiteral("generation")).toLongLong();
        EXPECT_GE(generation, report.lastCommitted);
        EXPECT_LE(generation, std::max(report.lastStarted, report.lastCommitted));
        const QByteArray payload = value.value(QStringLiteral("payload")).toByteArray();
        ASSERT_EQ(payload.size(), payloadBytes);
        // Odd generations are filled with 'N' and even ones with 'O'; every byte must match, so a
        // file mixing two generations fails.
        EXPECT_EQ(payload.count(generation % 2 ? 'N' : 'O'), payloadBytes);
        // The next writer starts above any generation started in this round, even one never
        // committed, so the bounds above stay valid.
        lastGeneration = std::max(generation, report.lastStarted);
    }
    // Half the rounds kill right after "writing"; the test is only worth it if
    // some of those landed before the commit.
    EXPECT_GT(killedMidWrite, 0);
}

} // namespace
} // namespace tavrin
