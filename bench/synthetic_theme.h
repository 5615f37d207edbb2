// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' 300-bitmap theme, in the proportions of a phone theme.
#pragma once

#include "mbm/mbm.h"

#include <cstdint>
#include <vector>

namespace benchtheme {

struct Picture {
    mbm::Image image;
    mbm::Mode mode;
};

struct Theme {
    std::vector<Picture> pictures;
    std::int64_t pixelBytes = 0;
};

// Gradients, bands and a little noise: compressible where a real theme is, not everywhere.
inline mbm::Image syntheticPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed, bool keyed) {
    mbm::Image image{width, height, {}, 0, 0};
    image.argb.reserve(static_cast<std::size_t>(width) * height);
    // The noise depends on the seed and the pixel order alone, so every run measures the same
    // pictures.
    std::uint32_t state = seed * 2654435761u;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The state steps before the key test, so a pixel's noise is the same whether or not
            // the picture is keyed.
            state = state * 1664525u + 1013904223u;
            // The smaller value is taken from the larger because a negative unsigned result would
            // wrap.
            const std::uint32_t dx = x > width / 2 ? x - width / 2 : width / 2 - x;
            const std::uint32_t dy = y > height / 2 ? y - height / 2 : height / 2 - y;
            // Key colour fills everything beyond about 0.35 of the width from the centre. For 24 x
            // 24, 576 / 2 = 288, so a pixel is key once dx * dx + dy * dy passes 72.
            if (keyed && dx * dx * 4 + dy * dy * 4 > width * width / 2) {
                image.argb.push_back(0xFFFF00FFu);
                continue;
            }
            const std::uint32_t r = (x * 255 / width + seed * 40) & 0xFF;
            const std::uint32_t g = (y * 255 / height) & 0xFF;
            // Blue stays within 200 to 203 or 60 to 63, so no drawn pixel can equal the key, whose
            // blue is 255; maskFor relies on that.
            const std::uint32_t b = ((x + y) % 32 < 16 ? 200u : 60u) ^ ((state >> 29) & 3u);
            image.argb.push_back(0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    return image;
}

inline mbm::Image maskFor(const mbm::Image& icon) {
    mbm::Image mask = icon;
    for (std::uint32_t& p : mask.argb) p = p == 0xFFFF00FFu ? 0xFF000000u : 0xFFFFFFFFu;
    return mask;
}

// 300 bitmaps in the proportions of a phone theme: a few screens, many icons
// with masks, many small parts.
inline Theme syntheticTheme() {
    struct Kind {
        std::uint32_t width, height;
        mbm::Mode mode;
        bool keyed;
    };
    const Kind kinds[] = {
        {176, 208, mbm::Mode::Color64K, false}, {176, 144, mbm::Mode::Color64K, false},
        {42, 29, mbm::Mode::Color4K, true},     {44, 44, mbm::Mode::Color64K, true},
        {24, 24, mbm::Mode::Color256, true},    {16, 16, mbm::Mode::Color256, false},
        {176, 18, mbm::Mode::Color256, false},  {40, 30, mbm::Mode::Color256, false},
        {32, 32, mbm::Mode::Color4K, true},     {12, 12, mbm::Mode::Color256, false},
    };
    Theme theme;
    std::uint32_t seed = 1;
    while (theme.pictures.size() < 300) {
        for (const Kind& k : kinds) {
            if (theme.pictures.size() >= 300) break;
            // The first two passes use seeds 1 to 20 and include both screens; from seed 21 on a
            // pass adds eight pictures and four masks.
            if (k.width == 176 && k.height > 100 && seed > 20) continue;  // screens only at the start
            mbm::Image image = syntheticPicture(k.width, k.height, seed++, k.keyed);
            // A keyed picture takes two places. With one left it goes in without its mask, so the
            // total stops at exactly 300.
            if (k.keyed && theme.pictures.size() + 1 < 300) {
                // The mask must be copied before the move below empties the picture.
                mbm::Image mask = maskFor(image);
                theme.pictures.push_back({std::move(image), k.mode});
                theme.pictures.push_back({std::move(mask), mbm::Mode::Gray2});
            } else {
                theme.pictures.push_back({std::move(image), k.mode});
            }
        }
    }
    return theme;
}

}  // namespace benchtheme
