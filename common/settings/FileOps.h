#pragma once
// File operations shared by the station and the uninstaller.

#include <QString>
#include <functional>

// Removes the folder dir with everything in it, then the folder itself.
// Read-only and hidden files and folders are removed too: permissions are
// reset to the owner's before an entry is deleted or a folder is entered.
// A symbolic link is removed as a link; what it points to is never touched.
// onFile is called with the name (without folder) of every file the removal
// tried to delete, whether or not that succeeded. Entries that cannot be
// removed are skipped silently. Always returns true.
bool MyRemoveDir(const QString &dir, const std::function<void(const QString &fileName)> &onFile = {});
