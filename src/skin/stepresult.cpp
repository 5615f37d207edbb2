// SPDX-License-Identifier: GPL-3.0-or-later

#include "skin/stepresult.h"

#include "picture/picturebox.h"

#include <utility>

// Builds the results that import and export steps hand back, and turns them into text. A failed
// step is one whose `failed` is not Step::None, so a failure must be given a real step to read as
// one. saveBox() joins the pieces: it saves the picture, and on failure takes a result from
// failure() and adds the system's reason through reasonText().
StepResult StepResult::failure(Step step, QString path, QString number, int slot)
{
    StepResult result;
    result.failed = step;
    result.path = std::move(path);
    result.number = std::move(number);
    result.slot = slot;
    return result;
}

StepResult saveBox(const PictureBox& box, Step step, const QString& path, int slot)
{
    std::error_code why;
    if (!box.save(path, &why)) {
        // The empty number is deliberate: picture numbers belong to the load steps.
        StepResult failed = StepResult::failure(step, path, {}, slot);
        failed.reason = reasonText(why);
        return failed;
    }
    return StepResult::success();
}

QString reasonText(const std::error_code& error)
{
    // message() returns bytes in the system's encoding, so they are decoded as local text.
    return QString::fromLocal8Bit(error.message());
}

QString stepName(Step step)
{
    // With no default branch a compiler can warn about a new step without a name; values outside
    // the enum reach the return below.
    switch (step) {
    case Step::None: return QStringLiteral("none");
    case Step::LoadBackground: return QStringLiteral("load background");
    case Step::SaveBackground: return QStringLiteral("save background");
    case Step::LoadTopArea: return QStringLiteral("load top area");
    case Step::SaveTopArea: return QStringLiteral("save top area");
    case Step::SaveBanner: return QStringLiteral("save boot strip");
    case Step::LoadBottomBar: return QStringLiteral("load bottom bar");
    case Step::SaveBottomBar: return QStringLiteral("save bottom bar");
    case Step::LoadIcon: return QStringLiteral("load icon");
    case Step::SavePlaceholderMask: return QStringLiteral("save placeholder mask");
    case Step::SaveMask: return QStringLiteral("save mask");
    case Step::SaveIcon: return QStringLiteral("save icon");
    case Step::WriteCommandFile: return QStringLiteral("write command file");
    case Step::CopySkin: return QStringLiteral("copy skin");
    case Step::RemoveCommandFile: return QStringLiteral("remove command file");
    case Step::InvalidSkinName: return QStringLiteral("invalid skin name");
    case Step::KeepSkinFolder: return QStringLiteral("keep skin folder");
    }
    return QStringLiteral("unknown");
}
