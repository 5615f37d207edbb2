// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/headless_publish.h"

#include "cli/printable.h"
#include "cli/publish.h"
#include "files/qtpath.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Translates between a conversion job and the publishing layer: the job's folder, names and
// preview path become a request, and what comes back becomes lines that show paths as the user
// typed them. Publishing and settling share the same reporting, with stages left alone told first
// and then the failure, if there is one. Only after a successful publish into a folder that was
// already there is that folder searched for skins of other names.
bool isSkinFileName(const std::string& name)
{
    constexpr std::string_view suffix = ".skin";
    // A file called just ".skin" has no name before the suffix and does not count; the test also
    // keeps the subtraction below within the string.
    if (name.size() <= suffix.size())
        return false;
    // Only the file's side is lowered, so "Old.SKIN" matches; the cast is needed because
    // std::tolower is undefined for negative char values.
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// A .skin of another name left in the folder from before now names the new
// pictures: the skinning program would offer both skins. One read of the
// folder's names (a batch makes thousands of folders; a look at each
// entry's details took longer than the theme's conversion).
QStringList otherSkinsIn(const ThemeJob& job)
{
    const std::string ours = files::toPath(job.skinName + QStringLiteral(".skin")).native();
    QStringList others;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(files::toPath(job.outputDir), error)) {
        const std::string name = entry.path().filename().native();
        std::error_code typeError;
        // The name tests come first, so a file's type is asked for only when its name ends in the
        // suffix and is not ours.
        if (name == ours || !isSkinFileName(name) || !entry.is_regular_file(typeError))
            continue;
        others << QStringLiteral("the folder also holds %1, a skin of another name from before, which now goes "
                                 "with these pictures; remove it if it is not wanted")
                      .arg(shownPath(job, files::fromPath(entry.path())));
    }
    return others;
}

QString describe(const ThemeJob& job, const publish::Failure& failure)
{
    // One arg() call with all four texts fills the places in a single pass, so a "%1" inside a
    // path is not taken for a placeholder.
    return QStringLiteral("cannot %1 %2: %3%4")
        .arg(QString::fromStdString(failure.action), shownPath(job, files::fromPath(failure.file)),
             QString::fromLocal8Bit(failure.error.message()),
             printable(withPathsAsTyped(job, QString::fromLocal8Bit(failure.aftermath))));
}

void warnOfStagesLeftAlone(const ThemeJob& job, const publish::Result& result, QStringList* warnings)
{
    for (const std::filesystem::path& stage : result.leftAlone) {
        if (warnings)
            *warnings << QStringLiteral("%1 cannot be told for a staging folder an earlier run left there (it may "
                                        "have been copied or unpacked there), so nothing in it was undone; move it "
                                        "away if it holds files of yours")
                             .arg(shownPath(job, files::fromPath(stage)));
    }
}

}  // namespace

void settleJobOutputs(const ThemeJob& job, QStringList& warnings)
{
    const publish::Result result = publish::settleFolder(files::toPath(job.outputDir));
    warnOfStagesLeftAlone(job, result, &warnings);
    // The job has already failed, so trouble here is one more warning and not a result.
    if (!result.ok())
        warnings << describe(job, *result.failure);
}

std::optional<QString> publishJobOutputs(const ThemeJob& job, const std::vector<std::span<const std::uint8_t>>& skinFiles,
                                         std::span<const std::uint8_t> preview, QStringList* warnings)
{
    const QStringList names = outputFileNames(job.skinName);
    // Names and contents are paired by index below, so a differing count is refused before
    // anything is published.
    if (static_cast<std::size_t>(names.size()) != skinFiles.size())
        return QStringLiteral("the conversion made %1 files instead of %2").arg(skinFiles.size()).arg(names.size());
    publish::Request request;
    request.folder = files::toPath(job.outputDir);
    for (qsizetype i = 0; i < names.size(); ++i)
        request.files.push_back({files::toPath(names[i]).native(), skinFiles[static_cast<std::size_t>(i)]});
    if (!job.previewPath.isEmpty())
        request.preview = publish::ExtraFile{files::toPath(job.previewPath), preview};
    const publish::Result result = publish::publishFiles(request);
    // Told before the failure check, so the warnings reach the caller either way.
    warnOfStagesLeftAlone(job, result, warnings);
    if (!result.ok())
        return describe(job, *result.failure);
    // A folder this run made cannot hold a skin from before, so the search is spared.
    if (warnings && !result.madeTheFolder)
        *warnings << otherSkinsIn(job);
    return std::nullopt;
}
