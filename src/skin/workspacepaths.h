// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the window's workspace in the program folder, written the
// Windows way and matched without regard to case (see programPath).
#pragma once

#include <QString>

QString siemensBackgroundPath(const QString& programDir);  // "\Siemens\Back.bmp"
QString siemensTopAreaPath(const QString& programDir);     // "\Siemens\EidPic.bmp"
QString siemensBannerPath(const QString& programDir);      // "\Siemens\Top.bmp"
QString siemensBottomBarPath(const QString& programDir);   // "\Siemens\Skin.bmp"
QString placeholderMaskPath(const QString& programDir);    // "\Siemens\Back1.bmp"
QString tempSkinPath(const QString& programDir);           // "\Siemens\Temp.mbm"
