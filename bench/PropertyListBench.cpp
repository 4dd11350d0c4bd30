// Writing and reading a large project through our property-list layer, next to
// the library alone doing the same on a tree it already holds. The ratio shows
// what the QVariant conversion, the date handling and the input checks cost.
#include "platform/PropertyList.h"
#include "support/ProjectTree.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <plist/plist.h>

namespace {

using tavrin::plist::Format;
using Clock = std::chrono::steady_clock;

const QVariantMap &projectTree()
{
    static const QVariantMap tree = tavrin::bench::makeProjectTree();
    return tree;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One write and one read through the library alone.
void libraryRoundTrip(plist_t tree, Format format)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_t back = nullptr;
    if (format == Format::Xml) {
        plist_to_xml(tree, &bytes, &length);
        plist_from_xml(bytes, length, &back);
    } else {
        plist_to_bin(tree, &bytes, &length);
        plist_from_bin(bytes, length, &back);
    }
    std::free(bytes);
    benchmark::DoNotOptimize(back);
    plist_free(back);
}

void BM_PropertyListWriteRead(benchmark::State &state, Format format)
{
    const QVariantMap &tree = projectTree();
    const tavrin::Expected<QByteArray> prepared = tavrin::plist::serialize(tree, format);
    if (!prepared) {
        state.SkipWithError(prepared.errorMessage().toUtf8().constData());
        return;
    }
    plist_t libraryTree = nullptr; // built once, outside the timing
    if (format == Format::Xml)
        plist_from_xml(prepared->constData(), uint32_t(prepared->size()), &libraryTree);
    else
        plist_from_bin(prepared->constData(), uint32_t(prepared->size()), &libraryTree);

    // One untimed round of each first, so neither pays for the heap's first growth.
    benchmark::DoNotOptimize(tavrin::plist::parse(*prepared, QStringLiteral("bench")));
    libraryRoundTrip(libraryTree, format);

    double ours = 0;
    double library = 0;
    qint64 fileBytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const tavrin::Expected<QByteArray> bytes = tavrin::plist::serialize(tree, format);
        const tavrin::Expected<QVariant> back = tavrin::plist::parse(*bytes, QStringLiteral("bench"));
        benchmark::DoNotOptimize(back);
        const double elapsed = secondsSince(start);
        ours += elapsed;
        fileBytes = bytes->size();
        if (!back) {
            state.SkipWithError(back.errorMessage().toUtf8().constData());
            break;
        }

        const Clock::time_point libraryStart = Clock::now();
        libraryRoundTrip(libraryTree, format);
        library += secondsSince(libraryStart);
        state.SetIterationTime(elapsed);
    }
    plist_free(libraryTree);

    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ours_ms"] = ours / iterations * 1000;
    state.counters["libplist_ms"] = library / iterations * 1000;
    state.counters["ratio"] = library > 0 ? ours / library : 0;
    state.counters["file_MB"] = double(fileBytes) / (1 << 20);
}

BENCHMARK_CAPTURE(BM_PropertyListWriteRead, Xml, Format::Xml)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PropertyListWriteRead, Binary, Format::Binary)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
