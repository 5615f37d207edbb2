// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/icons.h"

#include "import/nokiapicture.h"

// Fills the icon slots from numbered Nokia pictures, passing each through the one shared box bd. A
// failed load ends the run: earlier slots keep their new icons, later ones stay untouched.
void copyPic(const PictureBox& source, PictureBox& target)
{
    paintNonKeyPixels(source, target);
}

void importIcon(PictureBox& slot, PictureBox& bd, const QImage& picture)
{
    bd.setPicture(picture);
    // The copy skips key pixels, so without clearing the old icon would show through there.
    slot.cls();
    copyPic(bd, slot);
}

StepResult importIcons(const IconSlots& iconSlots, PictureBox& bd, const QString& programDir,
                       const QStringList& numbers)
{
    for (int slot = 0; slot < iconSlotCount; ++slot) {
        // A list shorter than the slots yields an empty number here instead of an out-of-range
        // read.
        const QString number = slot < numbers.size() ? numbers.at(slot) : QString();
        QImage picture;
        const StepResult loaded = loadNokiaPicture(Step::LoadIcon, programDir, number, picture, slot);
        if (!loaded.ok())
            return loaded;
        importIcon(*iconSlots[static_cast<size_t>(slot)], bd, picture);
    }
    return StepResult::success();
}
