// SPDX-License-Identifier: GPL-3.0-or-later

#include "skin/workspacepaths.h"

#include "converter/programpaths.h"

// Names the fixed files of the Siemens workspace folder by handing programPath the program folder
// and a name with a leading backslash, kept in the Windows form whatever the platform.
QString siemensBackgroundPath(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Back.bmp");
}

QString siemensTopAreaPath(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\EidPic.bmp");
}

QString siemensBannerPath(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Top.bmp");
}

QString siemensBottomBarPath(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Skin.bmp");
}

QString placeholderMaskPath(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Back1.bmp");
}

QString tempSkinPath(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Temp.mbm");
}
