// SPDX-License-Identifier: GPL-3.0-or-later
// -p palette files: 256 hex numbers 0xAABBGGRR anywhere in a text file.
#pragma once

#include "mbm/mbm.h"

#include <optional>
#include <string_view>

namespace bmconv {

// Every "0x" or "0X" starts an entry of ten characters; characters 4-5 are
// blue, 6-7 green, 8-9 red (2-3 are ignored; a character that is no hex digit
// counts as 0). Text between entries, comments included, is skipped. The first
// 256 entries are the palette (0x00RRGGBB each); fewer is no palette.
std::optional<mbm::Palette> parsePaletteText(std::string_view text);

}  // namespace bmconv
