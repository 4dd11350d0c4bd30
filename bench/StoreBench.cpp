// Loading the whole stored data and rewriting one large project, each next to
// libplist alone parsing (or writing) the same property-list files. The ratio
// shows what the model adds on top of the file format: building objects,
// registries, the address-book synchronisation and the atomic writes.
#include "documents/DocumentsActivityStore.h"
#include "model/Client.h"
#include "model/ClientList.h"
#include "model/Project.h"
#include "platform/AddressBook.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "support/StoreWorkload.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <plist/plist.h>

namespace {

using namespace tavrin;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The heap in use, in megabytes: what the objects alive at the moment hold.
double heapInUseMegabytes()
{
    return double(mallinfo2().uordblks) / (1 << 20);
}

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM"); 0 elsewhere.
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

const bench::StoreWorkload &workload()
{
    static QTemporaryDir folder;
    static const bench::StoreWorkload written = bench::writeStoreWorkload(folder.path());
    return written;
}

// Seconds spent in each phase of the last load.
struct LoadPhases {
    double clientsAndAddressBook = 0;
    double projects = 0;
    double documentsAndPayments = 0;
};

// Everything a session reaches: the list with its address-book sync, every
// project, and every client's documents and payments.
LoadPhases loadWholeStore()
{
    LoadPhases phases;
    bench::useStoreWorkload(workload());
    DocumentsActivityStore::install();
    ClientList &list = ClientList::sharedInstance();
    Clock::time_point start = Clock::now();
    list.loadClientsAndSyncWithAddresssBook();
    phases.clientsAndAddressBook = secondsSince(start);
    start = Clock::now();
    for (const ClientPtr &client : list.realClients())
        client->loadProjects();
    phases.projects = secondsSince(start);
    start = Clock::now();
    for (const ClientPtr &client : list.realClients())
        benchmark::DoNotOptimize(client->payments());
    phases.documentsAndPayments = secondsSince(start);
    return phases;
}

void parseWithLibraryAlone(const QStringList &files)
{
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        plist_t tree = nullptr;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &tree);
        benchmark::DoNotOptimize(tree);
        plist_free(tree);
    }
}

void BM_StoreLoad(benchmark::State &state)
{
    const QStringList files = bench::storePropertyListFiles(workload());
    loadWholeStore(); // untimed: the first round pays for the heap's growth
    parseWithLibraryAlone(files);

    double ours = 0;
    double library = 0;
    double storeMegabytes = 0;
    LoadPhases phases;
    for (auto _ : state) {
        bench::useStoreWorkload(workload());
        const double heapBefore = heapInUseMegabytes();
        const Clock::time_point start = Clock::now();
        const LoadPhases last = loadWholeStore();
        const double elapsed = secondsSince(start);
        phases.clientsAndAddressBook += last.clientsAndAddressBook;
        phases.projects += last.projects;
        phases.documentsAndPayments += last.documentsAndPayments;
        storeMegabytes = heapInUseMegabytes() - heapBefore;
        ours += elapsed;

        const Clock::time_point libraryStart = Clock::now();
        parseWithLibraryAlone(files);
        library += secondsSince(libraryStart);
        state.SetIterationTime(elapsed);
    }
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ours_ms"] = ours / iterations * 1000;
    state.counters["libplist_ms"] = library / iterations * 1000;
    state.counters["ratio"] = library > 0 ? ours / library : 0;
    state.counters["files"] = double(files.size());
    state.counters["clients_ab_ms"] = phases.clientsAndAddressBook / iterations * 1000;
    state.counters["projects_ms"] = phases.projects / iterations * 1000;
    state.counters["documents_ms"] = phases.documentsAndPayments / iterations * 1000;
    state.counters["clients"] = double(ClientList::sharedInstance().realClients().size());
    state.counters["store_MB"] = storeMegabytes;
    state.counters["peak_MB"] = statusMegabytes("VmHWM");
}

// The library's own write of a tree it already holds, to a file replaced atomically.
void writeWithLibraryAlone(plist_t tree, const QString &path)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree, &bytes, &length);
    // The same atomic replacement as the model's writes, so both sides pay
    // for the same durability.
    (void)writeFileAtomically(path, QByteArray::fromRawData(bytes, int(length)));
    std::free(bytes);
}

void BM_StoreRewriteLargeProject(benchmark::State &state)
{
    loadWholeStore();
    const ProjectPtr project = Project::projectForId(workload().largeProjectId);
    if (!project) {
        state.SkipWithError("the large project is missing");
        return;
    }
    const QString path = Project::projectFilePathForId(project->uniqueIdentifier());
    const QString libraryPath = path + QStringLiteral(".library");
    const Expected<QByteArray> prepared = plist::serialize(project->dictionary());
    plist_t libraryTree = nullptr;
    plist_from_xml(prepared->constData(), uint32_t(prepared->size()), &libraryTree);

    double ours = 0;
    double library = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const Expected<void> written = project->writeProjectFile();
        const double elapsed = secondsSince(start);
        if (!written) {
            state.SkipWithError(written.errorMessage().toUtf8().constData());
            break;
        }
        ours += elapsed;
        const Clock::time_point libraryStart = Clock::now();
        writeWithLibraryAlone(libraryTree, libraryPath);
        library += secondsSince(libraryStart);
        state.SetIterationTime(elapsed);
    }
    plist_free(libraryTree);
    QFile::remove(libraryPath);
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ours_ms"] = ours / iterations * 1000;
    state.counters["libplist_ms"] = library / iterations * 1000;
    state.counters["ratio"] = library > 0 ? ours / library : 0;
    state.counters["events"] = double(project->jobEvents().size());
    state.counters["file_MB"] = double(prepared->size()) / (1 << 20);
}

BENCHMARK(BM_StoreLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRewriteLargeProject)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
