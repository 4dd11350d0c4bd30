#include "support/IsolatedEnvironment.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    // A platform the caller has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);

    // root lives until main returns, so the isolated folders last for every test.
    QTemporaryDir root;
    // Exit code 2 means the isolated folders could not be made.
    if (!tavrin::test::isolateEnvironment(root))
        return 2;

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
