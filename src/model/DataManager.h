#pragma once

namespace tavrin {

// The one process-wide gate on new entries in the class registries of job
// events, projects and to-dos. Check-in and the showing of conflicts close it
// while they unarchive copies that must not take the place of live objects.
class DataManager {
public:
    DataManager() = delete;

    static bool allowAdditionToStaticDictionaries();
    static void setAllowAdditionToStaticDictionaries(bool allow);
};

// Closes the gate for a scope and opens it again afterwards, so an early return
// cannot leave the registries closed for the rest of the process.
class ScopedClosedRegistryGate {
public:
    ScopedClosedRegistryGate();
    ~ScopedClosedRegistryGate();
    ScopedClosedRegistryGate(const ScopedClosedRegistryGate &) = delete;
    ScopedClosedRegistryGate &operator=(const ScopedClosedRegistryGate &) = delete;

private:
    bool m_previous;
};

} // namespace tavrin
