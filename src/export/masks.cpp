#include "export/masks.h"

#include "skin/iconslots.h"

bool mkMask(const PictureBox& slot, PictureBox& canvas, int width, int height, const QString& path)
{
    canvas.resize(width, height);
    paintNonKeyPixels(slot, canvas, maskInk);
    const bool saved = canvas.save(path);
    canvas.cls();
    return saved;
}
