// SPDX-License-Identifier: GPL-3.0-or-later
// Giving one role of the skin another of the theme's bitmaps after a load:
// that role's Siemens picture (or icon slot) is made again from the unpacked
// bitmap as the load makes it, with no new unpack, and only the Siemens
// files that depend on the role are rewritten.
#pragma once

#include "skin/iconslots.h"
#include "skin/screen.h"
#include "skin/stepresult.h"

#include <QString>
#include <QStringList>

struct RemakeResult {
    StepResult step;
    QString backgroundLabel;  // the new caption beside the Siemens background, when it was remade

    bool ok() const { return step.ok(); }
};

// The Siemens workspace files a new picture for `role` (0 ... 14, see
// skin/roles.h) rewrites: the top area's; the background's and the top
// area's (its lower rows are the background's); the bottom bar's; none for
// an icon (icons are written when the skin is saved).
QStringList filesRemadeBy(const QString& programDir, int role);

// Loads the unpacked bitmap `number` and remakes `role` from it; the boxes
// keep the other roles' pictures. A number that names no unpacked picture
// changes nothing.
RemakeResult remakeRole(const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& bd,
                        const QString& programDir, int role, const QString& number, int picWidth);
