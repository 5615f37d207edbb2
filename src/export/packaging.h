// SPDX-License-Identifier: GPL-3.0-or-later
// Saving everything a skin is packed from and having the converter pack it:
// the Siemens pictures, the placeholder mask, the icon masks and icons, the
// menu command file, the four converter runs, and finally the skin file.
#pragma once

#include "converter/converterrunner.h"
#include "converter/packcommands.h"
#include "skin/iconslots.h"
#include "skin/screen.h"
#include "skin/stepresult.h"

#include <QString>

#include <functional>
#include <vector>

// The shortest skin name accepted.
inline constexpr qsizetype minimumSkinNameLength = 2;

// Workspace and output files of the packaging.
QString menuBitmapPath(const QString& programDir, int n); // "\Siemens\Menu\001.bmp" ...
QString packMenuCommandPath(const QString& programDir);   // "\PackMnu.txt"
QString skinPath(const QString& programDir, const QString& skinName);  // "\" + name + ".skin"

// The single steps, in the order packSkin takes them.
StepResult saveTopAreaAndBanner(const ScreenBoxes& boxes, const QString& programDir);
StepResult saveBackground(const ScreenBoxes& boxes, const QString& programDir);
// A 1 x 1 white bitmap: the background and the skin need a mask bitmap that
// hides nothing.
StepResult savePlaceholderMask(const QString& programDir);
StepResult saveBottomBar(const ScreenBoxes& boxes, const QString& programDir);
// The mask of slot k goes to menu bitmap 4(k mod 6) + 2 (small icons) or
// 4(k mod 6) + 4 (large icons), drawn on `canvas` (white).
StepResult saveMasks(const IconSlots& iconSlots, PictureBox& canvas, const QString& programDir);
// Slot k goes to menu bitmap 4(k mod 6) + 1 (small) or 4(k mod 6) + 3 (large).
StepResult saveIcons(const IconSlots& iconSlots, const QString& programDir);
StepResult writePackMenuCommand(const QString& programDir);

// The menu bitmap number of slot 0 ... 11's icon; its mask is the next one.
int iconBitmapNumber(int slot);

// One converter run of the packaging with the saves it packs from: every
// file the run reads is written by `saveInputs` before the run starts.
struct PackRun {
    PackCommand command;
    std::function<StepResult()> saveInputs;
};

// The four runs in the order they start: top area and boot strip for
// "EidPic.mbm"; background and placeholder mask for "Backgroundimage.mbm";
// bottom bar for "Siemens\Temp.mbm"; masks, icons and "PackMnu.txt" for
// "Menu_Folders.mbm". The saves draw on the boxes the arguments refer to,
// which must outlive them.
std::vector<PackRun> packRuns(const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& maskCanvas,
                              const QString& programDir);

// A converter run that could not start, crashed or exited with a non-zero code.
struct PackFailure {
    QString output;  // the multi-bitmap file that run was to write
    ConverterResult result;
};

bool isPackFailure(const ConverterResult& result);

using PackFinished = std::function<void(const std::vector<PackFailure>& failures)>;

// Takes the runs of packRuns in order: saves every run's inputs, then starts
// them from `converter` in the program folder.
//
// A failing save stops there and is returned, and no run is started (nor
// `finished` called): every output stays as it was. Otherwise `finished` is called exactly once,
// when all four runs have ended (it may be called before packSkin returns if
// the runner reports at once), with the failed runs in start order.
// "PackMnu.txt" is left where it is either way: after a failure only the
// caller knows whether a newer packing has rewritten it since (see
// removePackMenuCommand).
StepResult packSkin(ConverterRunner& runner, const QString& converter, const QString& programDir,
                    const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& maskCanvas,
                    PackFinished finished);

// Removes "PackMnu.txt". After a failed packing nothing will copy the skin
// (which would remove it), and the converter has read it or never will; a
// caller whose packing has been superseded must leave it to the newer one.
bool removePackMenuCommand(const QString& programDir);

// The longest skin file name ("NAME.skin") in bytes: well within what file
// systems allow (255), with room for the copies made beside it.
inline constexpr qsizetype maxSkinFileNameBytes = 200;

// What makes a skin name unusable, the first found in this order.
struct SkinNameCheck {
    enum class Problem {
        None,
        TooShort,            // fewer than two characters
        ForbiddenCharacter,  // < > : " / \ | ? * or a control character
        DoubleDot,           // ".." anywhere
        EndsWithDot,         // "NAME..skin", a folder Windows would name without it
        EndsWithSpace,       // the same for a blank at the end
        ReservedDeviceName,  // CON, PRN, AUX, NUL, COM1 ... COM9, LPT1 ... LPT9, before any dot
        TooLong,             // "NAME.skin" longer than maxSkinFileNameBytes in UTF-8
    };
    Problem problem = Problem::None;
    QChar character;     // ForbiddenCharacter: the first one
    QString deviceName;  // ReservedDeviceName: the part of the name that is one
    qsizetype bytes = 0; // TooLong: the length of "NAME.skin" in bytes

    bool ok() const { return problem == Problem::None; }
};

// Whether `skinName`, joined into programDir + "\" + name + ".skin", makes a
// plain file in the program folder on any platform: what passes has no
// separator, no "..", no drive prefix and no control character.
SkinNameCheck checkSkinName(const QString& skinName);

bool isValidSkinName(const QString& skinName);

// After the runs: copies "Siemens\Temp.mbm" to the skin file all at once (a
// failed copy leaves no partial or damaged skin), then removes "PackMnu.txt".
// A failed copy skips the removal.
StepResult finishSkin(const QString& programDir, const QString& skinName);
