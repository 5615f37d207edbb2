#include "masks.h"

#include <QImage>

#include <algorithm>

namespace {

// maskInk where the slot is not its key colour, transparent elsewhere, cut
// to `size`.
QImage maskLayer(const QImage& slot, QSize size)
{
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    const QRgb key = slot.pixel(0, 0) & RGB_MASK;
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(slot.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = (in[x] & RGB_MASK) == key ? 0u : (0xFF000000u | maskInk);
    }
    return layer;
}

}  // namespace

bool mkMask(const PictureBox& slot, PictureBox& canvas, int width, int height, const QString& path)
{
    canvas.resize(width, height);
    const QImage source = slot.image().convertToFormat(QImage::Format_RGB32);
    if (!source.isNull() && !canvas.image().isNull()) {
        const QSize overlap(std::min(source.width(), canvas.width()),
                            std::min(source.height(), canvas.height()));
        canvas.draw(maskLayer(source, overlap), 0, 0);
    }
    const bool saved = canvas.save(path);
    canvas.cls();
    return saved;
}
