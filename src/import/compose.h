// SPDX-License-Identifier: GPL-3.0-or-later
// Recomposing the three Nokia screen pictures into the Siemens layout and
// writing the Siemens pictures into the workspace.
#pragma once

#include "picture/picturebox.h"
#include "skin/screen.h"
#include "skin/stepresult.h"
#include "skin/workspacepaths.h"

#include <QImage>
#include <QString>

// The caption beside the Siemens background for the chosen width:
// "<<176x132" or "<<175x132".
QString backgroundSizeLabel(int picWidth);

struct ComposeResult {
    StepResult step;
    // The new caption beside the Siemens background once the background was
    // drawn; empty when the composition stopped before that.
    QString backgroundLabel;

    bool ok() const { return step.ok(); }
};

// The composition's steps over pictures, in the order composeScreens takes
// them; the window and the headless engine both compose through them.
//
// The Nokia background becomes BacNok's picture and is drawn into the
// Siemens background at the chosen width (176; anything else means 175).
// Returns the new caption beside the Siemens background.
QString composeBackground(const ScreenBoxes& boxes, const QImage& nokiaBackground, int picWidth);
// The Nokia top area becomes EidPicNok's picture; the Siemens top area gets
// the Nokia background's first rows (so composeBackground comes first) and
// the top area stretched over them.
void composeTopArea(const ScreenBoxes& boxes, const QImage& nokiaTopArea);
// The Nokia bottom bar becomes WildNok's picture and the Siemens bottom bar's.
void composeBottomBar(const ScreenBoxes& boxes, const QImage& nokiaBottomBar);

// The composition in its fixed order: load the background (Text4), draw it
// into the Siemens background at the chosen width (176, anything else means
// 175), save it; load the top area (Text3), put the background's first rows
// under it and stretch it over the Siemens top area, save it; save the boot
// strip; load the bottom bar (Text5), make it the Siemens bottom bar's
// picture, save it. It stops at the first failure: what earlier steps wrote
// to boxes and files stays.
ComposeResult composeScreens(const ScreenBoxes& boxes, const QString& programDir,
                             const QString& topNumber, const QString& backNumber,
                             const QString& bottomNumber, int picWidth);
