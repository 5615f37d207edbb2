#include "import/icons.h"

#include "import/nokiapicture.h"

void copyPic(const PictureBox& source, PictureBox& target)
{
    paintNonKeyPixels(source, target);
}

StepResult importIcons(const IconSlots& iconSlots, PictureBox& bd, const QString& programDir,
                       const QStringList& numbers)
{
    for (int slot = 0; slot < iconSlotCount; ++slot) {
        const QString number = slot < numbers.size() ? numbers.at(slot) : QString();
        const std::optional<QImage> picture = loadNokiaPicture(programDir, number);
        if (!picture)
            return StepResult::failure(Step::LoadIcon, nokiaPicturePath(programDir, number),
                                       number, slot);
        bd.setPicture(*picture);
        PictureBox& target = *iconSlots[static_cast<size_t>(slot)];
        target.cls();
        copyPic(bd, target);
    }
    return StepResult::success();
}
