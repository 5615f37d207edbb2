// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the converter's names into paths: relative to the working folder,
// '\' as a separator on every platform, and every component matched without
// regard to case, so "Nokia\Temp.mbm" finds "nokia/temp.mbm" and writing
// "Siemens\back.bmp" replaces an existing "Siemens/Back.bmp".
#pragma once

#include "files/paths.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bmconv {

// One per run: folder listings are read at most once and then kept up to date
// with the files the run itself creates.
class NameResolver {
public:
    explicit NameResolver(std::filesystem::path workingDir);

    // The existing entry the name stands for. Where a component exists under
    // no spelling the rest is kept as written (the result then does not exist).
    // The rule is the window's (files::findEntry): an exact spelling wins over
    // another case; among several other cases the first in byte order wins.
    std::filesystem::path resolve(std::string_view name);

    // The name with its folders resolved and its file name as written: what
    // resolve gives whenever that spelling exists, without looking for it, so
    // a reader can try it first and call resolve only when it is missing.
    std::filesystem::path resolveFolders(std::string_view name);

    // resolve, for a name whose spelling as written (resolveFolders) has just
    // been found missing: goes straight to the other cases.
    std::filesystem::path resolveMissing(std::string_view name);

    // Tells the resolver that the run has created `path`.
    void noteCreated(std::string_view path);

private:
    std::filesystem::path resolveChild(const std::filesystem::path& folder, const std::string& component);
    std::filesystem::path lookUpOtherCase(const std::filesystem::path& folder, const std::string& component);
    const std::filesystem::path& folderOf(std::string_view folderPart, bool absolute);
    const files::FolderEntries& listing(const std::filesystem::path& folder);

    std::filesystem::path workingDir_;
    std::unordered_map<std::string, files::FolderEntries> listings_;
    std::unordered_map<std::string, std::filesystem::path> folders_;  // folder part as written -> resolved
};

// "dir\name.ext" -> "dir\name-alpha.ext"; "-alpha" is appended when the file
// name has no extension. Folder names are never changed.
std::string alphaCompanionName(std::string_view name);

}  // namespace bmconv
