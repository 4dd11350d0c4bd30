#include "platform/LocalTimeZone.h"
#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    // The workloads write data folders, settings and names: never the user's.
    QTemporaryDir root;
    if (!tavrin::test::isolateEnvironment(root))
        return 2;
    QCoreApplication app(argc, argv);
    // As the programs do, so the figures are the ones a user gets.
    tavrin::LocalTimeZone::pin();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
