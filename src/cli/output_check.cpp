// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/output_check.h"

#include "cli/printable.h"
#include "cli/publish.h"
#include "cli/workers.h"
#include "files/qtpath.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace {

// What paths stand for: the file a path names when there is one, else the
// place it resolves to, so one map finds every clash in a single pass. The
// places of folders are remembered: a batch's outputs share their parents,
// and each output would otherwise walk them again.
class Places {
public:
    std::string identity(const std::filesystem::path& path)
    {
        if (const std::optional<std::string> file = fileIdentity(path))
            return *file;
        return missing(path);
    }

    // For a path known to be missing: only its folder is looked up, once.
    std::string missing(const std::filesystem::path& path)
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error || !absolute.has_relative_path())
            return "path " + resolved(path).string();
        return "path " + within(resolved(absolute.parent_path()), absolute.filename()).string();
    }

    // `type`, when given, receives the file's type bits (S_IFDIR, ...).
    static std::optional<std::string> fileIdentity(const std::filesystem::path& path, mode_t* type = nullptr)
    {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return std::nullopt;
        if (type)
            *type = status.st_mode & S_IFMT;
        return "file " + std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
    }

private:
    // The absolute place of `path` with every existing part's links
    // followed; missing parts are taken as written.
    std::filesystem::path resolved(const std::filesystem::path& path)
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error)
            return path.lexically_normal();
        const auto known = resolved_.find(absolute.native());
        if (known != resolved_.end())
            return known->second;
        std::filesystem::path place;
        struct stat status {};
        if (::stat(absolute.c_str(), &status) == 0) {
            place = std::filesystem::canonical(absolute, error);
            if (error)
                place = absolute.lexically_normal();
        } else if (absolute == absolute.root_path() || !absolute.has_relative_path()) {
            place = absolute;
        } else {
            place = within(resolved(absolute.parent_path()), absolute.filename());
        }
        resolved_.emplace(absolute.native(), place);
        return place;
    }

    static std::filesystem::path within(const std::filesystem::path& folder, const std::filesystem::path& name)
    {
        if (name.empty() || name == ".")
            return folder;
        return name == ".." ? folder.parent_path() : folder / name;
    }

    std::unordered_map<std::string, std::filesystem::path> resolved_;
};

QString describe(const QString& role, const ThemeJob& job, const QString& path, PathKind kind)
{
    return role.arg(shownPath(job, path, kind));
}

// One path the run reads or writes, in the order the check takes them.
struct Place {
    QString role;
    const ThemeJob* job;  // whose path it is, for naming it as the user typed it
    QString path;
    PathKind kind;
    bool input = false;
    std::string identity;
};

class ClashFinder {
public:
    void addInput(const Place& place) { seen_.try_emplace(place.identity, Seen{place.role, place.job, place.path, place.kind, true}); }

    // The first output that lands on something seen before wins the report.
    // The places are described only then: a batch has thousands of them.
    void addOutput(const Place& place)
    {
        if (clash_)
            return;
        const auto [at, fresh] = seen_.try_emplace(place.identity, Seen{place.role, place.job, place.path, place.kind, false});
        if (fresh)
            return;
        const QString described = describe(place.role, *place.job, place.path, place.kind);
        const QString earlier = describe(at->second.role, *at->second.job, at->second.path, at->second.kind);
        clash_ = at->second.input ? QStringLiteral("%1 would overwrite %2").arg(described, earlier)
                                  : QStringLiteral("%1 and %2 are the same file").arg(earlier, described);
    }

    const std::optional<QString>& clash() const { return clash_; }

private:
    struct Seen {
        QString role;
        const ThemeJob* job;
        QString path;
        PathKind kind;
        bool input;
    };
    std::unordered_map<std::string, Seen> seen_;
    std::optional<QString> clash_;
};

}  // namespace

namespace {

// What one job's paths stand for as far as one look at each tells; those
// found missing get their places afterwards, one after the other, since
// they share folders.
struct JobLooks {
    std::optional<std::string> theme;
    std::optional<std::string> folder;
    QStringList skinNames;
    QStringList skinFiles;
    std::vector<std::optional<std::string>> skinFileIdentities;  // looked at only in a folder that is there
    std::vector<mode_t> skinFileTypes;                           // of those that are there
    std::optional<std::string> preview;
    mode_t folderType = 0;
    mode_t previewType = 0;
    // For a missing folder or preview: its own folder, when that is there
    // but no folder (a batch's --out naming a file).
    std::optional<QString> fileOnTheWay;
    // For a missing folder or preview: it, or a folder above it, as a
    // symbolic link that leads to nothing (making it would fail with "File
    // exists"), and where it points.
    std::optional<std::pair<QString, QString>> danglingLink;
};

// The first of `path` and the folders above it that is there at all, when
// that is a symbolic link to nothing: its name and where it points.
std::optional<std::pair<QString, QString>> danglingLinkAt(const QString& path)
{
    std::error_code error;
    for (std::filesystem::path at = files::toPath(path); !at.empty() && at != at.parent_path(); at = at.parent_path()) {
        const std::filesystem::file_status link = std::filesystem::symlink_status(at, error);
        // Not there, or not to be looked at through a loop of links above it.
        if (link.type() == std::filesystem::file_type::not_found || link.type() == std::filesystem::file_type::none)
            continue;
        if (link.type() != std::filesystem::file_type::symlink || std::filesystem::exists(at, error))
            return std::nullopt;
        return std::pair{files::fromPath(at), files::fromPath(std::filesystem::read_symlink(at, error))};
    }
    return std::nullopt;
}

// The folder `path` would go in, when it is there but a file: named as in
// `typed`, the path as the user gave it (when known); nullopt else.
std::optional<QString> fileAbove(const QString& path, const QString& typed)
{
    const QString parent = QFileInfo(path).path();
    mode_t type = 0;
    if (parent.isEmpty() || !Places::fileIdentity(files::toPath(parent), &type) || type == S_IFDIR)
        return std::nullopt;
    return typed.isEmpty() ? parent : QFileInfo(typed).path();
}

// An output folder that is something else, or a preview that is a folder
// or a device: found now, not once the theme is converted.
std::optional<QString> unfitOutput(const ThemeJob& job, const JobLooks& looked)
{
    if (looked.folder && looked.folderType != S_IFDIR)
        return QStringLiteral("the output folder %1 is a file, not a folder").arg(shownPath(job, job.outputDir, PathKind::OutputFolder));
    if (looked.preview && looked.previewType == S_IFDIR)
        return QStringLiteral("the preview %1 is a folder, not a file").arg(shownPath(job, job.previewPath, PathKind::Preview));
    if (looked.preview && looked.previewType != S_IFREG)
        return QStringLiteral("the preview %1 is not a plain file").arg(shownPath(job, job.previewPath, PathKind::Preview));
    // Such names are the staging files a killed run leaves, and are swept.
    const QLatin1String stagingPrefix(publish::stagingPrefix.data(), qsizetype(publish::stagingPrefix.size()));
    if (!job.previewPath.isEmpty() && QFileInfo(job.previewPath).fileName().startsWith(stagingPrefix))
        return QStringLiteral("the preview %1 has a name kept for staging files (%2...)")
            .arg(shownPath(job, job.previewPath, PathKind::Preview), stagingPrefix);
    if (looked.fileOnTheWay)
        return QStringLiteral("%1 is a file, not a folder").arg(printable(QDir::toNativeSeparators(*looked.fileOnTheWay)));
    if (looked.danglingLink)
        return QStringLiteral("%1 is a symbolic link that leads to nothing (to %2)")
            .arg(shownPath(job, looked.danglingLink->first, PathKind::OutputFolder), printable(looked.danglingLink->second));
    // A skin file's place taken by a folder, a pipe or a device: the run
    // would convert and then find it cannot replace it.
    for (qsizetype i = 0; i < looked.skinFiles.size(); ++i) {
        const auto k = static_cast<size_t>(i);
        if (!looked.skinFileIdentities[k] || looked.skinFileTypes[k] == S_IFREG)
            continue;
        const QString shown = shownPath(job, looked.skinFiles[i]);
        return looked.skinFileTypes[k] == S_IFDIR ? QStringLiteral("%1 is a folder, not a file").arg(shown)
                                                  : QStringLiteral("%1 is not a plain file").arg(shown);
    }
    return std::nullopt;
}

JobLooks lookAt(const ThemeJob& job)
{
    JobLooks looks;
    looks.theme = Places::fileIdentity(files::toPath(job.themePath));
    looks.folder = Places::fileIdentity(files::toPath(job.outputDir), &looks.folderType);
    const QString prefix = job.outputDir.endsWith(QLatin1Char('/')) ? job.outputDir : job.outputDir + QLatin1Char('/');
    looks.skinNames = outputFileNames(job.skinName);
    for (const QString& name : looks.skinNames) {
        looks.skinFiles << prefix + name;
        mode_t type = 0;
        looks.skinFileIdentities.push_back(
            looks.folder ? Places::fileIdentity(files::toPath(looks.skinFiles.back()), &type) : std::nullopt);
        looks.skinFileTypes.push_back(type);
    }
    if (!job.previewPath.isEmpty())
        looks.preview = Places::fileIdentity(files::toPath(job.previewPath), &looks.previewType);
    if (!looks.folder) {
        looks.fileOnTheWay = fileAbove(job.outputDir, job.outputDirAsTyped);
        looks.danglingLink = danglingLinkAt(job.outputDir);
    }
    if (!looks.fileOnTheWay && !job.previewPath.isEmpty() && !looks.preview)
        looks.fileOnTheWay = fileAbove(job.previewPath, job.previewAsTyped);
    if (!looks.danglingLink && !job.previewPath.isEmpty() && !looks.preview)
        looks.danglingLink = danglingLinkAt(QFileInfo(job.previewPath).path());
    return looks;
}

}  // namespace

std::optional<QString> findOutputClash(const std::vector<ThemeJob>& jobs, WorkerPool& pool)
{
    std::vector<JobLooks> looks(jobs.size());
    pool.run(jobs.size(), [&](size_t k) { looks[k] = lookAt(jobs[k]); });
    Places places;
    auto placeOf = [&places](const std::optional<std::string>& looked, const QString& path) {
        return looked ? *looked : places.missing(files::toPath(path));
    };
    ClashFinder finder;
    for (size_t k = 0; k < jobs.size(); ++k)
        finder.addInput({QStringLiteral("the theme %1"), &jobs[k], jobs[k].themePath, PathKind::Theme, true,
                         placeOf(looks[k].theme, jobs[k].themePath)});
    for (size_t k = 0; k < jobs.size(); ++k) {
        const ThemeJob& job = jobs[k];
        const JobLooks& looked = looks[k];
        const std::string folderIdentity = placeOf(looked.folder, job.outputDir);
        finder.addOutput({QStringLiteral("the output folder %1"), &job, job.outputDir, PathKind::OutputFolder, false, folderIdentity});
        for (qsizetype i = 0; i < looked.skinFiles.size(); ++i) {
            // Nothing can be in a folder that is not there: a file's place
            // is the folder's and its name.
            const std::string identity = looked.folder ? placeOf(looked.skinFileIdentities[static_cast<size_t>(i)],
                                                                 looked.skinFiles[i])
                                                       : folderIdentity + '/' + files::toPath(looked.skinNames[i]).native();
            finder.addOutput({QStringLiteral("the skin file %1"), &job, looked.skinFiles[i], PathKind::Any, false, identity});
        }
        if (!job.previewPath.isEmpty())
            finder.addOutput({QStringLiteral("the preview %1"), &job, job.previewPath, PathKind::Preview, false,
                              placeOf(looked.preview, job.previewPath)});
    }
    // A clash tells more ("would overwrite the theme") than the kind of file.
    if (finder.clash())
        return finder.clash();
    for (size_t k = 0; k < jobs.size(); ++k) {
        if (auto unfit = unfitOutput(jobs[k], looks[k]))
            return unfit;
    }
    return std::nullopt;
}
