#pragma once

#include <QString>

namespace tavrin {

// The data folder: the user default "RootDirectory" when it is set (a leading
// "~" stands for the home folder), else the XDG data folder ($XDG_DATA_HOME,
// else ~/.local/share) + "/QRN Software"; then + "/Tavrin". Read afresh at
// every call, so a changed default or environment is seen at once. The folder
// is not created here; writers create what they write into.
QString dataFolderPath();

// The root above the data folder (without "/Tavrin"), by the same rule.
QString dataFolderRootPath();

} // namespace tavrin
