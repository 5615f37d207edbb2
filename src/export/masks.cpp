// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/masks.h"

#include "skin/iconslots.h"

// Turns an icon into its mask on a shared canvas: drawMask sizes and paints it, mkMask then saves
// and wipes it whatever the outcome.
void drawMask(const PictureBox& slot, PictureBox& canvas, int width, int height)
{
    canvas.resize(width, height);
    paintNonKeyPixels(slot, canvas, maskInk);
}

bool mkMask(const PictureBox& slot, PictureBox& canvas, int width, int height, const QString& path,
            std::error_code* why)
{
    drawMask(slot, canvas, width, height);
    const bool saved = canvas.save(path, why);
    canvas.cls();
    return saved;
}
