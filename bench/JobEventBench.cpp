// A project-sized job-event tree: 20,000 events three levels deep. Each
// benchmark reports its time per event ("per_event"), so the figures compare
// with the other benchmarks of single events.
#include "model/JobEventGroup.h"
#include "model/ModelContext.h"
#include "platform/PropertyList.h"
#include "support/JobEventTree.h"

#include <benchmark/benchmark.h>

namespace {

using tavrin::JobEventGroup;
using tavrin::JobEventList;
using tavrin::JobEventPtr;

// Events in each generated tree; reportPerEvent multiplies the iteration count by this, so
// changing it rescales every per-event figure without touching the loops.
constexpr int kEvents = 20000;

// Turns a run's totals into per-event figures: items processed is iterations times kEvents, and
// per_event is an inverted rate, so it shows seconds per event. For example, 10 iterations over
// 20,000 events in 2 s give 2 / 200,000 = 10 µs per event.
void reportPerEvent(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["per_event"] = benchmark::Counter(
        double(state.iterations()) * kEvents, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The tree is built once, on first use, and then shared read-only by the sum and write/read
// benchmarks. The model context is reset just before building, so the tree is made in a fresh
// context.
const JobEventList &sharedTree()
{
    static const JobEventList tree = [] {
        tavrin::ModelContext::reset();
        return tavrin::bench::makeJobEventTree(kEvents);
    }();
    return tree;
}

void BM_JobEventTreeBuild(benchmark::State &state)
{
    for (auto _ : state) {
        JobEventList tree = tavrin::bench::makeJobEventTree(kEvents);
        benchmark::DoNotOptimize(tree.data());
        // Only the building is timed. Clearing the list and resetting the model context are
        // paused, so each iteration starts from an empty context and the teardown stays out of the
        // figure.
        state.PauseTiming();
        tree.clear();
        tavrin::ModelContext::reset();
        state.ResumeTiming();
    }
    reportPerEvent(state);
}
BENCHMARK(BM_JobEventTreeBuild)->Unit(benchmark::kMillisecond);

void BM_JobEventTreeSum(benchmark::State &state)
{
    const JobEventList &tree = sharedTree();
    for (auto _ : state) {
        double total = 0;
        for (const JobEventPtr &top : tree) {
            // Adds five derived money values of each top-level event. Deeper events count only
            // through what these accessors derive from them.
            total += top->jobEventEarnings() + top->jobEventBalance() + top->earningsFromTaxes1()
                + top->earningsFromCompoundedTaxes2() + top->jobEventPaid();
            // The time value is not added to the total, so DoNotOptimize is what keeps the call
            // from being dropped.
            benchmark::DoNotOptimize(top->jobEventTime());
        }
        benchmark::DoNotOptimize(total);
    }
    reportPerEvent(state);
}
BENCHMARK(BM_JobEventTreeSum)->Unit(benchmark::kMillisecond);

// Dictionary form; with argument 1 also through the binary property-list file
// format, as the project file holds it (argument 0 shows the model's own share).
void BM_JobEventTreeDictionaryWriteRead(benchmark::State &state)
{
    const JobEventList &tree = sharedTree();
    const bool throughFile = state.range(0) != 0;
    for (auto _ : state) {
        QVariantList stored;
        for (const JobEventPtr &top : tree)
            stored.append(top->dictionary());
        if (throughFile) {
            const auto bytes = tavrin::plist::serialize(stored, tavrin::plist::Format::Binary);
            stored = tavrin::plist::parse(*bytes, QStringLiteral("bench"))->toList();
        }
        JobEventList read;
        for (const QVariant &dictionary : stored)
            read.push_back(JobEventGroup::jobEventByTypeWithDictionary(5, dictionary.toMap()));
        benchmark::DoNotOptimize(read.data());
        state.PauseTiming();
        read.clear();
        state.ResumeTiming();
    }
    reportPerEvent(state);
}
BENCHMARK(BM_JobEventTreeDictionaryWriteRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JobEventTreeKeyedWriteRead(benchmark::State &state)
{
    const JobEventList &tree = sharedTree();
    for (auto _ : state) {
        JobEventList read;
        for (const JobEventPtr &top : tree)
            read.push_back(JobEventGroup::initWithData(top->data()));
        benchmark::DoNotOptimize(read.data());
        state.PauseTiming();
        read.clear();
        state.ResumeTiming();
    }
    reportPerEvent(state);
}
BENCHMARK(BM_JobEventTreeKeyedWriteRead)->Unit(benchmark::kMillisecond);

} // namespace
