// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/output_check.h"

#include "cli/workers.h"
#include "files/qtpath.h"

#include <QDir>

#include <atomic>
#include <filesystem>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace {

// What a path stands for: the file it names when there is one, else the
// place it resolves to, so one map finds every clash in a single pass.
std::string identity(const QString& path)
{
    const std::filesystem::path native = files::toPath(path);
    struct stat status {};
    if (::stat(native.c_str(), &status) == 0)
        return "file " + std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(native, error);
    return "path " + (error ? native.lexically_normal() : resolved).string();
}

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
    void addInput(const Place& place)
    {
        seen_.try_emplace(place.identity, Seen{describe(place.role, place.path), true});
    }

    // The first output that lands on something seen before wins the report.
    void addOutput(const Place& place)
    {
        if (clash_)
            return;
        const QString described = describe(place.role, place.path);
        const auto [at, fresh] = seen_.try_emplace(place.identity, Seen{described, false});
        if (fresh)
            return;
        clash_ = at->second.input ? QStringLiteral("%1 would overwrite %2").arg(described, at->second.described)
                                  : QStringLiteral("%1 and %2 are the same file").arg(at->second.described, described);
    }

    const std::optional<QString>& clash() const { return clash_; }

private:
    struct Seen {
        QString described;
        bool input;
    };
    std::unordered_map<std::string, Seen> seen_;
    std::optional<QString> clash_;
};

}  // namespace

std::optional<QString> findOutputClash(const std::vector<ThemeJob>& jobs, int threads)
{
    std::vector<Place> places;
    for (const ThemeJob& job : jobs)
        places.push_back({QStringLiteral("the theme %1"), job.themePath, true, {}});
    for (const ThemeJob& job : jobs) {
        places.push_back({QStringLiteral("the output folder %1"), job.outputDir, false, {}});
        for (const QString& name : outputFileNames(job.skinName))
            places.push_back({QStringLiteral("the skin file %1"), QDir(job.outputDir).filePath(name), false, {}});
        if (!job.previewPath.isEmpty())
            places.push_back({QStringLiteral("the preview %1"), job.previewPath, false, {}});
    }
    // Looking the places up is what costs (a stat, or a walk of the path for
    // one that does not exist yet); in a batch it runs on the job threads.
    std::atomic<std::size_t> next{0};
    runOnThreads(places.size(), threads, [&] {
        for (std::size_t k = next++; k < places.size(); k = next++)
            places[k].identity = identity(places[k].path);
    });
    ClashFinder finder;
    for (const Place& place : places) {
        if (place.input)
            finder.addInput(place);
        else
            finder.addOutput(place);
    }
    return finder.clash();
}
