/*
 * Keeps the single installed BilledProjects in a function-local static; install() swaps it in, and
 * current() hands out a non-owning pointer to it.
 */
#include "documents/BilledProjects.h"

namespace tavrin {

namespace {

std::shared_ptr<BilledProjects> &installed()
{
    // Function-local, so it is constructed on first use.
    static std::shared_ptr<BilledProjects> projects;
    return projects;
}

} // namespace

BilledProjects::~BilledProjects() = default;

BilledProjects *BilledProjects::current()
{
    return installed().get();
}

void BilledProjects::install(std::shared_ptr<BilledProjects> projects)
{
    installed() = std::move(projects);
}

} // namespace tavrin
