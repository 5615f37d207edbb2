// Recomposing the three Nokia screen pictures into the Siemens layout and
// writing the Siemens pictures into the workspace.
#pragma once

#include "picturebox.h"
#include "stepresult.h"

#include <QImage>
#include <QString>

// Sizes of the screen areas on both phones.
inline constexpr int screenWidth = 176;
inline constexpr int narrowBackgroundWidth = 175;
inline constexpr int nokiaTopHeight = 44;
inline constexpr int nokiaBackgroundHeight = 144;
inline constexpr int barHeight = 20;
inline constexpr int siemensTopHeight = 68;
inline constexpr int siemensBackgroundHeight = 132;
inline constexpr int bootStripHeight = 12;
// The Nokia top area is stretched to this height; the Nokia background's top
// rows fill the rest of the Siemens top area.
inline constexpr int stretchedTopHeight = 56;
// The Siemens background starts this many rows down the Nokia background.
inline constexpr int backgroundRowOffset = 12;

// The boxes the composition reads and writes; the window's widgets (or the
// headless command) own them.
struct ScreenBoxes {
    PictureBox& eidPicNok;  // 176 x 44, Nokia top area
    PictureBox& bacNok;     // 176 x 144, Nokia background
    PictureBox& wildNok;    // 176 x 20, Nokia bottom bar
    PictureBox& eidPicSe;   // 176 x 68, Siemens top area
    PictureBox& bacSe;      // 176 (or 175) x 132, Siemens background
    PictureBox& wldSe;      // 176 x 20, Siemens bottom bar
    PictureBox& topt;       // 176 x 12, boot-time strip: white, auto-size
};

// The seven boxes at their designed sizes and colours, for callers without a
// window. `banner` (when not null) becomes the boot-time strip's picture.
struct ScreenBoxSet {
    explicit ScreenBoxSet(const QImage& banner);

    PictureBox eidPicNok;
    PictureBox bacNok;
    PictureBox wildNok;
    PictureBox eidPicSe;
    PictureBox bacSe;
    PictureBox wldSe;
    PictureBox topt;

    ScreenBoxes boxes();
};

// Workspace files of the Siemens screen pictures.
QString siemensBackgroundPath(const QString& programDir);  // "\Siemens\Back.bmp"
QString siemensTopAreaPath(const QString& programDir);     // "\Siemens\EidPic.bmp"
QString siemensBannerPath(const QString& programDir);      // "\Siemens\Top.bmp"
QString siemensBottomBarPath(const QString& programDir);   // "\Siemens\Skin.bmp"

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
