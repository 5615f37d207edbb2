// SPDX-License-Identifier: GPL-3.0-or-later

#include "mbm/palettes.h"

namespace mbm::palettes {
namespace {

// Components aren't masked, so each must be at most 255 or it spills into its neighbour; the top
// byte stays 0.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r << 16 | g << 8 | b;
}

// A 6x6x6 cube (red fastest) split around 40 extra shades at 108..147.
constexpr std::array<std::uint32_t, 256> makeColour256()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        if (i >= 108 && i < 148)
            continue;
        // Closes the 40-entry gap so the cube carries on where it stopped: index 107 gives
        // 0x66FFFF, and index 148 becomes j = 108, giving 0x000099.
        const std::uint32_t j = i < 108 ? i : i - 40;
        table[i] = rgb(51 * (j % 6), 51 * ((j / 6) % 6), 51 * (j / 36));
    }
    // Together these are the multiples of 17 that aren't multiples of 51, so no extra shade
    // repeats a cube colour.
    constexpr std::uint32_t darkLevels[5] = {17, 34, 68, 85, 119};
    constexpr std::uint32_t lightLevels[5] = {136, 170, 187, 221, 238};
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t a = darkLevels[k];
        const std::uint32_t b = lightLevels[k];
        // Eight groups of five fill 108..147 exactly, the light groups mirroring the dark ones'
        // channel order.
        table[108 + k] = rgb(a, a, a);
        table[113 + k] = rgb(a, 0, 0);
        table[118 + k] = rgb(0, a, 0);
        table[123 + k] = rgb(0, 0, a);
        table[128 + k] = rgb(0, 0, b);
        table[133 + k] = rgb(0, b, 0);
        table[138 + k] = rgb(b, 0, 0);
        table[143 + k] = rgb(b, b, b);
    }
    return table;
}

constexpr std::array<std::uint32_t, 16> kColour16 = {
    rgb(0, 0, 0),     rgb(85, 85, 85),   rgb(128, 0, 0),   rgb(128, 128, 0),
    rgb(0, 128, 0),   rgb(255, 0, 0),    rgb(255, 255, 0), rgb(0, 255, 0),
    rgb(255, 0, 255), rgb(0, 0, 255),    rgb(0, 255, 255), rgb(128, 0, 128),
    rgb(0, 0, 128),   rgb(0, 128, 128),  rgb(170, 170, 170), rgb(255, 255, 255),
};

// Built at compile time, so the references handed out below stay valid for the whole program, even
// during static initialisation.
constexpr std::array<std::uint32_t, 256> kColour256 = makeColour256();

}  // namespace

const std::array<std::uint32_t, 16>& colour16() { return kColour16; }
const std::array<std::uint32_t, 256>& colour256() { return kColour256; }

}  // namespace mbm::palettes
