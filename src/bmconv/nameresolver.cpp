#include "bmconv/nameresolver.h"

#include <system_error>
#include <vector>

namespace bmconv {
namespace fs = std::filesystem;
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t lastSeparator(std::string_view name)
{
    const std::size_t slash = name.find_last_of("/\\");
    return slash;
}

std::vector<std::string> splitComponents(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSeparator(text[i]))
            ++i;
        if (i > start)
            parts.emplace_back(text.substr(start, i - start));
    }
    return parts;
}

bool isDirectory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool pathExists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

// Directory order is arbitrary, so of several spellings the smallest in byte
// order is kept: the same name then always finds the same file.
void NameResolver::addEntry(Listing& entries, const std::string& name)
{
    const auto [slot, added] = entries.emplace(foldCase(name), name);
    if (!added && name < slot->second)
        slot->second = name;
}

std::string foldCase(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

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

const NameResolver::Listing& NameResolver::listing(const fs::path& folder)
{
    const std::string key = folder.string();
    if (const auto found = listings_.find(key); found != listings_.end())
        return found->second;
    Listing entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        addEntry(entries, it->path().filename().string());
    return listings_.emplace(key, std::move(entries)).first->second;
}

fs::path NameResolver::resolveChild(const fs::path& folder, const std::string& component)
{
    fs::path exact = folder / component;
    if (component == "." || component == ".." || pathExists(exact) || !isDirectory(folder))
        return exact;
    const Listing& entries = listing(folder);
    if (const auto found = entries.find(foldCase(component)); found != entries.end())
        return folder / found->second;
    return exact;
}

fs::path NameResolver::resolve(std::string_view name)
{
    const bool absolute = !name.empty() && isSeparator(name[0]);
    const std::size_t slash = lastSeparator(name);
    const std::string_view folderPart = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
    const std::string_view filePart = name.substr(folderPart.size());

    std::string folderKey(folderPart);
    fs::path folder;
    if (const auto cached = folders_.find(folderKey); cached != folders_.end()) {
        folder = cached->second;
    } else {
        folder = absolute ? fs::path("/") : workingDir_;
        for (const std::string& component : splitComponents(folderPart))
            folder = resolveChild(folder, component);
        folders_.emplace(std::move(folderKey), folder);
    }
    if (filePart.empty())
        return folder;
    return resolveChild(folder, std::string(filePart));
}

void NameResolver::noteCreated(const fs::path& path)
{
    const auto found = listings_.find(path.parent_path().string());
    if (found == listings_.end())
        return;
    addEntry(found->second, path.filename().string());
}

}  // namespace bmconv
