// SPDX-License-Identifier: GPL-3.0-or-later
// What a package means to the converter: its theme, and where its files go.
#include "sis/sis.h"

#include <algorithm>

namespace sis {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Looks at the first two characters only, so "!:" alone counts as a drive.
bool hasDrive(std::string_view name)
{
    return name.size() >= 2 && name[1] == ':'
        && (name[0] == '!' || (lowerAscii(name[0]) >= 'a' && lowerAscii(name[0]) <= 'z'));
}

// The name without its drive and leading separators, '/' as '\', lower case.
std::string normalised(std::string_view name)
{
    if (hasDrive(name))
        name.remove_prefix(2);
    while (!name.empty() && isSeparator(name.front()))
        name.remove_prefix(1);
    std::string out;
    out.reserve(name.size());
    for (const char c : name)
        out += c == '/' ? '\\' : lowerAscii(c);
    return out;
}

// The ending matches in any case because normalised() lowers the name first.
bool isMbm(const File& file)
{
    return isInstalled(file) && normalised(file.destination).ends_with(".mbm");
}

bool isUnderSkins(const File& file)
{
    return normalised(file.destination).starts_with("system\\skins\\");
}

// Bytes below 0x20, DEL, and the C1 controls as UTF-8 (C2 80 .. C2 9F).
bool hasControlCharacter(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, a UTF-8 byte above 0x7F would be negative without the cast and
        // count as below 0x20.
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // U+0085 is C2 85 and is caught, while U+00A0, C2 A0, passes. The size test keeps a final
        // C2 from reading past the end.
        if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80
            && static_cast<unsigned char>(name[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

// A name from the package as a message may show it: its control
// characters as \xNN, so that none moves the cursor or breaks the line.
std::string shownName(std::string_view name)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string contentsList(const Package& package)
{
    constexpr std::size_t shown = 12;
    std::string list;
    std::size_t count = 0;
    for (const File& file : package.files) {
        if (!isInstalled(file))
            continue;
        if (count < shown)
            list += (count == 0 ? "" : ", ") + shownName(file.destination);
        ++count;
    }
    if (count == 0)
        return "it installs no files";
    if (count > shown)
        list += " and " + std::to_string(count - shown) + " more";
    return "it holds " + list;
}

}  // namespace

bool isInstalled(const File& file)
{
    return !file.destination.empty() && file.kind != FileKind::Text && file.kind != FileKind::Component
        && file.kind != FileKind::Null;
}

namespace {

// The small letter of a capital in the two-byte range of UTF-8 (Latin-1,
// Latin Extended-A, Greek, Cyrillic), where the names of phone files in
// European languages and Russian fall; other code points as they are.
char32_t lowerLetter(char32_t c)
{
    const bool latin1 = c >= 0xC0 && c <= 0xDE && c != 0xD7;
    const bool greek = c >= 0x391 && c <= 0x3A9 && c != 0x3A2;
    const bool cyrillic = c >= 0x410 && c <= 0x42F;
    if (latin1 || greek || cyrillic)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Latin Extended-A pairs a capital with the small letter after it: even
    // capitals in two runs, odd ones in two others.
    const bool evenRun = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenRun && c % 2 == 0) || (oddRun && c % 2 == 1))
        return c + 1;
    if (c == 0x178)
        return 0xFF;
    return c;
}

// `name` (UTF-8) in small letters, as the phone's file system compares names.
std::string lowerCase(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const bool twoBytes = (lead & 0xE0) == 0xC0 && i + 1 < name.size() &&
                              (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80;
        if (!twoBytes) {
            out += lowerAscii(name[i]);
            continue;
        }
        const char32_t c = lowerLetter(char32_t(lead & 0x1F) << 6 | (static_cast<unsigned char>(name[i + 1]) & 0x3F));
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    return out;
}

}  // namespace

std::string installedPathKey(std::string_view destination)
{
    const Result<std::filesystem::path> safe = safeDestination(destination);
    return lowerCase(safe ? safe.value.generic_string() : std::string(destination));
}

InstalledPaths::Taken InstalledPaths::take(std::string_view destination)
{
    const std::string key = installedPathKey(destination);
    if (const auto same = files_.find(key); same != files_.end())
        return {Clash::SamePath, same->second};
    if (const auto folder = folders_.find(key); folder != folders_.end())
        return {Clash::FolderInTheWay, folder->second};
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
        if (const auto file = files_.find(key.substr(0, slash)); file != files_.end())
            return {Clash::FileInTheWay, file->second};
    }
    files_.emplace(key, destination);
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
        folders_.emplace(key.substr(0, slash), destination);
    return {};
}

Result<std::size_t> findTheme(const Package& package)
{
    const std::vector<File>& files = package.files;
    InstalledPaths taken;
    std::size_t best = files.size();
    bool leftOut = false;  // an .mbm the phone leaves out, or one no folder below ours can take
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!isInstalled(files[i]))
            continue;
        const bool installed = taken.take(files[i].destination).ok();
        if (!isMbm(files[i]))
            continue;
        // What --extract refuses ("..\\evil.mbm") is no theme either: the
        // commands agree on the theme, and it is never from outside the tree.
        if (!installed || !safeDestination(files[i].destination)) {
            leftOut = true;
            continue;
        }
        if (best == files.size()) {
            best = i;
            continue;
        }
        const bool skins = isUnderSkins(files[i]);
        const bool bestSkins = isUnderSkins(files[best]);
        if (skins != bestSkins ? skins : files[i].size > files[best].size)
            best = i;
    }
    Result<std::size_t> result;
    if (best == files.size())
        result.failure = {Error::NoTheme, {},
                          (leftOut ? std::string("no .mbm file it installs (those it names are left out or unsafe); ")
                                   : std::string("no .mbm file; ")) +
                              contentsList(package)};
    else
        result.value = best;
    return result;
}

Result<std::filesystem::path> safeDestination(std::string_view destination)
{
    Result<std::filesystem::path> result;
    auto refuse = [&](std::string why) {
        result.failure = {Error::UnsafeName, {}, std::move(why)};
        result.value.clear();
        return result;
    };
    if (hasControlCharacter(destination))
        return refuse("control character in the name");
    std::string_view rest = destination;
    if (hasDrive(rest))
        rest.remove_prefix(2);
    while (!rest.empty()) {
        const auto end = std::find_if(rest.begin(), rest.end(), isSeparator);
        const std::string_view component(rest.data(), static_cast<std::size_t>(end - rest.begin()));
        rest.remove_prefix(std::min(rest.size(), component.size() + 1));
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return refuse("\"..\" in the name");
        // No phone file name holds a colon; on some systems it would name
        // a drive or a stream.
        if (component.find(':') != std::string_view::npos)
            return refuse("\":\" inside the name");
        // Nor these, which a card's FAT and Windows refuse as well, nor a
        // name ending in a dot or a space, which they cut off: written here,
        // such a file could not be copied to the phone or a PC.
        if (const std::size_t at = component.find_first_of("*?\"<>|"); at != std::string_view::npos)
            return refuse("\"" + std::string(1, component[at]) + "\" inside the name");
        if (component.back() == '.' || component.back() == ' ')
            return refuse(component.back() == '.' ? "a name ending in a dot" : "a name ending in a space");
        result.value /= std::string(component);
    }
    if (result.value.empty())
        return refuse("no file name");
    // "\system\skins\2\" (or "...\2\.") names a folder: written as a file,
    // it would stand where the package's other files go.
    const bool endsInDot = destination.size() >= 2 && destination.back() == '.' &&
                           isSeparator(destination[destination.size() - 2]);
    if (isSeparator(destination.back()) || endsInDot)
        return refuse("it names a folder");
    return result;
}

}  // namespace sis
