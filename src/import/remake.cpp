// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/remake.h"

#include "import/compose.h"
#include "import/icons.h"
#include "import/nokiapicture.h"
#include "skin/workspacepaths.h"


namespace {

// Remakes one role of the skin from a bitmap that is already unpacked. The role picks the load
// step, the loaded picture is composed into the boxes, and the Siemens files that depend on it are
// saved. Roles 0 to 2 are the top area, the background and the bottom bar; from 3 on they are icon
// slots.
constexpr int firstIconRole = 3;

Step loadStepOf(int role)
{
    switch (role) {
    case 0: return Step::LoadTopArea;
    case 1: return Step::LoadBackground;
    case 2: return Step::LoadBottomBar;
    default: return Step::LoadIcon;
    }
}


}  // namespace

// Lists the files in the order in which remakeRole saves them; the two switches must be kept in
// step.
QStringList filesRemadeBy(const QString& programDir, int role)
{
    switch (role) {
    case 0: return {siemensTopAreaPath(programDir)};
    case 1: return {siemensBackgroundPath(programDir), siemensTopAreaPath(programDir)};
    case 2: return {siemensBottomBarPath(programDir)};
    default: return {};
    }
}

RemakeResult remakeRole(const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& bd,
                        const QString& programDir, int role, const QString& number, int picWidth)
{
    RemakeResult result;
    // Role 3 is slot 0 and role 14 is slot 11. For roles 0 to 2 the value is negative and unused.
    const int slot = role - firstIconRole;
    QImage picture;
    result.step = loadNokiaPicture(loadStepOf(role), programDir, number, picture, role >= firstIconRole ? slot : -1);
    if (!result.ok())
        return result;
    switch (role) {
    case 0:
        composeTopArea(boxes, picture);
        result.step = saveBox(boxes.eidPicSe, Step::SaveTopArea, siemensTopAreaPath(programDir));
        return result;
    case 1:
        result.backgroundLabel = composeBackground(boxes, picture, picWidth);
        result.step = saveBox(boxes.bacSe, Step::SaveBackground, siemensBackgroundPath(programDir));
        // Stops before the top area is recomposed and saved.
        if (!result.ok())
            return result;
        // The top area's lower rows are the background's first ones.
        composeTopArea(boxes, boxes.eidPicNok.picture());
        result.step = saveBox(boxes.eidPicSe, Step::SaveTopArea, siemensTopAreaPath(programDir));
        return result;
    case 2:
        composeBottomBar(boxes, picture);
        result.step = saveBox(boxes.wldSe, Step::SaveBottomBar, siemensBottomBarPath(programDir));
        return result;
    default:
        importIcon(*iconSlots[static_cast<size_t>(slot)], bd, picture);
        return result;
    }
}
