// SPDX-License-Identifier: GPL-3.0-or-later
// The twelve menu icons: Nokia bitmaps copied into the icon slots with their
// top-left colour treated as transparent.
#pragma once

#include "picture/picturebox.h"
#include "skin/iconslots.h"
#include "skin/stepresult.h"

#include <QString>
#include <QStringList>

// Copies every source pixel whose colour differs from the source's pixel
// (0, 0) to the same place in `target`; key-coloured pixels leave the target
// as it was, and whatever falls outside the target is clipped.
void copyPic(const PictureBox& source, PictureBox& target);

// One slot's import: `bd` takes the picture, the slot is cleared, copyPic.
void importIcon(PictureBox& slot, PictureBox& bd, const QImage& picture);

// For each slot in order: load the picture of its number into `bd`, clear the
// slot, copyPic. The first number that names no readable picture stops the
// import: slots before it keep their new icons, that slot and the later ones
// keep what they had. `numbers` holds Text6 ... Text17 in slot order.
StepResult importIcons(const IconSlots& iconSlots, PictureBox& bd, const QString& programDir,
                       const QStringList& numbers);
