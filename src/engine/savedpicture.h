// SPDX-License-Identifier: GPL-3.0-or-later
// A picture as the converter reads it back from the BMP file the window saves
// it as (pictureBmpBytes): the same colours and resolution, without encoding
// and parsing a BMP in between. Encoding one costs the first conversion of a
// process more than the whole rest of the packing.
#pragma once

#include "mbm/mbm.h"

#include <QImage>

// Equals mbm::readBmp(pictureBmpBytes(image)).value for every image.
mbm::Image savedPicture(const QImage& image);
