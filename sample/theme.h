// SPDX-License-Identifier: GPL-3.0-or-later
// The sample theme as pictures in memory: what drawtheme writes as BMPs and
// what the codec benchmark packs.
#pragma once

#include <vector>

#include "mbm/mbm.h"
#include "paint.h"

namespace sample {

struct Entry {
    Depth depth;        // how the command file asks the converter to store it
    mbm::Image image;   // already holds only colours that depth stores exactly
};

// Key colour of every icon's flat background.
inline constexpr std::uint32_t kKeyArgb = 0xFFFF00FFu;

// Bitmap k of the theme (1-based) is element k - 1.
std::vector<Entry> drawTheme();

// The stored mode a depth option packs to.
mbm::Mode modeOf(Depth depth);

}  // namespace sample
