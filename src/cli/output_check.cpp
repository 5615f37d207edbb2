// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/output_check.h"

#include "files/qtpath.h"

#include <QDir>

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

class ClashFinder {
public:
    void addInput(const QString& role, const QString& path)
    {
        seen_.try_emplace(identity(path), Seen{describe(role, path), true});
    }

    // The first output that lands on something seen before wins the report.
    void addOutput(const QString& role, const QString& path)
    {
        if (clash_)
            return;
        const QString described = describe(role, path);
        const auto [at, fresh] = seen_.try_emplace(identity(path), Seen{described, false});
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

std::optional<QString> findOutputClash(const std::vector<ThemeJob>& jobs)
{
    ClashFinder finder;
    for (const ThemeJob& job : jobs)
        finder.addInput(QStringLiteral("the theme %1"), job.themePath);
    for (const ThemeJob& job : jobs) {
        finder.addOutput(QStringLiteral("the output folder %1"), job.outputDir);
        for (const QString& name : outputFileNames(job.skinName))
            finder.addOutput(QStringLiteral("the skin file %1"), QDir(job.outputDir).filePath(name));
        if (!job.previewPath.isEmpty())
            finder.addOutput(QStringLiteral("the preview %1"), job.previewPath);
    }
    return finder.clash();
}
