// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/packaging.h"

#include "converter/programpaths.h"
#include "export/masks.h"
#include "files/qtpath.h"
#include "files/write.h"
#include "skin/workspacepaths.h"

#include <QFile>

#include <memory>
#include <optional>
#include <utility>

namespace {

// Writes the pictures a skin is packed from, runs the converter over them and puts the result in
// place under the skin's name. packSkin takes the runs from packRuns, saves the inputs of all of
// them and only then starts the converters, whose results gather in a shared PackProgress that
// reports once the last has ended. finishSkin is a separate step for after a successful pack: it
// checks the name, copies the temporary skin to its own file and removes the menu command file.
PictureBox& slotAt(const IconSlots& iconSlots, int slot)
{
    return *iconSlots[static_cast<size_t>(slot)];
}

// The saves of the runs that pack more than one kind of file, in order; the
// first failure ends them.
StepResult saveBackgroundAndPlaceholderMask(const ScreenBoxes& boxes, const QString& programDir)
{
    const StepResult background = saveBackground(boxes, programDir);
    return background.ok() ? savePlaceholderMask(programDir) : background;
}

StepResult saveMenuFolderInputs(const IconSlots& iconSlots, PictureBox& maskCanvas, const QString& programDir)
{
    // Masks, icons and command file in turn, each written only when the one before succeeded.
    StepResult result = saveMasks(iconSlots, maskCanvas, programDir);
    if (result.ok())
        result = saveIcons(iconSlots, programDir);
    return result.ok() ? writePackMenuCommand(programDir) : result;
}

// What one packSkin call waits for; shared with the runner's callbacks so it
// outlives the call.
struct PackProgress {
    std::vector<QString> outputs;  // of the runs, in start order
    // Shares its index with outputs; an entry stays empty until its run has ended.
    std::vector<std::optional<ConverterResult>> results;
    // Runs that have not ended yet. Nothing here is locked, so the callbacks must not run at the
    // same time.
    size_t pending = 0;
    PackFinished finished;

    void ended(size_t run, const ConverterResult& result)
    {
        // Only the first result of a run counts. A second one would lower pending twice, and
        // complete() would then read the empty result of a run still going.
        if (results[run])
            return;
        results[run] = result;
        // The runs may end in any order; whichever is last triggers the report.
        if (--pending == 0)
            complete();
    }

    void complete()
    {
        // Gathered by start order, not by the order in which the runs ended. An empty list means
        // that every run succeeded.
        std::vector<PackFailure> failures;
        for (size_t run = 0; run < outputs.size(); ++run) {
            if (isPackFailure(*results[run]))
                failures.push_back({outputs[run], *results[run]});
        }
        // The caller may pass no callback, and calling an empty std::function throws.
        if (finished)
            finished(failures);
    }
};

}  // namespace

QString menuBitmapPath(const QString& programDir, int n)
{
    return programPath(programDir, QString(QLatin1Char('\\') + menuBitmapName(n)));
}

QString packMenuCommandPath(const QString& programDir)
{
    return programPath(programDir, u"\\PackMnu.txt");
}

QString skinPath(const QString& programDir, const QString& skinName)
{
    return programPath(programDir, QString(QLatin1Char('\\') + skinName + QStringLiteral(".skin")));
}

StepResult saveTopAreaAndBanner(const ScreenBoxes& boxes, const QString& programDir)
{
    // Both pictures are inputs of the same run, so the banner is not written once the top area has
    // failed.
    const StepResult result = saveBox(boxes.eidPicSe, Step::SaveTopArea, siemensTopAreaPath(programDir));
    if (!result.ok())
        return result;
    return saveBox(boxes.topt, Step::SaveBanner, siemensBannerPath(programDir));
}

StepResult saveBackground(const ScreenBoxes& boxes, const QString& programDir)
{
    return saveBox(boxes.bacSe, Step::SaveBackground, siemensBackgroundPath(programDir));
}

StepResult savePlaceholderMask(const QString& programDir)
{
    const PictureBox placeholder(1, 1, Qt::white);
    return saveBox(placeholder, Step::SavePlaceholderMask, placeholderMaskPath(programDir));
}

StepResult saveBottomBar(const ScreenBoxes& boxes, const QString& programDir)
{
    return saveBox(boxes.wldSe, Step::SaveBottomBar, siemensBottomBarPath(programDir));
}

int iconBitmapNumber(int slot)
{
    const bool large = slot >= folderCount;
    // Each folder owns four numbers in a row: small icon, its mask, large icon, its mask. The
    // first folder's small icon gets 1 and its large one 3; the second folder's small icon gets 4
    // * 1 + 1 = 5.
    return 4 * (slot % folderCount) + (large ? 3 : 1);
}

StepResult saveMasks(const IconSlots& iconSlots, PictureBox& canvas, const QString& programDir)
{
    for (int slot = 0; slot < iconSlotCount; ++slot) {
        // A mask takes the number right after its icon, which iconBitmapNumber leaves free: icon 1
        // has mask 2, icon 3 has mask 4.
        const QString path = menuBitmapPath(programDir, iconBitmapNumber(slot) + 1);
        const QSize size = iconSlotSize(slot);
        std::error_code why;
        // One canvas serves all slots. mkMask resizes it for each icon and clears it afterwards,
        // so no mask shows through in the next.
        if (!mkMask(slotAt(iconSlots, slot), canvas, size.width(), size.height(), path, &why)) {
            StepResult failed = StepResult::failure(Step::SaveMask, path, {}, slot);
            failed.reason = reasonText(why);
            return failed;
        }
    }
    return StepResult::success();
}

StepResult saveIcons(const IconSlots& iconSlots, const QString& programDir)
{
    // The first failed save ends the loop, and the icons already written stay on disk.
    for (int slot = 0; slot < iconSlotCount; ++slot) {
        const QString path = menuBitmapPath(programDir, iconBitmapNumber(slot));
        const StepResult result = saveBox(slotAt(iconSlots, slot), Step::SaveIcon, path, slot);
        if (!result.ok())
            return result;
    }
    return StepResult::success();
}

StepResult writePackMenuCommand(const QString& programDir)
{
    const QString path = packMenuCommandPath(programDir);
    if (!writePackMenuCommandFile(path))
        return StepResult::failure(Step::WriteCommandFile, path);
    return StepResult::success();
}

bool isPackFailure(const ConverterResult& result)
{
    // The exit code alone is not enough: a run that never started or that crashed fails whatever
    // code it carries.
    return !result.started || result.crashed || result.exitCode != 0;
}

std::vector<PackRun> packRuns(const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& maskCanvas,
                              const QString& programDir)
{
    // Nothing is saved here; each lambda does its work when saveInputs is called. The boxes and
    // slots are captured by copy but maskCanvas by reference, so the canvas must outlive the
    // returned runs.
    return {
        {eidPicCommand(), [boxes, programDir] { return saveTopAreaAndBanner(boxes, programDir); }},
        {backgroundImageCommand(), [boxes, programDir] { return saveBackgroundAndPlaceholderMask(boxes, programDir); }},
        {tempSkinCommand(), [boxes, programDir] { return saveBottomBar(boxes, programDir); }},
        {menuFoldersCommand(),
         [iconSlots, &maskCanvas, programDir] { return saveMenuFolderInputs(iconSlots, maskCanvas, programDir); }},
    };
}

StepResult packSkin(ConverterRunner& runner, const QString& converter, const QString& programDir,
                    const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& maskCanvas,
                    PackFinished finished)
{
    const std::vector<PackRun> runs = packRuns(boxes, iconSlots, maskCanvas, programDir);
    auto progress = std::make_shared<PackProgress>();
    for (const PackRun& run : runs)
        progress->outputs.push_back(run.command.output);
    progress->results.resize(runs.size());
    // Set to the full number before the first start, so that a callback arriving early finds its
    // entry in results and cannot bring the count to zero while other runs are still to come.
    progress->pending = runs.size();
    progress->finished = std::move(finished);
    // Every run's pictures first: a picture that cannot be written (a full
    // disk) then leaves every output of the last skin as it was, where a
    // run started before it had already replaced its own.
    for (const PackRun& run : runs) {
        // No converter has been started at this point and `finished` is not called, so the
        // returned result is the caller's only notice of the failure.
        if (const StepResult saved = run.saveInputs(); !saved.ok())
            return saved;
    }
    for (size_t index = 0; index < runs.size(); ++index)
        runner.start(converter, runs[index].command.arguments, programDir,
                     [progress, index](const ConverterResult& result) { progress->ended(index, result); });
    // Means only that the inputs were written and the runs handed to the runner; how the
    // converters fared arrives through `finished`.
    return StepResult::success();
}

bool removePackMenuCommand(const QString& programDir)
{
    const QString commandFile = packMenuCommandPath(programDir);
    // A file that is not there counts as removed, so a repeated call succeeds.
    return !QFile::exists(commandFile) || QFile::remove(commandFile);
}

namespace {

bool isReservedDeviceName(const QString& stem)
{
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                   QStringLiteral("NUL")};
    if (fixed.contains(stem, Qt::CaseInsensitive))
        return true;
    // Only COM and LPT followed by one digit from 1 to 9 are left to match: "COM0" and "COM10" are
    // not reserved. The length is tested first because at(3) needs four characters.
    if (stem.size() != 4 || stem.at(3) < QLatin1Char('1') || stem.at(3) > QLatin1Char('9'))
        return false;
    const QStringView prefix = QStringView(stem).first(3);
    return prefix.compare(u"COM", Qt::CaseInsensitive) == 0 || prefix.compare(u"LPT", Qt::CaseInsensitive) == 0;
}

}  // namespace

SkinNameCheck checkSkinName(const QString& skinName)
{
    using Problem = SkinNameCheck::Problem;
    // Stays without a problem unless a test below sets one. The first problem found is the only
    // one reported, so the order of the tests decides which message the user sees.
    SkinNameCheck check;
    if (skinName.size() < minimumSkinNameLength) {
        check.problem = Problem::TooShort;
        return check;
    }
    // Both slashes and the colon are among these, so a name that passes cannot lead into another
    // folder.
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar c : skinName) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control) {
            check.problem = Problem::ForbiddenCharacter;
            check.character = c;
            return check;
        }
    }
    // Refused anywhere in the name, so "a..b" fails as well.
    if (skinName.contains(QStringLiteral(".."))) {
        check.problem = Problem::DoubleDot;
        return check;
    }
    if (skinName.endsWith(QLatin1Char('.'))) {
        check.problem = Problem::EndsWithDot;
        return check;
    }
    if (skinName.endsWith(QLatin1Char(' '))) {
        check.problem = Problem::EndsWithSpace;
        return check;
    }
    // Windows takes the part before the first dot, without trailing blanks,
    // as a device whatever follows it ("con.skin", "Com1 .old.skin").
    QString stem = skinName.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    // The stem of "Com1 .old" is "Com1" by now. It is reported as typed, since the comparison
    // ignores case.
    if (isReservedDeviceName(stem)) {
        check.problem = Problem::ReservedDeviceName;
        check.deviceName = stem;
        return check;
    }
    // The limit applies to the whole file name in UTF-8 bytes, not to characters: ten Cyrillic
    // letters take 20 bytes, and ".skin" makes it 25.
    const qsizetype bytes = (skinName + QStringLiteral(".skin")).toUtf8().size();
    if (bytes > maxSkinFileNameBytes) {
        check.problem = Problem::TooLong;
        check.bytes = bytes;
        return check;
    }
    return check;
}

bool isValidSkinName(const QString& skinName)
{
    return checkSkinName(skinName).ok();
}

StepResult finishSkin(const QString& programDir, const QString& skinName)
{
    // Tested before any path is built from the name, as the name becomes part of the target path.
    if (!isValidSkinName(skinName))
        return StepResult::failure(Step::InvalidSkinName, {});
    const QString target = skinPath(programDir, skinName);
    if (const std::error_code error = files::copyFileAtomic(files::toPath(tempSkinPath(programDir)), files::toPath(target))) {
        StepResult failed = StepResult::failure(Step::CopySkin, target);
        failed.reason = reasonText(error);
        return failed;
    }
    // The skin is already in place under its name here, so this failure means a command file left
    // behind and not a missing skin.
    if (!removePackMenuCommand(programDir))
        return StepResult::failure(Step::RemoveCommandFile, packMenuCommandPath(programDir));
    return StepResult::success();
}
