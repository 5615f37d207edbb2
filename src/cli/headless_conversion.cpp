#include "cli/headless_conversion.h"

#include "cli/headless_preview.h"
#include "cli/headless_publish.h"
#include "converter/converterprogram.h"
#include "converter/inprocessrunner.h"
#include "export/packaging.h"
#include "files/qtpath.h"
#include "files/write.h"
#include "import/banner.h"
#include "import/compose.h"
#include "import/icons.h"
#include "import/unpack.h"
#include "import/workspace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

ThemeOutcome failure(const QString& error)
{
    return {false, error};
}

bool isMemoryFolder(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir() || !QFileInfo(path).isWritable())
        return false;
    const QByteArray type = QStorageInfo(path).fileSystemType();
    return type == "tmpfs" || type == "ramfs";
}

// Where the workspaces go. A conversion writes, renames and removes a few
// hundred small files in its workspace; on a memory file system those calls
// are cheaper than on a journalled disk (a batch of themes runs about a
// third faster), and a workspace deleted a moment later needs nothing a disk
// gives. So a memory file system is preferred when one is at hand, the
// temporary folder otherwise. A temporary folder the user chose (TMPDIR) is
// always honoured.
QString workspaceRoot()
{
    static const QString root = [] {
        if (!qEnvironmentVariableIsEmpty("TMPDIR"))
            return QDir::tempPath();
        const QString candidates[] = {QDir::tempPath(), qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                      QStringLiteral("/dev/shm")};
        for (const QString& candidate : candidates) {
            if (isMemoryFolder(candidate))
                return candidate;
        }
        return QDir::tempPath();
    }();
    return root;
}

// A fresh folder of its own for one conversion, removed with everything in
// it when the conversion ends (std::filesystem's removal: QDir's takes twice
// the system calls per file, and a workspace holds a few hundred files).
class Workspace {
public:
    Workspace()
    {
        const QString pattern = QStringLiteral("/skinbridge-XXXXXX");
        dir_ = std::make_unique<QTemporaryDir>(workspaceRoot() + pattern);
        if (!dir_->isValid() && workspaceRoot() != QDir::tempPath())
            dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + pattern);
        dir_->setAutoRemove(false);
    }
    ~Workspace()
    {
        if (!dir_->isValid())
            return;
        std::error_code error;
        std::filesystem::remove_all(files::toPath(dir_->path()), error);
        if (error)
            dir_->remove();
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    bool isValid() const { return dir_->isValid(); }
    QString errorString() const { return dir_->errorString(); }
    QString path() const { return QDir::cleanPath(dir_->path()); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QString converterReason(const ConverterResult& result)
{
    static const ConverterFailurePhrases phrases{
        QStringLiteral("the converter could not be started"),
        QStringLiteral("the converter crashed"),
        QStringLiteral("the converter exited with code %1"),
    };
    return converterFailureReason(result, phrases);
}

QString iconName(int slot)
{
    const bool large = slot >= folderCount;
    return QStringLiteral("%1 icon %2 (%3)")
        .arg(large ? QStringLiteral("large") : QStringLiteral("small"))
        .arg(slot % folderCount + 1)
        .arg(large ? QStringLiteral("--large-icons") : QStringLiteral("--small-icons"));
}

QString missingPicture(const StepResult& step, const QString& what)
{
    return QStringLiteral("no readable picture %1 in the theme for the %2").arg(step.number, what);
}

QString describeStep(const StepResult& step)
{
    switch (step.failed) {
    case Step::LoadBackground:
        return missingPicture(step, QStringLiteral("background (--background)"));
    case Step::LoadTopArea:
        return missingPicture(step, QStringLiteral("top area (--top)"));
    case Step::LoadBottomBar:
        return missingPicture(step, QStringLiteral("bottom bar (--bottom)"));
    case Step::LoadIcon:
        return missingPicture(step, iconName(step.slot));
    case Step::InvalidSkinName:
        return QStringLiteral("the skin name is not usable as a file name");
    default:
        return QStringLiteral("cannot %1 (%2)").arg(stepName(step.failed), QDir::toNativeSeparators(step.path));
    }
}

// The unpacking the load button starts.
std::optional<QString> unpackIntoWorkspace(ConverterRunner& runner, const QString& programDir,
                                           const QString& themePath)
{
    UnpackResult unpacked;
    unpacked.failed = UnpackStep::RunConverter;  // until the run reports
    UnpackResult result = unpackTheme(runner, programDir, themePath,
                                      [&unpacked](const UnpackResult& ended) { unpacked = ended; });
    if (result.ok())
        result = unpacked;
    switch (result.failed) {
    case UnpackStep::None:
        return std::nullopt;
    case UnpackStep::FindTheme:
        return QStringLiteral("the theme file does not exist");
    case UnpackStep::ThemeNotAFile:
        return QStringLiteral("the theme is not a file");
    case UnpackStep::CopyTheme:
        return QStringLiteral("cannot read the theme file");
    case UnpackStep::WriteCommandFile:
        return QStringLiteral("cannot write the unpacking command file");
    case UnpackStep::RunConverter:
        break;
    }
    return QStringLiteral("the converter could not unpack the theme: %1").arg(converterReason(result.converter));
}

// The save button and its timer: pictures, masks, icons, the four converter
// runs, then the skin file.
std::optional<QString> packTheme(ConverterRunner& runner, const QString& programDir, ScreenBoxSet& screens,
                                 IconBoxSet& icons, const QString& skinName)
{
    std::optional<std::vector<PackFailure>> packed;
    const StepResult saved = packSkin(runner, converterProgram(programDir), programDir, screens.boxes(),
                                      icons.slotPointers(), icons.bd1,
                                      [&packed](const std::vector<PackFailure>& failures) { packed = failures; });
    if (!saved.ok())
        return describeStep(saved);
    if (!packed)
        return QStringLiteral("the converter runs did not finish");
    if (!packed->empty()) {
        const PackFailure& first = packed->front();
        return QStringLiteral("the converter could not write %1: %2").arg(first.output, converterReason(first.result));
    }
    const StepResult finished = finishSkin(programDir, skinName);
    if (!finished.ok())
        return describeStep(finished);
    return std::nullopt;
}

// The finished files go from the workspace into the output folder all
// together, or not at all; the preview with them.
std::optional<QString> publish(const QString& programDir, const ThemeJob& job, const QImage& preview)
{
    QByteArray png;
    if (!job.previewPath.isEmpty()) {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !preview.save(&buffer, "PNG"))
            return QStringLiteral("cannot encode the preview");
    }
    std::vector<QByteArray> outputs;
    for (const QString& name : outputFileNames(job.skinName)) {
        QFile file(QDir(programDir).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1 from the workspace").arg(name);
        outputs.push_back(file.readAll());
    }
    std::vector<std::span<const std::uint8_t>> spans;
    for (const QByteArray& output : outputs)
        spans.push_back(bytesOf(output));
    return publishJobOutputs(job, spans, bytesOf(png));
}

}  // namespace

QStringList outputFileNames(const QString& skinName)
{
    return {QStringLiteral("EidPic.mbm"), QStringLiteral("Backgroundimage.mbm"), QStringLiteral("Menu_Folders.mbm"),
            skinName + QStringLiteral(".skin")};
}

ThemeOutcome convertTheme(const ThemeJob& job)
{
    if (!isValidSkinName(job.skinName))
        return failure(QStringLiteral("the skin name \"%1\" is not usable: it needs two characters or more and must "
                                      "be a plain file name (give --skin-name, or rename the theme file)")
                           .arg(job.skinName));
    const Workspace workspace;
    if (!workspace.isValid())
        return failure(QStringLiteral("cannot create a temporary workspace: %1").arg(workspace.errorString()));
    const QString programDir = workspace.path();
    if (!createWorkspace(programDir))
        return failure(QStringLiteral("cannot create the workspace folders"));

    InProcessRunner runner;
    if (const auto error = unpackIntoWorkspace(runner, programDir, job.themePath))
        return failure(*error);

    ScreenBoxSet screens(bootBanner());
    const ConversionChoices& choices = job.choices;
    const ComposeResult composed = composeScreens(screens.boxes(), programDir, choices.numbers.top, choices.numbers.background,
                                                  choices.numbers.bottom, choices.picWidth);
    if (!composed.ok())
        return failure(describeStep(composed.step));

    IconBoxSet icons;
    const StepResult imported = importIcons(icons.slotPointers(), icons.bd, programDir, choices.numbers.iconNumbers());
    if (!imported.ok())
        return failure(describeStep(imported));

    if (const auto error = packTheme(runner, programDir, screens, icons, job.skinName))
        return failure(*error);

    const QImage preview = job.previewPath.isEmpty() ? QImage() : skinPreview(screens.boxes(), icons.slotPointers());
    if (const auto error = publish(programDir, job, preview))
        return failure(*error);
    return {true, {}};
}
