/*
 * Tests SaveLocation's two path checks against a real temporary tree. The tree has a
 * Data/Projects/Deep folder holding one empty file, a sibling Other folder, a symbolic link to
 * Data whose name has spaces, and a hard link to that file inside Other. Equivalence is expected
 * to follow both kinds of link. The error out-parameter is written only when a side is missing.
 * Ancestry accepts a descendant that does not exist yet and never counts the filesystem root.
 */
#include "foundation/SaveLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <unistd.h>

namespace tavrin {
namespace {

class SaveLocationPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed temporary folder would leave base empty, so SetUp stops here rather than
        // building the tree at the filesystem root.
        ASSERT_TRUE(root.isValid());
        base = root.path();
        ASSERT_TRUE(QDir().mkpath(base + "/Data/Projects/Deep"));
        ASSERT_TRUE(QDir().mkpath(base + "/Other"));
        QFile file(base + "/Data/Projects/Deep/file.plist");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // On Unix QFile::link makes a symbolic link; the space in its name puts a path with spaces
        // through both checks.
        ASSERT_TRUE(QFile::link(base + "/Data", base + "/Link to Data"));
        // QFile has no hard-link call, so POSIX link() is used, which returns 0 on success;
        // encodeName gives the bytes the filesystem expects for each path.
        ASSERT_EQ(::link(QFile::encodeName(base + "/Data/Projects/Deep/file.plist").constData(),
                      QFile::encodeName(base + "/Other/hard.plist").constData()),
            0);
    }

    QTemporaryDir root;
    QString base;
};

TEST_F(SaveLocationPaths, EquivalenceIsSameDeviceAndInode)
{
    const struct {
        const char *what;
        QString path;
        QString other;
        bool equivalent;
    } table[] = {
        { "itself", "/Data", "/Data", true },
        { "trailing slash and dot", "/Data", "/Data/./", true },
        { "through a symbolic link", "/Data", "/Link to Data", true },
        { "hard link", "/Data/Projects/Deep/file.plist", "/Other/hard.plist", true },
        { "siblings", "/Data", "/Other", false },
        { "missing other", "/Data", "/Missing", false },
        { "missing path", "/Missing", "/Data", false },
    };
    for (const auto &row : table) {
        // Seeded with a non-empty value so the check below can tell whether the call cleared or
        // left the error.
        QString error = QStringLiteral("stale");
        EXPECT_EQ(SaveLocation::qrnfIsPathEquivalentToPathError(base + row.path, base + row.other, &error),
            row.equivalent)
            << row.what;
        // Expected empty for every equivalent row and for non-equivalent rows with both paths
        // present; only the two "missing" rows must carry an error. For "siblings": equivalent
        // false, and "siblings" does not start with "missing", so an empty error is expected.
        EXPECT_EQ(error.isEmpty(), row.equivalent || !QString(row.what).startsWith("missing")) << row.what;
    }
}

TEST_F(SaveLocationPaths, AncestryWalksUpTheOtherPathButNeverTestsTheRoot)
{
    // Unlike the equivalence table, rows hold full paths, because the root rows need "/" itself
    // rather than a path under base.
    const struct {
        const char *what;
        QString path;
        QString other;
        bool ancestor;
    } table[] = {
        { "folder of a file", base + "/Data", base + "/Data/Projects/Deep/file.plist", true },
        { "itself", base + "/Data/Projects", base + "/Data/Projects", true },
        { "through a link", base + "/Data", base + "/Link to Data/Projects/Deep", true },
        { "a file not yet written", base + "/Data", base + "/Data/Projects/new.plist", true },
        { "child is no ancestor of its parent", base + "/Data/Projects", base + "/Data", false },
        { "sibling", base + "/Other", base + "/Data/Projects", false },
        { "the root", "/", base + "/Data/Projects", false },
        { "the root and itself", "/", "/", false },
    };
    // "itself" is true while "the root and itself" is false, so the root is refused before any
    // comparison is made.
    for (const auto &row : table)
        EXPECT_EQ(SaveLocation::qrnfIsPathAnsestorOfPathError(row.path, row.other), row.ancestor) << row.what;
}

} // namespace
} // namespace tavrin
