#pragma once

#include "documents/TVRTemplate.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavrin {

// The data service's one list of templates, loaded from the data folder's
// "Templates" in the order of the folder listing.
class TVRTemplateList {
public:
    TVRTemplateList();

    // Made (and loaded from disk) on first use; DocumentsContext::reset()
    // forgets it.
    static TVRTemplateList &sharedTemplateList();

    // The data folder's "Templates".
    static QString savePath();
    // This user's folder inside the system's temporary folder, where windows
    // show templates from.
    static QString tempSavePath();

    const std::vector<TVRTemplatePtr> &templates() const { return _templates; }
    void setTemplates(const std::vector<TVRTemplatePtr> &templates) { _templates = templates; }
    // An index past the end appends.
    void insertObjectInTemplatesAtIndex(const TVRTemplatePtr &newTemplate, qsizetype index);
    // false for an index outside the list.
    bool removeObjectFromTemplatesAtIndex(qsizetype index);
    qsizetype indexOfTemplateWithIdentifier(const QString &identifier) const;

    // Replaces the list by the templates of the folder. A folder's name is the
    // template's identifier; a template without a place of its own ("index"
    // absent or -1) goes after those loaded before it.
    void loadTemplates();
    void reloadTemplatesFromDisk();

    // The bundle's default invoice and report templates, appended and written.
    void installDefaultTemplates();

private:
    std::vector<TVRTemplatePtr> _templates;
};

} // namespace tavrin
