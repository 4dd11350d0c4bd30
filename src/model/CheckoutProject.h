#pragma once

#include "model/Project.h"

namespace tavrin {

// The project of a check-out: a second project object made from a live
// project's stored dictionary, carrying the same identifiers. It behaves as a
// Project except that neither it nor anything it holds enters the class-wide
// registries of projects, job events, to-dos or attached files, so the copy can
// never take the place of the live objects there.
class CheckoutProject : public Project {
public:
    CheckoutProject();
    ~CheckoutProject() override;

    QString className() const override;

    // A copy is never registered, so none is ever found.
    static ProjectPtr projectForId(const QString &identifier);
    static void addProject(const ProjectPtr &project);
    static void removeProject(const ProjectPtr &project);
    static void replaceProjectWithProject(const ProjectPtr &oldProject, const ProjectPtr &newProject);

    // Reads with the registries' gate closed, so the groups' children, the
    // to-dos and the attached files stay out of the registries too.
    void loadWithDictionary(const QVariantMap &dictionary) override;
    // The event joins the copy's own table with the copy as its delegate; its
    // project link and discount are left as they are.
    void insertInJobEventsAtIndex(const JobEventPtr &event, qsizetype index) override;

protected:
    bool entersClassRegistries() const override { return false; }
};

} // namespace tavrin
