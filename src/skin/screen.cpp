// SPDX-License-Identifier: GPL-3.0-or-later

#include "skin/screen.h"

// Builds the seven picture boxes at their fixed sizes and lends them out together as references.
ScreenBoxSet::ScreenBoxSet(const QImage& banner)
    : eidPicNok(screenWidth, nokiaTopHeight),
      bacNok(screenWidth, nokiaBackgroundHeight),
      wildNok(screenWidth, barHeight),
      eidPicSe(screenWidth, siemensTopHeight),
      bacSe(screenWidth, siemensBackgroundHeight),
      wldSe(screenWidth, barHeight),
      topt(screenWidth, bootStripHeight, Qt::white)
{
    topt.setAutoSize(true);
    // An empty picture would shrink the auto-sized strip to nothing.
    if (!banner.isNull())
        topt.setPicture(banner);
}

ScreenBoxes ScreenBoxSet::boxes()
{
    // These references point into this set, so it must outlive the ScreenBoxes it returns.
    return {eidPicNok, bacNok, wildNok, eidPicSe, bacSe, wldSe, topt};
}
