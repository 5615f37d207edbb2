// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/headless_conversion.h"

#include "cli/headless_preview.h"
#include "cli/headless_publish.h"
#include "cli/pixelbudget.h"
#include "cli/printable.h"
#include "engine/engine.h"
#include "import/themefile.h"
#include "mbm/mbm.h"
#include "picture/imagememory.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

ThemeOutcome failure(const QString& error)
{
    ThemeOutcome outcome;
    outcome.error = error;
    return outcome;
}

QString iconName(int slot)
{
    const bool large = slot >= folderCount;
    return QStringLiteral("%1 icon %2 (%3)")
        .arg(large ? QStringLiteral("large") : QStringLiteral("small"))
        .arg(slot % folderCount + 1)
        .arg(large ? QStringLiteral("--large-icons") : QStringLiteral("--small-icons"));
}

QString roleOfStep(const StepResult& step)
{
    switch (step.failed) {
    case Step::LoadBackground: return QStringLiteral("background (--background)");
    case Step::LoadTopArea: return QStringLiteral("top area (--top)");
    case Step::LoadBottomBar: return QStringLiteral("bottom bar (--bottom)");
    case Step::LoadIcon: return iconName(step.slot);
    default: return {};
    }
}

// A number past the theme's bitmaps is refused before any conversion, so
// what is left is mostly a bitmap that is there but holds no pixel.
QString describeMissingPicture(const StepResult& step, const std::vector<BitmapShape>& shapes)
{
    const QString role = roleOfStep(step);
    const std::optional<int> index = pictureIndex(step.number);
    if (index && *index < static_cast<int>(shapes.size()) && shapes[static_cast<size_t>(*index)].size.isEmpty()) {
        const QSize size = shapes[static_cast<size_t>(*index)].size;
        return QStringLiteral("picture %1%2 is empty (%3 x %4)")
            .arg(step.number, role.isEmpty() ? QString() : QStringLiteral(" for the ") + role)
            .arg(size.width())
            .arg(size.height());
    }
    return role.isEmpty() ? QStringLiteral("no picture %1 in the theme").arg(step.number)
                          : QStringLiteral("no picture %1 in the theme for the %2").arg(step.number, role);
}

// A theme whose pictures took more than this decoded hands the memory back
// when it is done. The allocator keeps what a thread freed for its next
// theme: for usual themes that spares taking it again, but fifteen threads
// each keeping what a large theme took would hold many times what the
// batch needs at any moment, and the allocator returns on its own only the
// memory at the end of a thread's heap.
constexpr std::uint64_t largeThemeBytes = std::uint64_t{2} << 20;

class ReturnMemoryOfLargeTheme {
public:
    explicit ReturnMemoryOfLargeTheme(std::uint64_t decodedBytes) : large_(decodedBytes > largeThemeBytes) {}
    ~ReturnMemoryOfLargeTheme()
    {
#if defined(__GLIBC__)
        if (large_)
            malloc_trim(0);
#endif
    }
    ReturnMemoryOfLargeTheme(const ReturnMemoryOfLargeTheme&) = delete;
    ReturnMemoryOfLargeTheme& operator=(const ReturnMemoryOfLargeTheme&) = delete;

private:
    bool large_;
};

// The batch's threads together hold at most what one theme may use.
PixelBudget& batchPixelBudget()
{
    static PixelBudget budget(PictureLimits{}.maxBytes);
    return budget;
}

// What the pictures the skin uses take decoded, each once, as the engine
// counts them; unknown numbers count nothing (the engine refuses them).
std::uint64_t decodedBytesOf(const PictureNumbers& numbers, const std::vector<BitmapShape>& shapes)
{
    std::set<int> used;
    for (const QString& number : QStringList{numbers.top, numbers.background, numbers.bottom} + numbers.smallIcons +
                                     numbers.largeIcons) {
        if (const std::optional<int> index = pictureIndex(number); index && *index < static_cast<int>(shapes.size()))
            used.insert(*index);
    }
    std::uint64_t bytes = 0;
    for (const int index : used) {
        const QSize size = shapes[static_cast<std::size_t>(index)].size;
        bytes += std::uint64_t(std::max(size.width(), 0)) * std::uint64_t(std::max(size.height(), 0)) * 4;
    }
    return bytes;
}

std::vector<BitmapShape> shapesOf(const mbm::StoreIndex& index)
{
    std::vector<BitmapShape> shapes;
    shapes.reserve(index.records.size());
    for (const mbm::RecordHeader& record : index.records)
        shapes.push_back({QSize(static_cast<int>(record.width), static_cast<int>(record.height)),
                          mbm::modeInfo(record.mode).colourFlag != 0});
    return shapes;
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// A picture of another size than its role's still converts, as in the
// window; the user is told, since the skin will look wrong.
QStringList sizeWarnings(const std::vector<BitmapShape>& shapes, const PictureNumbers& numbers)
{
    QStringList warnings;
    for (int role = 0; role < roleCount; ++role) {
        const std::optional<int> index = pictureIndex(numberOfRole(numbers, role));
        if (!index || *index >= static_cast<int>(shapes.size()) || roleFits(shapes, numbers, role))
            continue;
        const BitmapShape& shape = shapes[static_cast<size_t>(*index)];
        const QSize wanted = roleSize(roleAt(role).kind);
        warnings << QStringLiteral("picture %1 for the %2 is %3%4, not %5")
                        .arg(numberOfRole(numbers, role), roleName(roleAt(role)), sizeText(shape.size),
                             shape.colour ? QString() : QStringLiteral(" grey (a mask)"), sizeText(wanted));
    }
    return warnings;
}

// The numbers this theme is converted with: as given, or picked by size for
// the roles not given by hand.
PictureNumbers chooseNumbers(const ThemeJob& job, const std::vector<BitmapShape>& shapes, QStringList& warnings)
{
    if (!job.pickBySize)
        return job.choices.numbers;
    const PickResult picked = pickBySize(shapes, job.choices.numbers, job.givenRoles);
    if (!picked.unfilledRoles.empty()) {
        QStringList roles;
        for (int role : picked.unfilledRoles)
            roles << roleName(roleAt(role));
        warnings << QStringLiteral("no picture of the right size for: %1").arg(roles.join(QStringLiteral(", ")));
    }
    return picked.numbers;
}

std::optional<QString> encodePreview(const QImage& preview, QByteArray& png)
{
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !preview.save(&buffer, "PNG"))
        return QStringLiteral("cannot encode the preview");
    return std::nullopt;
}

}  // namespace

QString typedPathIn(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || folder == QLatin1String("."))
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

namespace {

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// `path` exactly as the user gave it, when it is the job's path of `kind`.
std::optional<QString> typedAs(const ThemeJob& job, const QString& path, PathKind kind)
{
    switch (kind) {
    case PathKind::Theme:
        if (path == job.themePath && !job.themeAsTyped.isEmpty())
            return job.themeAsTyped;
        break;
    case PathKind::OutputFolder:
        if (!job.outputDirAsTyped.isEmpty() && !job.outputDir.isEmpty() &&
            withoutTrailingSlashes(path) == withoutTrailingSlashes(job.outputDir))
            return job.outputDirAsTyped;
        break;
    case PathKind::Preview:
        if (path == job.previewPath && !job.previewAsTyped.isEmpty())
            return job.previewAsTyped;
        break;
    case PathKind::Any: break;
    }
    return std::nullopt;
}

}  // namespace

QString shownPath(const ThemeJob& job, const QString& path, PathKind kind)
{
    return printable(QDir::toNativeSeparators(typedPath(job, path, kind)));
}

QString typedPath(const ThemeJob& job, const QString& path, PathKind kind)
{
    // The kind the caller knows first: one file may be given twice (the
    // preview over the theme), each time as typed.
    for (const PathKind each : {kind, PathKind::Theme, PathKind::OutputFolder, PathKind::Preview}) {
        if (auto typed = typedAs(job, path, each))
            return *typed;
    }
    const QString folder = withoutTrailingSlashes(job.outputDir);
    if (!folder.isEmpty() && !job.outputDirAsTyped.isEmpty() && path.startsWith(folder + QLatin1Char('/')))
        return typedPathIn(job.outputDirAsTyped, path.mid(folder.size() + 1));
    return path;
}

QString withPathsAsTyped(const ThemeJob& job, QString message)
{
    // Whole paths only, each between blanks (or the ends) and a colon, a
    // semicolon, a blank or the end: a path that begins like another (the
    // preview "sk" beside the folder "skins") is not cut into.
    static const QString before = QStringLiteral("(?<=^|\\s)");
    static const QString after = QStringLiteral("(?=$|[:;\\s])");
    const auto replaceWhole = [&](const QString& path, const QString& typed) {
        message.replace(QRegularExpression(before + QRegularExpression::escape(path) + after), typed);
    };
    if (!job.previewPath.isEmpty() && !job.previewAsTyped.isEmpty())
        replaceWhole(job.previewPath, job.previewAsTyped);
    const QString folder = withoutTrailingSlashes(job.outputDir);
    if (folder.isEmpty() || job.outputDirAsTyped.isEmpty())
        return message;
    // What lies inside the folder, then the folder itself.
    message.replace(QRegularExpression(before + QRegularExpression::escape(folder + QLatin1Char('/'))),
                    typedPathIn(job.outputDirAsTyped, QString()));
    replaceWhole(folder, job.outputDirAsTyped);
    return message;
}

std::optional<std::vector<BitmapShape>> bitmapShapesOf(const QByteArray& theme)
{
    mbm::IndexOptions headersOnly;
    headersOnly.checkStreams = false;
    const mbm::Result<mbm::StoreIndex> index = mbm::indexStore(bytesOf(theme), PictureLimits{}.theme, headersOnly);
    if (!index.ok())
        return std::nullopt;
    return shapesOf(index.value);
}

QStringList outputFileNames(const QString& skinName)
{
    return {QStringLiteral("EidPic.mbm"), QStringLiteral("Backgroundimage.mbm"), QStringLiteral("Menu_Folders.mbm"),
            skinName + QStringLiteral(".skin")};
}

namespace {

ThemeOutcome convertThemeOnce(const ThemeJob& job)
{
    const ThemeFile themeFile = readThemeFile(job.themePath);
    if (!themeFile.ok())
        return failure(themeFile.error);
    const QByteArray& theme = themeFile.bytes;

    ThemeOutcome outcome;
    outcome.warnings = themeFile.warnings;
    auto failed = [&outcome](const QString& error) {
        outcome.error = error;
        return outcome;
    };
    // The sizes need only the headers: the engine checks the whole file.
    const std::optional<std::vector<BitmapShape>> indexed = bitmapShapesOf(theme);
    const std::vector<BitmapShape> shapes = indexed.value_or(std::vector<BitmapShape>{});
    // A theme whose index cannot be read fails in the conversion, which says
    // why; picking among no bitmaps would only warn about every role first.
    outcome.numbers = indexed ? chooseNumbers(job, shapes, outcome.warnings) : job.choices.numbers;

    EngineInputs inputs{job.themeAsTyped, ConversionChoices{job.choices.picWidth, outcome.numbers}, {}};
    if (!job.previewPath.isEmpty())
        inputs.preview = skinPreview;
    // Held until the skin is written, since the files are made from the
    // pictures; the memory goes back after the pictures and the share.
    const std::uint64_t decodedBytes = decodedBytesOf(outcome.numbers, shapes);
    const ReturnMemoryOfLargeTheme returnMemory(decodedBytes);
    const PixelBudget::Share pixels(batchPixelBudget(), decodedBytes);
    const EngineResult converted = convertThemeInMemory(bytesOf(theme), inputs);
    if (!converted.ok())
        return failed(converted.failure == EngineFailure::MissingPicture
                          ? describeMissingPicture(converted.step, shapes)
                          : converted.reason);
    outcome.warnings << sizeWarnings(shapes, outcome.numbers);

    QByteArray png;
    if (!job.previewPath.isEmpty()) {
        if (const auto error = encodePreview(converted.preview, png))
            return failed(*error);
    }
    if (takeImageMemoryRanOut())  // the preview's picture or its PNG
        return failed(QStringLiteral("out of memory"));
    const SkinFiles& files = converted.files;
    const std::vector<std::span<const std::uint8_t>> outputs{files.eidPic, files.backgroundImage, files.menuFolders,
                                                             files.skin};
    if (const auto error = publishJobOutputs(job, outputs, bytesOf(png), &outcome.warnings))
        return failed(*error);
    outcome.ok = true;
    return outcome;
}

}  // namespace

ThemeOutcome convertTheme(const ThemeJob& job)
{
    // Memory that runs out (a `ulimit -v`, a full machine) fails this theme,
    // as any other cause does: the theme's pictures are gone by the time the
    // message is made, and the batch goes on.
    try {
        ThemeOutcome outcome = convertThemeOnce(job);
        // A run killed while it published here left half a skin: a theme
        // that fails still finishes that, as one that succeeds does first.
        if (!outcome.ok)
            settleJobOutputs(job, outcome.warnings);
        return outcome;
    } catch (const std::bad_alloc&) {
        return failure(QStringLiteral("out of memory"));
    }
}
