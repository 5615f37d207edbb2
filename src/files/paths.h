// SPDX-License-Identifier: GPL-3.0-or-later
// Names inside a working folder the way the converter and the theme files
// write them: backslashes between components on every system, and each
// component matched to an existing entry without regard to (ASCII) case.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// ASCII case folding: names written by the window and by theme scripts
// differ only in ASCII letters.
std::string foldCase(std::string_view name);

// Of two entries that equal each other ignoring case, the one a name written
// in a third case stands for: the smaller in byte order, so the choice never
// depends on the order a folder is listed in.
bool isPreferredSpelling(std::string_view candidate, std::string_view current);

// The names of one folder by their folded spelling, each standing for the
// preferred of the entries that fold to it. A caller resolving many names in
// one folder lists it once and keeps this.
class FolderEntries {
public:
    // The entries of `folder`; none when it cannot be listed.
    static FolderEntries list(const std::filesystem::path& folder);

    // Adds an entry the caller created after listing.
    void add(const std::string& name);

    // The preferred of the entries equal to `name` ignoring case.
    std::optional<std::string> find(std::string_view name) const;

private:
    std::map<std::string, std::string> byFolded_;
};

// The entry of `folder` that `name` stands for: the exact spelling when it
// exists, else the preferred of the entries equal to it ignoring case;
// nullopt when there is none (or the folder cannot be listed).
std::optional<std::string> findEntry(const std::filesystem::path& folder, std::string_view name);

// Whether `path` exists / is a folder; false also when the file system cannot
// tell (no permission, a name too long), which callers treat as "not there".
bool pathExists(const std::filesystem::path& path);
bool isFolder(const std::filesystem::path& path);

// '\' and '/', the folder separators of the names the converter reads and
// the window writes, on every system.
bool isSeparator(char c);

// The folder that holds `path` as the text of its name ("d/u" for
// "d/u/001.bmp" and "d/u//001.bmp", "/" for "/x", "." for a bare name: what
// parent_path() gives, "." for its empty one), for keys and quick
// comparisons: a std::filesystem::path parses its name on every copy and
// comparison, and a converter run asks this for each of hundreds of outputs.
std::string_view folderText(std::string_view path);

// The file name of `path` (not a folder, so no trailing '/') as text: what
// filename() gives, without building a path.
std::string_view fileNameText(std::string_view path);

// The components of `literal` split at either separator, empty ones dropped.
std::vector<std::string> splitComponents(std::string_view literal);

// folder + literal ("\Siemens\Back.bmp"): each component that exists under
// some case resolves to that entry, so reading and replacing both hit the one
// file; from the first component that does not exist on, the rest keeps the
// case given.
std::filesystem::path resolveInFolder(const std::filesystem::path& folder, std::string_view literal);

// True when `name` is one plain file name: not empty, not "." or "..", no
// "..", no separator, no drive prefix and no control character, so joining it
// into a folder cannot reach outside that folder.
bool isPlainFileName(std::string_view name);

}  // namespace files
