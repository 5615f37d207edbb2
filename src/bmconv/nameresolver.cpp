// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/nameresolver.h"

namespace bmconv {
namespace fs = std::filesystem;
namespace {

std::size_t lastSeparator(std::string_view name) { return name.find_last_of("/\\"); }

}  // namespace

// The suffix goes before the last dot of the file name: "art/icon.bmp" gives "art/icon-alpha.bmp".
// A dot inside a folder name doesn't count: in "art.v2/icon" the dot is at 6-3=3, before the file
// name starts at 7, so the result is "art.v2/icon-alpha".
std::string alphaCompanionName(std::string_view name)
{
    const std::size_t slash = lastSeparator(name);
    const std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    std::string result(name);
    if (dot == std::string_view::npos || dot < fileStart)
        return result + "-alpha";
    result.insert(dot, "-alpha");
    return result;
}

NameResolver::NameResolver(fs::path workingDir) : workingDir_(std::move(workingDir)) {}

// Keyed by the folder's text, so two spellings of one folder are listed separately. A listing is
// never read again; noteCreated keeps it current.
const files::FolderEntries& NameResolver::listing(const fs::path& folder)
{
    const std::string key = folder.string();
    if (const auto found = listings_.find(key); found != listings_.end())
        return found->second;
    return listings_.emplace(key, files::FolderEntries::list(folder)).first->second;
}

// files::findEntry, with each folder listed once per run.
fs::path NameResolver::resolveChild(const fs::path& folder, const std::string& component)
{
    // The exact spelling wins, and finding it spares listing the folder.
    fs::path exact = folder / component;
    if (files::pathExists(exact))
        return exact;
    return lookUpOtherCase(folder, component);
}

// A folder listed earlier in the run was a folder: no second look at it.
fs::path NameResolver::lookUpOtherCase(const fs::path& folder, const std::string& component)
{
    fs::path exact = folder / component;
    // Without this check a missing folder would get a cached listing, and later calls would take
    // it for a real one.
    if (!listings_.contains(folder.string()) && !files::isFolder(folder))
        return exact;
    if (const auto found = listing(folder).find(component))
        return folder / *found;
    // No match still yields a path, in the spelling asked for.
    return exact;
}

namespace {

// The views point into the name given to split and must not outlive it.
struct NameParts {
    bool absolute = false;
    std::string_view folder;  // up to and with the last separator
    std::string_view file;
};

NameParts split(std::string_view name)
{
    const std::size_t slash = lastSeparator(name);
    const std::string_view folderPart = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
    return {!name.empty() && files::isSeparator(name[0]), folderPart, name.substr(folderPart.size())};
}

}  // namespace

// Corrects case one component at a time, each looked up in the folder found so far. The key needs
// no `absolute`, since an absolute name's folder part starts with a separator. Results stay for
// the run, even for folders that did not exist.
const fs::path& NameResolver::folderOf(std::string_view folderPart, bool absolute)
{
    std::string folderKey(folderPart);
    if (const auto cached = folders_.find(folderKey); cached != folders_.end())
        return cached->second;
    fs::path folder = absolute ? fs::path("/") : workingDir_;
    for (const std::string& component : files::splitComponents(folderPart))
        folder = resolveChild(folder, component);
    return folders_.emplace(std::move(folderKey), std::move(folder)).first->second;
}

fs::path NameResolver::resolve(std::string_view name)
{
    const NameParts parts = split(name);
    const fs::path& folder = folderOf(parts.folder, parts.absolute);
    // An empty name, or one ending in a separator, means the folder itself.
    if (parts.file.empty())
        return folder;
    return resolveChild(folder, std::string(parts.file));
}

// Skips resolve's check for the exact spelling, so it suits names already found absent.
fs::path NameResolver::resolveMissing(std::string_view name)
{
    const NameParts parts = split(name);
    const fs::path& folder = folderOf(parts.folder, parts.absolute);
    if (parts.file.empty())
        return folder;
    return lookUpOtherCase(folder, std::string(parts.file));
}

// Corrects only the folders' case; the last component stays as typed.
fs::path NameResolver::resolveFolders(std::string_view name)
{
    const NameParts parts = split(name);
    const fs::path& folder = folderOf(parts.folder, parts.absolute);
    if (parts.file.empty())
        return folder;
    return folder / std::string(parts.file);
}

void NameResolver::noteCreated(std::string_view path)
{
    const auto found = listings_.find(std::string(files::folderText(path)));
    // A folder not listed yet needs no note: its first listing will read the disk.
    if (found == listings_.end())
        return;
    found->second.add(std::string(files::fileNameText(path)));
}

}  // namespace bmconv
