#pragma once

#include <QString>

#include <memory>

namespace tavrin {

// How a document reaches the projects it billed when it marks their job
// events: the project must be loaded (which registers its job events) before
// the events are looked up, and written afterwards. The model's project store
// installs this; without it only job events already registered are marked and
// nothing is written.
class BilledProjects {
public:
    virtual ~BilledProjects();

    // Loads the project when it is not loaded yet; false when there is none.
    virtual bool loadProject(const QString &projectIdentifier) = 0;
    // Writes the project's file (without marking it changed for undo).
    virtual void writeProject(const QString &projectIdentifier) = 0;

    // Null until one is installed.
    static BilledProjects *current();
    static void install(std::shared_ptr<BilledProjects> projects);
};

} // namespace tavrin
