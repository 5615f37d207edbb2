// Turning the converter's names into paths: relative to the working folder,
// '\' as a separator on every platform, and every component matched without
// regard to case, so "Nokia\Temp.mbm" finds "nokia/temp.mbm" and writing
// "Siemens\back.bmp" replaces an existing "Siemens/Back.bmp".
#pragma once

#include <filesystem>
#include <map>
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
    // An exact spelling wins over another case; among several other cases the
    // first in byte order wins.
    std::filesystem::path resolve(std::string_view name);

    // Tells the resolver that the run has created `path`.
    void noteCreated(const std::filesystem::path& path);

private:
    using Listing = std::map<std::string, std::string>;  // folded name -> name on disk

    std::filesystem::path resolveChild(const std::filesystem::path& folder, const std::string& component);
    const Listing& listing(const std::filesystem::path& folder);
    static void addEntry(Listing& entries, const std::string& name);

    std::filesystem::path workingDir_;
    std::unordered_map<std::string, Listing> listings_;
    std::unordered_map<std::string, std::filesystem::path> folders_;  // folder part as written -> resolved
};

// ASCII case folding, the way the names the window writes differ.
std::string foldCase(std::string_view name);

// "dir\name.ext" -> "dir\name-alpha.ext"; "-alpha" is appended when the file
// name has no extension. Folder names are never changed.
std::string alphaCompanionName(std::string_view name);

}  // namespace bmconv
