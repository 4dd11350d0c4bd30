#pragma once

#include <memory>

namespace tavrin::QRNFThreading {

// Hands a reference over to the main thread, so that an object made or last
// used on another thread is destroyed on the main thread. Any thread may call
// these; the list of waiting objects is guarded by one lock.

// Takes over `object` (the caller keeps no reference through it).
void qrnfReleaseOnMainThread(std::shared_ptr<void> object);
// Adds a reference to the list; the first addition to an empty list schedules
// qrnfReleaseObjects on the application's event loop.
void qrnfAddObjectToRelease(std::shared_ptr<void> object);
// Drops every listed reference. The references are dropped after the lock is
// let go, so a destructor may itself hand objects over.
void qrnfReleaseObjects();

} // namespace tavrin::QRNFThreading
