// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/banner.h"

#include "picture/imagememory.h"

#include <array>
#include <string_view>

namespace {

// Paints a fixed line of text into a new image from glyphs stored as strings. bootBanner fills the
// background and centres the line, then looks up each letter with findGlyph and has drawGlyph set
// its ink pixels, leaving the others as background. Nothing is kept between calls.
constexpr std::string_view bannerText = "SIEMENS SX1";
constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;
constexpr int glyphAdvance = glyphWidth + 1;

struct Glyph {
    char letter;
    // drawGlyph reads glyphWidth characters from each row, so a shorter string would be read past
    // its end.
    std::array<std::string_view, glyphHeight> rows;
};

// Only the letters the banner uses.
constexpr std::array<Glyph, 7> font{{
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
}};

const Glyph* findGlyph(char letter)
{
    for (const Glyph& glyph : font) {
        if (glyph.letter == letter)
            return &glyph;
    }
    return nullptr;  // a blank
}

void drawGlyph(QImage& image, const Glyph& glyph, int left, int top, QRgb ink)
{
    for (int y = 0; y < glyphHeight; ++y) {
        for (int x = 0; x < glyphWidth; ++x) {
            if (glyph.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
                image.setPixel(left + x, top + y, ink);
        }
    }
}

}  // namespace

QColor bannerBackground()
{
    return QColor(192, 192, 192);
}

QColor bannerInk()
{
    return QColor(32, 32, 32);
}

QImage bootBanner()
{
    QImage image = newImage(bannerWidth, bannerHeight, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(bannerBackground());
    // The last letter needs no gap after it: 11 characters take 11 * 6 - 1 = 65 pixels, so left
    // starts at (176 - 65) / 2 = 55 and top is (12 - 7) / 2 = 2.
    const int textWidth = static_cast<int>(bannerText.size()) * glyphAdvance - 1;
    int left = (bannerWidth - textWidth) / 2;
    const int top = (bannerHeight - glyphHeight) / 2;
    for (char letter : bannerText) {
        if (const Glyph* glyph = findGlyph(letter))
            drawGlyph(image, *glyph, left, top, bannerInk().rgb());
        // Moves on for a character without a glyph too, which leaves the space 6 pixels wide.
        left += glyphAdvance;
    }
    return image;
}
