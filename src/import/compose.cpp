#include "import/compose.h"

#include "converter/programpaths.h"
#include "import/nokiapicture.h"

namespace {

StepResult loadInto(PictureBox& box, Step step, const QString& programDir, const QString& number)
{
    const std::optional<QImage> picture = loadNokiaPicture(programDir, number);
    if (!picture)
        return StepResult::failure(step, nokiaPicturePath(programDir, number), number);
    box.setPicture(*picture);
    return StepResult::success();
}

StepResult saveBox(const PictureBox& box, Step step, const QString& path)
{
    if (!box.save(path))
        return StepResult::failure(step, path);
    return StepResult::success();
}

// Rows 12 ... 143 of the Nokia background; at 175 its first column is dropped.
QString drawSiemensBackground(const ScreenBoxes& boxes, int picWidth)
{
    const bool narrow = picWidth != screenWidth;
    boxes.bacSe.setWidth(narrow ? narrowBackgroundWidth : screenWidth);
    boxes.bacSe.draw(boxes.bacNok.image(), narrow ? -1 : 0, -backgroundRowOffset);
    return backgroundSizeLabel(narrow ? narrowBackgroundWidth : screenWidth);
}

void drawSiemensTopArea(const ScreenBoxes& boxes)
{
    boxes.eidPicSe.draw(boxes.bacNok.image(), 0, stretchedTopHeight);
    boxes.eidPicSe.drawStretched(boxes.eidPicNok.image(), 0, 0, screenWidth, stretchedTopHeight);
}

}  // namespace

QString backgroundSizeLabel(int picWidth)
{
    return QStringLiteral("<<%1x%2").arg(picWidth).arg(siemensBackgroundHeight);
}

ComposeResult composeScreens(const ScreenBoxes& boxes, const QString& programDir,
                             const QString& topNumber, const QString& backNumber,
                             const QString& bottomNumber, int picWidth)
{
    ComposeResult result;
    result.step = loadInto(boxes.bacNok, Step::LoadBackground, programDir, backNumber);
    if (!result.ok())
        return result;
    result.backgroundLabel = drawSiemensBackground(boxes, picWidth);
    result.step = saveBox(boxes.bacSe, Step::SaveBackground, siemensBackgroundPath(programDir));
    if (!result.ok())
        return result;

    result.step = loadInto(boxes.eidPicNok, Step::LoadTopArea, programDir, topNumber);
    if (!result.ok())
        return result;
    drawSiemensTopArea(boxes);
    result.step = saveBox(boxes.eidPicSe, Step::SaveTopArea, siemensTopAreaPath(programDir));
    if (!result.ok())
        return result;
    result.step = saveBox(boxes.topt, Step::SaveBanner, siemensBannerPath(programDir));
    if (!result.ok())
        return result;

    result.step = loadInto(boxes.wildNok, Step::LoadBottomBar, programDir, bottomNumber);
    if (!result.ok())
        return result;
    boxes.wldSe.setPicture(boxes.wildNok.picture());
    result.step = saveBox(boxes.wldSe, Step::SaveBottomBar, siemensBottomBarPath(programDir));
    return result;
}
