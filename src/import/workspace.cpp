// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/workspace.h"

#include "converter/programpaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Creates and removes the workspace folders one by one. QDir::mkdir fails for a folder that
// already exists, so the check after it turns that case into success, while a plain file of the
// same name remains a failure.
bool createFolder(const QString& path)
{
    return QDir().mkdir(path) || QFileInfo(path).isDir();
}

// A folder that is not there counts as a failure, like any other that stops
// the removal.
bool removeFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    return QDir(path).removeRecursively();
}

}  // namespace

bool createSiemensFolder(const QString& programDir)
{
    return createFolder(programPath(programDir, u"\\Siemens"));
}

bool createMenuFolder(const QString& programDir)
{
    return createFolder(programPath(programDir, u"\\Siemens\\Menu"));
}

bool createNokiaFolder(const QString& programDir)
{
    return createFolder(programPath(programDir, u"\\Nokia"));
}

bool createWorkspace(const QString& programDir)
{
    // "\Siemens" must precede its "\Menu", because mkdir makes a single level and fails when the
    // parent is missing.
    return createSiemensFolder(programDir) && createMenuFolder(programDir) && createNokiaFolder(programDir);
}

bool removeWorkspace(const QString& programDir)
{
    if (!removeFolder(programPath(programDir, u"\\Nokia")))
        return false;
    return removeFolder(programPath(programDir, u"\\Siemens"));
}
