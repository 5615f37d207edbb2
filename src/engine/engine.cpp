// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/engine.h"

#include "engine/failedresult.h"
#include "engine/savedpicture.h"
#include "export/masks.h"
#include "import/banner.h"
#include "import/compose.h"
#include "import/icons.h"
#include "picture/imagememory.h"

#include <optional>

namespace {

// The converter's /c16 and /1.
constexpr mbm::Mode colourMode = mbm::Mode::Color64K;
constexpr mbm::Mode maskMode = mbm::Mode::Gray2;
constexpr int timesTopAreaIsPacked = 4;
constexpr int timesSkinPacksThePlaceholder = 4;

// A picture as the converter packs it from the BMP file the window saves.
// A null picture is one the window could not save.
std::optional<mbm::Bitmap> packedBitmap(const QImage& image, mbm::Mode mode)
{
    if (image.isNull())
        return std::nullopt;
    return mbm::fromImage(savedPicture(image), mode);
}

// Collects the bitmaps of one output in their stored order.
class OutputBuilder {
public:
    bool add(const QImage& image, mbm::Mode mode, int times = 1)
    {
        std::optional<mbm::Bitmap> bitmap = packedBitmap(image, mode);
        if (!bitmap)
            return false;
        for (int i = 0; i < times; ++i)
            bitmaps_.push_back(*bitmap);
        return true;
    }

    // The converter compresses unless told not to (-n), and no pack run does.
    std::vector<std::uint8_t> encode() const { return mbm::encodeFileStore(bitmaps_, true); }

private:
    std::vector<mbm::Bitmap> bitmaps_;
};

// The masks of the twelve slots, drawn in the order the save button draws
// them, each on the canvas as the previous one left it (cleared).
std::vector<QImage> drawMasks(const IconSlots& iconSlots, PictureBox& canvas)
{
    std::vector<QImage> masks;
    for (int slot = 0; slot < iconSlotCount; ++slot) {
        const QSize size = iconSlotSize(slot);
        drawMask(*iconSlots[static_cast<size_t>(slot)], canvas, size.width(), size.height());
        masks.push_back(canvas.image());
        canvas.cls();
    }
    return masks;
}

// "Backgroundimage.mbm" and the skin need a mask bitmap that hides nothing;
// the save button writes a 1 x 1 white box for it.
QImage placeholderMask()
{
    return PictureBox(1, 1, Qt::white).image();
}

EngineResult failedWith(EngineFailure failure, const QString& themeName, const QString& reason, StepResult step = {})
{
    return failedResult<EngineResult>(failure, themeName, reason, std::move(step));
}

EngineFailure engineFailure(PictureFailure failure)
{
    switch (failure) {
    case PictureFailure::BadTheme: return EngineFailure::BadTheme;
    case PictureFailure::TooLarge: return EngineFailure::PictureTooLarge;
    case PictureFailure::Missing: return EngineFailure::MissingPicture;
    case PictureFailure::None: break;
    }
    return EngineFailure::None;
}

}  // namespace

std::vector<PictureUse> pictureUses(const PictureNumbers& numbers)
{
    std::vector<PictureUse> uses{{Step::LoadBackground, numbers.background, -1},
                                 {Step::LoadTopArea, numbers.top, -1},
                                 {Step::LoadBottomBar, numbers.bottom, -1}};
    const QStringList icons = numbers.iconNumbers();
    for (int slot = 0; slot < iconSlotCount; ++slot)
        uses.push_back({Step::LoadIcon, slot < icons.size() ? icons.at(slot) : QString(), slot});
    return uses;
}

bool packSkinInMemory(const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& maskCanvas, SkinFiles& files)
{
    const QImage placeholder = placeholderMask();

    // Each file is encoded as soon as its bitmaps are made, and they go:
    // the next file's reuse their memory.
    {
        OutputBuilder eidPic;
        if (!eidPic.add(boxes.topt.image(), colourMode) ||
            !eidPic.add(boxes.eidPicSe.image(), colourMode, timesTopAreaIsPacked))
            return false;
        files.eidPic = eidPic.encode();
    }
    {
        OutputBuilder background;
        if (!background.add(boxes.bacSe.image(), colourMode) || !background.add(placeholder, maskMode))
            return false;
        files.backgroundImage = background.encode();
    }
    {
        OutputBuilder skin;
        if (!skin.add(boxes.wldSe.image(), colourMode) ||
            !skin.add(placeholder, maskMode, timesSkinPacksThePlaceholder))
            return false;
        files.skin = skin.encode();
    }

    const std::vector<QImage> masks = drawMasks(iconSlots, maskCanvas);
    OutputBuilder menu;
    for (int folder = 0; folder < folderCount; ++folder) {
        const size_t small = static_cast<size_t>(folder);
        const size_t large = static_cast<size_t>(folder + folderCount);
        if (!menu.add(iconSlots[small]->image(), colourMode) || !menu.add(masks[small], maskMode) ||
            !menu.add(iconSlots[large]->image(), colourMode) || !menu.add(masks[large], maskMode))
            return false;
    }
    files.menuFolders = menu.encode();
    return true;
}

EngineResult convertThemeInMemory(std::span<const std::uint8_t> theme, const EngineInputs& inputs,
                                  const EngineLimits& limits)
{
    takeImageMemoryRanOut();  // what an earlier conversion on this thread left
    // The window's composition and icon import, in its order, on boxes of
    // their own. The theme's pictures go once they are drawn into the boxes:
    // what the packing then takes reuses their memory, and each of a
    // batch's threads touches that much less fresh memory, which costs a
    // page fault a page.
    ScreenBoxSet screens(bootBanner());
    const ScreenBoxes boxes = screens.boxes();
    IconBoxSet icons;
    const IconSlots iconSlots = icons.slotPointers();
    {
        const std::vector<PictureUse> uses = pictureUses(inputs.choices.numbers);
        const ThemePictures pictures = loadThemePictures(theme, inputs.themeName, uses, limits);
        if (!pictures.ok())
            return failedWith(engineFailure(pictures.failure), inputs.themeName, pictures.reason, pictures.step);
        composeBackground(boxes, pictures.pictureFor(uses[0]), inputs.choices.picWidth);
        composeTopArea(boxes, pictures.pictureFor(uses[1]));
        composeBottomBar(boxes, pictures.pictureFor(uses[2]));
        for (int slot = 0; slot < iconSlotCount; ++slot)
            importIcon(*iconSlots[static_cast<size_t>(slot)], icons.bd,
                       pictures.pictureFor(uses[static_cast<size_t>(3 + slot)]));
    }

    EngineResult result;
    if (!packSkinInMemory(boxes, iconSlots, icons.bd1, result.files))
        return failedWith(EngineFailure::EncodingFailed, inputs.themeName,
                          QStringLiteral("a picture of the skin could not be encoded"));
    if (inputs.preview)
        result.preview = inputs.preview(boxes, iconSlots);
    // A picture on the way that found no memory left a hole in the skin.
    if (takeImageMemoryRanOut())
        return failedWith(EngineFailure::OutOfMemory, inputs.themeName, QStringLiteral("out of memory"));
    return result;
}
