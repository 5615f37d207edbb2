// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/headless_publish.h"

#include "cli/printable.h"
#include "cli/publish.h"
#include "files/qtpath.h"

#include <QDir>
#include <QStringList>

namespace {

// A .skin of another name left in the folder from before now names the new
// pictures: the skinning program would offer both skins.
QStringList otherSkinsIn(const ThemeJob& job)
{
    const QString ours = job.skinName + QStringLiteral(".skin");
    QStringList others;
    for (const QString& name : QDir(job.outputDir).entryList({QStringLiteral("*.skin")}, QDir::Files | QDir::Hidden)) {
        if (name != ours)
            others << QStringLiteral("the folder also holds %1, a skin of another name from before, which now goes "
                                     "with these pictures; remove it if it is not wanted")
                          .arg(shownPath(job, QDir(job.outputDir).filePath(name)));
    }
    return others;
}

QString describe(const ThemeJob& job, const publish::Failure& failure)
{
    return QStringLiteral("cannot %1 %2: %3%4")
        .arg(QString::fromStdString(failure.action), shownPath(job, files::fromPath(failure.file)),
             QString::fromLocal8Bit(failure.error.message()),
             printable(withPathsAsTyped(job, QString::fromLocal8Bit(failure.aftermath))));
}

}  // namespace

std::optional<QString> publishJobOutputs(const ThemeJob& job, const std::vector<std::span<const std::uint8_t>>& skinFiles,
                                         std::span<const std::uint8_t> preview, QStringList* warnings)
{
    const QStringList names = outputFileNames(job.skinName);
    if (static_cast<std::size_t>(names.size()) != skinFiles.size())
        return QStringLiteral("the conversion made %1 files instead of %2").arg(skinFiles.size()).arg(names.size());
    publish::Request request;
    request.folder = files::toPath(job.outputDir);
    for (qsizetype i = 0; i < names.size(); ++i)
        request.files.push_back({files::toPath(names[i]).native(), skinFiles[static_cast<std::size_t>(i)]});
    if (!job.previewPath.isEmpty())
        request.preview = publish::ExtraFile{files::toPath(job.previewPath), preview};
    const publish::Result result = publish::publishFiles(request);
    for (const std::filesystem::path& stage : result.leftAlone) {
        if (warnings)
            *warnings << QStringLiteral("%1 cannot be told for a staging folder an earlier run left there (it may "
                                        "have been copied or unpacked there), so nothing in it was undone; move it "
                                        "away if it holds files of yours")
                             .arg(shownPath(job, files::fromPath(stage)));
    }
    if (!result.ok())
        return describe(job, *result.failure);
    if (warnings)
        *warnings << otherSkinsIn(job);
    return std::nullopt;
}
