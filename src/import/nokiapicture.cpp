// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/nokiapicture.h"

#include "converter/programpaths.h"
#include "picture/picturebox.h"

// Turns a picture number into a bitmap in three layers: the path, the optional image, and the load
// step that reports through StepResult. A number refused by isPlainFileName yields an empty path,
// which the next layer answers with nullopt instead of trying a load.
QString nokiaPicturePath(const QString& programDir, const QString& number)
{
    if (!isPlainFileName(number))
        return {};
    return programPath(programDir, QString(QStringLiteral("\\Nokia\\") + number + QStringLiteral(".bmp")));
}

std::optional<QImage> loadNokiaPicture(const QString& programDir, const QString& number)
{
    const QString path = nokiaPicturePath(programDir, number);
    if (path.isEmpty())
        return std::nullopt;
    return PictureBox::loadPicture(path);
}

StepResult loadNokiaPicture(Step step, const QString& programDir, const QString& number, QImage& picture, int slot)
{
    std::optional<QImage> loaded = loadNokiaPicture(programDir, number);
    // For a refused number the reported path is empty.
    if (!loaded)
        return StepResult::failure(step, nokiaPicturePath(programDir, number), number, slot);
    picture = std::move(*loaded);
    return StepResult::success();
}
