#include "foundation/QRNFThreading.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <vector>

namespace tavrin::QRNFThreading {

namespace {

std::mutex LockObject;
std::vector<std::shared_ptr<void>> releaseList;
bool releaseScheduled = false;

} // namespace

void qrnfReleaseOnMainThread(std::shared_ptr<void> object)
{
    qrnfAddObjectToRelease(std::move(object));
}

void qrnfAddObjectToRelease(std::shared_ptr<void> object)
{
    const std::lock_guard<std::mutex> lock(LockObject);
    releaseList.push_back(std::move(object));
    if (releaseScheduled)
        return;
    // Without an application there is no main loop yet; the list waits for an
    // explicit qrnfReleaseObjects or for the next addition once one exists.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    releaseScheduled = QMetaObject::invokeMethod(
        application, [] { qrnfReleaseObjects(); }, Qt::QueuedConnection);
}

void qrnfReleaseObjects()
{
    std::vector<std::shared_ptr<void>> releasing;
    {
        const std::lock_guard<std::mutex> lock(LockObject);
        releasing.swap(releaseList);
        releaseScheduled = false;
    }
    releasing.clear();
}

} // namespace tavrin::QRNFThreading
