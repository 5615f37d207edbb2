// SPDX-License-Identifier: GPL-3.0-or-later
// What the import and export steps report: which step failed and on which
// file, picture number or icon slot, so the window and the headless command
// can each tell the user in their own way.
#pragma once

#include <QString>

#include <system_error>

class PictureBox;

enum class Step {
    None,
    LoadBackground,       // Nokia background picture (Text4)
    SaveBackground,       // "Siemens\Back.bmp"
    LoadTopArea,          // Nokia top area picture (Text3)
    SaveTopArea,          // "Siemens\EidPic.bmp"
    SaveBanner,           // "Siemens\Top.bmp"
    LoadBottomBar,        // Nokia bottom bar picture (Text5)
    SaveBottomBar,        // "Siemens\Skin.bmp"
    LoadIcon,             // one of the twelve icon pictures (Text6 ... Text17)
    SavePlaceholderMask,  // "Siemens\Back1.bmp"
    SaveMask,             // "Siemens\Menu\002.bmp" ...
    SaveIcon,             // "Siemens\Menu\001.bmp" ...
    WriteCommandFile,     // "PackMnu.txt"
    CopySkin,             // "Siemens\Temp.mbm" -> NAME.skin
    RemoveCommandFile,    // deleting "PackMnu.txt"
    InvalidSkinName,
    KeepSkinFolder,       // the skin's four files into "Skins\NAME"
};

struct StepResult {
    Step failed = Step::None;
    QString path;      // the file that could not be read or written, if any
    QString number;    // the picture number that was used, for the load steps
    int slot = -1;     // 0 ... 11 (FdM1 ... FdM6, FdX1 ... FdX6) for the icon steps
    QString reason;    // the system's, for a file that could not be written

    bool ok() const { return failed == Step::None; }

    static StepResult success() { return {}; }
    static StepResult failure(Step step, QString path, QString number = {}, int slot = -1);
};

// Saves `box` to `path` as a step: a failure names the step, the file and
// (for an icon) the slot.
StepResult saveBox(const PictureBox& box, Step step, const QString& path, int slot = -1);

// The system's reason for a failed write, as the step reports it.
QString reasonText(const std::error_code& error);

// A short English name of the step, for logs and test output.
QString stepName(Step step);
