// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/compose.h"

#include "import/nokiapicture.h"

// Turns three Nokia pictures into the Siemens screen pictures, passing them through the picture
// boxes. composeScreens loads, draws and saves one part after another and returns the first failed
// step. The background comes first because composeTopArea reads it back from bacNok.
QString backgroundSizeLabel(int picWidth)
{
    return QStringLiteral("<<%1x%2").arg(picWidth).arg(siemensBackgroundHeight);
}

// Rows 12 ... 143 of the Nokia background; at 175 its first column is dropped.
QString composeBackground(const ScreenBoxes& boxes, const QImage& nokiaBackground, int picWidth)
{
    boxes.bacNok.setPicture(nokiaBackground);
    const bool narrow = picWidth != screenWidth;
    // A picWidth of 160, say, is drawn and labelled as the narrow width; the number passed in
    // never reaches the box or the caption.
    boxes.bacSe.setWidth(narrow ? narrowBackgroundWidth : screenWidth);
    boxes.bacSe.draw(boxes.bacNok.image(), narrow ? -1 : 0, -backgroundRowOffset);
    return backgroundSizeLabel(narrow ? narrowBackgroundWidth : screenWidth);
}

void composeTopArea(const ScreenBoxes& boxes, const QImage& nokiaTopArea)
{
    boxes.eidPicNok.setPicture(nokiaTopArea);
    // The background is placed from row stretchedTopHeight down, and the stretched top area then
    // covers the rows above it, so the two together fill the box.
    boxes.eidPicSe.draw(boxes.bacNok.image(), 0, stretchedTopHeight);
    boxes.eidPicSe.drawStretched(boxes.eidPicNok.image(), 0, 0, screenWidth, stretchedTopHeight);
}

void composeBottomBar(const ScreenBoxes& boxes, const QImage& nokiaBottomBar)
{
    boxes.wildNok.setPicture(nokiaBottomBar);
    boxes.wldSe.setPicture(boxes.wildNok.picture());
}

ComposeResult composeScreens(const ScreenBoxes& boxes, const QString& programDir,
                             const QString& topNumber, const QString& backNumber,
                             const QString& bottomNumber, int picWidth)
{
    ComposeResult result;
    // One image serves all three loads; each picture is handed to its box before the next load
    // reuses it.
    QImage picture;
    result.step = loadNokiaPicture(Step::LoadBackground, programDir, backNumber, picture);
    if (!result.ok())
        return result;
    // The caption is set before the save, so a result whose save failed still carries it and
    // matches what the box shows.
    result.backgroundLabel = composeBackground(boxes, picture, picWidth);
    result.step = saveBox(boxes.bacSe, Step::SaveBackground, siemensBackgroundPath(programDir));
    if (!result.ok())
        return result;

    result.step = loadNokiaPicture(Step::LoadTopArea, programDir, topNumber, picture);
    if (!result.ok())
        return result;
    composeTopArea(boxes, picture);
    result.step = saveBox(boxes.eidPicSe, Step::SaveTopArea, siemensTopAreaPath(programDir));
    if (!result.ok())
        return result;
    // Nothing here draws into topt: it is saved as the caller left it, so the strip must be in the
    // box before this call.
    result.step = saveBox(boxes.topt, Step::SaveBanner, siemensBannerPath(programDir));
    if (!result.ok())
        return result;

    result.step = loadNokiaPicture(Step::LoadBottomBar, programDir, bottomNumber, picture);
    if (!result.ok())
        return result;
    composeBottomBar(boxes, picture);
    result.step = saveBox(boxes.wldSe, Step::SaveBottomBar, siemensBottomBarPath(programDir));
    return result;
}
