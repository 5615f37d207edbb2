#include "export/packaging.h"

#include "converter/programpaths.h"
#include "export/masks.h"
#include "skin/workspacepaths.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <memory>
#include <optional>
#include <utility>

namespace {

StepResult saveBox(const PictureBox& box, Step step, const QString& path, int slot = -1)
{
    if (!box.save(path))
        return StepResult::failure(step, path, {}, slot);
    return StepResult::success();
}

PictureBox& slotAt(const IconSlots& iconSlots, int slot)
{
    return *iconSlots[static_cast<size_t>(slot)];
}

// The files a run packs are all written before it starts.
StepResult saveInputsOfRun(size_t run, const ScreenBoxes& boxes, const IconSlots& iconSlots,
                           PictureBox& maskCanvas, const QString& programDir)
{
    StepResult result;
    switch (run) {
    case 0:
        return saveTopAreaAndBanner(boxes, programDir);
    case 1:
        result = saveBackground(boxes, programDir);
        return result.ok() ? savePlaceholderMask(programDir) : result;
    case 2:
        return saveBottomBar(boxes, programDir);
    default:
        result = saveMasks(iconSlots, maskCanvas, programDir);
        if (result.ok())
            result = saveIcons(iconSlots, programDir);
        return result.ok() ? writePackMenuCommand(programDir) : result;
    }
}

// Which packSkin call last claimed each menu command file. A press that is
// superseded while its runs are still going must not, when one of them fails,
// remove the file the newer press's converter is about to read.
class CommandFileClaims {
public:
    quint64 claim(const QString& path)
    {
        QMutexLocker lock(&mutex_);
        latest_[path] = ++counter_;
        return counter_;
    }

    // True for the latest claim, which is then released.
    bool release(const QString& path, quint64 claim)
    {
        QMutexLocker lock(&mutex_);
        const auto found = latest_.constFind(path);
        if (found == latest_.constEnd() || *found != claim)
            return false;
        latest_.erase(found);
        return true;
    }

private:
    QMutex mutex_;
    QHash<QString, quint64> latest_;
    quint64 counter_ = 0;
};

CommandFileClaims& commandFileClaims()
{
    static CommandFileClaims claims;
    return claims;
}

// The runs of one packSkin call; shared with the runner's callbacks so it
// outlives the call.
struct PackRun {
    std::vector<PackCommand> commands = packCommands();
    std::vector<std::optional<ConverterResult>> results = std::vector<std::optional<ConverterResult>>(commands.size());
    size_t pending = commands.size();
    QString commandFile;
    quint64 claim = 0;
    PackFinished finished;

    void ended(size_t run, const ConverterResult& result)
    {
        if (results[run])
            return;
        results[run] = result;
        if (--pending == 0)
            complete();
    }

    void complete()
    {
        std::vector<PackFailure> failures;
        for (size_t run = 0; run < commands.size(); ++run) {
            if (isPackFailure(*results[run]))
                failures.push_back({commands[run].output, *results[run]});
        }
        // The converter has read the command file (or never will): it must not
        // linger in the program folder either way, unless a newer press owns it.
        const bool latest = commandFileClaims().release(commandFile, claim);
        if (!failures.empty() && latest)
            QFile::remove(commandFile);
        if (finished)
            finished(failures);
    }
};

bool copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 chunkSize = 64 * 1024;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(chunkSize);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return false;
        if (target.write(chunk) != chunk.size())
            return false;
    }
    return target.commit();
}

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
    return 4 * (slot % folderCount) + (large ? 3 : 1);
}

StepResult saveMasks(const IconSlots& iconSlots, PictureBox& canvas, const QString& programDir)
{
    for (int slot = 0; slot < iconSlotCount; ++slot) {
        const QString path = menuBitmapPath(programDir, iconBitmapNumber(slot) + 1);
        const QSize size = iconSlotSize(slot);
        if (!mkMask(slotAt(iconSlots, slot), canvas, size.width(), size.height(), path))
            return StepResult::failure(Step::SaveMask, path, {}, slot);
    }
    return StepResult::success();
}

StepResult saveIcons(const IconSlots& iconSlots, const QString& programDir)
{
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
    return !result.started || result.crashed || result.exitCode != 0;
}

QString describePackFailure(const PackFailure& failure)
{
    return QStringLiteral("Не удалось создать %1: %2").arg(failure.output, converterFailureReason(failure.result));
}

StepResult packSkin(ConverterRunner& runner, const QString& converter, const QString& programDir,
                    const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& maskCanvas,
                    PackFinished finished)
{
    auto run = std::make_shared<PackRun>();
    run->commandFile = packMenuCommandPath(programDir);
    run->claim = commandFileClaims().claim(run->commandFile);
    run->finished = std::move(finished);
    const std::vector<PackCommand> commands = run->commands;
    for (size_t index = 0; index < commands.size(); ++index) {
        const StepResult saved = saveInputsOfRun(index, boxes, iconSlots, maskCanvas, programDir);
        if (!saved.ok())
            return saved;
        runner.start(converter, commands[index].arguments, programDir,
                     [run, index](const ConverterResult& result) { run->ended(index, result); });
    }
    return StepResult::success();
}

bool isValidSkinName(const QString& skinName)
{
    if (skinName.size() < minimumSkinNameLength || !isPlainFileName(skinName))
        return false;
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar c : skinName) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

StepResult finishSkin(const QString& programDir, const QString& skinName)
{
    if (!isValidSkinName(skinName))
        return StepResult::failure(Step::InvalidSkinName, {});
    const QString target = skinPath(programDir, skinName);
    if (!copyFile(tempSkinPath(programDir), target))
        return StepResult::failure(Step::CopySkin, target);
    const QString commandFile = packMenuCommandPath(programDir);
    if (QFile::exists(commandFile) && !QFile::remove(commandFile))
        return StepResult::failure(Step::RemoveCommandFile, commandFile);
    return StepResult::success();
}
