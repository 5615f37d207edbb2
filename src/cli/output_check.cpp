// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/output_check.h"

#include "cli/workers.h"
#include "files/qtpath.h"

#include <QDir>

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

    static std::optional<std::string> fileIdentity(const std::filesystem::path& path)
    {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return std::nullopt;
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

QString describe(const QString& role, const QString& path)
{
    return role.arg(QDir::toNativeSeparators(path));
}

// One path the run reads or writes, in the order the check takes them.
struct Place {
    QString role;
    QString path;
    bool input = false;
    std::string identity;
};

class ClashFinder {
public:
    void addInput(const Place& place) { seen_.try_emplace(place.identity, Seen{place.role, place.path, true}); }

    // The first output that lands on something seen before wins the report.
    // The places are described only then: a batch has thousands of them.
    void addOutput(const Place& place)
    {
        if (clash_)
            return;
        const auto [at, fresh] = seen_.try_emplace(place.identity, Seen{place.role, place.path, false});
        if (fresh)
            return;
        const QString described = describe(place.role, place.path);
        const QString earlier = describe(at->second.role, at->second.path);
        clash_ = at->second.input ? QStringLiteral("%1 would overwrite %2").arg(described, earlier)
                                  : QStringLiteral("%1 and %2 are the same file").arg(earlier, described);
    }

    const std::optional<QString>& clash() const { return clash_; }

private:
    struct Seen {
        QString role;
        QString path;
        bool input;
    };
    std::unordered_map<std::string, Seen> seen_;
    std::optional<QString> clash_;
};

}  // namespace

std::optional<QString> findOutputClash(const std::vector<ThemeJob>& jobs, WorkerPool& pool)
{
    // Every theme and output folder is one look-up of its own; the places of
    // missing ones share folders, and are found one after the other.
    std::vector<std::optional<std::string>> themes(jobs.size());
    std::vector<std::optional<std::string>> folders(jobs.size());
    pool.run(jobs.size(), [&](size_t k) {
        themes[k] = Places::fileIdentity(files::toPath(jobs[k].themePath));
        folders[k] = Places::fileIdentity(files::toPath(jobs[k].outputDir));
    });
    Places places;
    ClashFinder finder;
    for (size_t k = 0; k < jobs.size(); ++k) {
        const ThemeJob& job = jobs[k];
        finder.addInput({QStringLiteral("the theme %1"), job.themePath, true,
                         themes[k] ? *themes[k] : places.missing(files::toPath(job.themePath))});
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
        const ThemeJob& job = jobs[k];
        const std::optional<std::string>& existing = folders[k];
        const std::string folderIdentity = existing ? *existing : places.missing(files::toPath(job.outputDir));
        finder.addOutput({QStringLiteral("the output folder %1"), job.outputDir, false, folderIdentity});
        const QString prefix = job.outputDir.endsWith(QLatin1Char('/')) ? job.outputDir : job.outputDir + QLatin1Char('/');
        for (const QString& name : outputFileNames(job.skinName)) {
            const QString file = prefix + name;
            // Nothing can be in a folder that is not there: a file's place
            // is the folder's and its name.
            finder.addOutput({QStringLiteral("the skin file %1"), file, false,
                              existing ? places.identity(files::toPath(file))
                                       : folderIdentity + '/' + files::toPath(name).native()});
        }
        if (!job.previewPath.isEmpty())
            finder.addOutput({QStringLiteral("the preview %1"), job.previewPath, false,
                              places.identity(files::toPath(job.previewPath))});
    }
    return finder.clash();
}
