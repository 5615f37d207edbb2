// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/paths.h"

#include <system_error>

namespace files {

// Matches names to folder entries ignoring ASCII case, and takes path texts apart. resolveInFolder
// splits a name and hands each component to findEntry, which lists the folder into a FolderEntries
// only when the exact spelling is missing. The map there is keyed by the folded name, so adding
// and finding must both go through foldCase. Bytes outside A to Z stay as they are, which leaves
// UTF-8 sequences intact.
std::string foldCase(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

bool isPreferredSpelling(std::string_view candidate, std::string_view current)
{
    // "BACK.bmp" comes before "Back.bmp", since 'A' is 0x41 and 'a' is 0x61.
    return candidate < current;
}

FolderEntries FolderEntries::list(const std::filesystem::path& folder)
{
    FolderEntries entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // An error while advancing ends the loop too, keeping the names read until then.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.add(it->path().filename().string());
    return entries;
}

void FolderEntries::add(const std::string& name)
{
    // When the key is taken, emplace changes nothing and `slot` leads to the earlier entry, which
    // gives way only to a preferred spelling.
    const auto [slot, added] = byFolded_.emplace(foldCase(name), name);
    if (!added && isPreferredSpelling(name, slot->second))
        slot->second = name;
}

std::optional<std::string> FolderEntries::find(std::string_view name) const
{
    const auto found = byFolded_.find(foldCase(name));
    if (found == byFolded_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> findEntry(const std::filesystem::path& folder, std::string_view name)
{
    // Asked first, so an existing "back.bmp" is found as itself even beside "BACK.bmp", and no
    // listing is needed.
    if (pathExists(folder / std::filesystem::path(std::string(name))))
        return std::string(name);
    return FolderEntries::list(folder).find(name);
}

bool pathExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool isFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string_view folderText(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // "a//b" is in "a", as parent_path() has it.
    const std::size_t end = name.find_last_not_of('/', slash);
    // For "d/u//001.bmp" the last slash is at 4 and the last other character at 2, giving "d/u";
    // "/x" has none, giving "/". The result is a view into `name`, so it must not outlive that
    // text.
    return end == std::string_view::npos ? name.substr(0, 1) : name.substr(0, end + 1);
}

std::string_view fileNameText(std::string_view path)
{
    return path.substr(path.rfind('/') + 1);  // npos + 1: the whole name
}

std::vector<std::string> splitComponents(std::string_view literal)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : literal) {
        if (isSeparator(c)) {
            if (!part.empty())
                parts.push_back(std::move(part));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // component.
            part.clear();
        } else {
            part += c;
        }
    }
    // The last component has no separator after it to store it.
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

std::filesystem::path resolveInFolder(const std::filesystem::path& folder, std::string_view literal)
{
    std::filesystem::path path = folder;
    bool existing = true;
    for (const std::string& part : splitComponents(literal)) {
        std::optional<std::string> entry;
        // Below a missing component nothing can exist, so the look-ups stop: with only "Siemens"
        // there, "\siemens\New\a.bmp" becomes "Siemens/New/a.bmp".
        if (existing)
            entry = findEntry(path, part);
        existing = entry.has_value();
        path /= entry ? *entry : part;
    }
    return path;
}

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // This refuses "a..b" and "C:x" alike.
    if (name.find("..") != std::string_view::npos || (name.size() >= 2 && name[1] == ':'))
        return false;
    for (char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (isSeparator(c) || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

}  // namespace files
