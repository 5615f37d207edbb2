// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's outcome numbers. Scripts written for the original command
// line test these exit codes, so the numbers and the texts never change.
#pragma once

#include "mbm/mbm.h"

#include <string_view>

namespace bmconv {

enum class Status : int {
    Success = 0,
    OutOfMemory = 1,
    BadArgument = 2,
    FileNotFound = 3,
    BadSourceFile = 4,
    BadDestinationFile = 5,
    BadCommandFile = 6,
    SourceTargetMismatch = 7,
    TooManyArguments = 8,
    UnknownCompression = 9,
    CompressionError = 10,
    DecompressionError = 11,
    InvalidBitmapMode = 12,
    BadPaletteFile = 13,
    PalettesNotSupported = 14,
    AlphaFileNotFound = 15,
    AlphaSizeMismatch = 16,
    AlphaNot8Bpp = 17,
};

// The fixed one-line text for each outcome, e.g. "Bad source file(s).".
std::string_view statusMessage(Status status);

// The outcome a codec failure on an input file stands for.
Status statusFor(mbm::Error error);

inline int exitCode(Status status) { return static_cast<int>(status); }

}  // namespace bmconv
