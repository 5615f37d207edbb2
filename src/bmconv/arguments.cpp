// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/arguments.h"

#include "files/paths.h"

#include <cctype>

namespace bmconv {
namespace {

// Classifies single command-line tokens by their leading characters and keeps no state between
// calls. The public parsers share mayBeOption() as their gate, though parseSourceToken() lets a
// '-' token past it. Behind the gate each parser reads the letters itself, and readMode() with
// modeFor() turns a depth option into a bitmap mode.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithDash(std::string_view token) { return !token.empty() && token[0] == '-'; }

bool startsWithSlash(std::string_view token) { return !token.empty() && token[0] == '/'; }

// A '/' token with folders in it is a path when the file system says so.
bool isExistingSlashPath(std::string_view token, const PathProbe& probe)
{
    // The probe comes last, so it is asked only about tokens with a second '/'.
    return startsWithSlash(token) && token.find('/', 1) != std::string_view::npos && probe(token);
}

// A '/' token with folders after its first letter. Read as one of the options
// that take no name (-r -s -n -q -u -v), the folders would be dropped and the
// next argument taken for the output: "/nokia/theme.mbm keep.bmp" would
// overwrite keep.bmp. Such a token is a path.
bool isSlashPathAfterFlag(std::string_view token)
{
    return startsWithSlash(token) && token.size() > 2 && token.find('/', 1) != std::string_view::npos;
}

// A token whose option letters are worth reading; whether they make a valid
// option is the caller's question.
bool mayBeOption(std::string_view token, const PathProbe& probe)
{
    // The length check lets callers read token[1] unchecked; a lone "-" or "/" does not pass.
    return token.size() >= 2 && (startsWithDash(token) || (startsWithSlash(token) && !isExistingSlashPath(token, probe)));
}

std::optional<mbm::Mode> modeFor(bool colour, int bpp, bool alpha)
{
    using mbm::Mode;
    // Alpha is valid only with colour at 32 bits; "8a" or "c16a" gives no mode.
    if (alpha)
        return colour && bpp == 32 ? std::optional(Mode::Color16MA) : std::nullopt;
    if (!colour) {
        switch (bpp) {
        case 1: return Mode::Gray2;
        case 2: return Mode::Gray4;
        case 4: return Mode::Gray16;
        case 8: return Mode::Gray256;
        default: return std::nullopt;
        }
    }
    switch (bpp) {
    case 4: return Mode::Color16;
    case 8: return Mode::Color256;
    case 12: return Mode::Color4K;
    case 16: return Mode::Color64K;
    case 24: return Mode::Color16M;
    case 32: return Mode::Color16MU;
    default: return std::nullopt;
    }
}

// Reads the mode letters after the option character; returns the mode (if
// valid) and how many characters it took.
std::pair<std::optional<mbm::Mode>, std::size_t> readMode(std::string_view text)
{
    std::size_t i = 0;
    const bool colour = i < text.size() && text[i] == 'c';
    if (colour)
        ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return {std::nullopt, i};
    int bpp = text[i++] - '0';
    // Only 2, 4 and 6 can end a two-digit depth (12, 16, 24, 32). "c16in/banner.bmp" gives 1, then
    // 16, and stops at 'i' with 3 characters taken; in "81.bmp" the 1 stays in the name.
    if (i < text.size() && (text[i] == '2' || text[i] == '4' || text[i] == '6'))
        bpp = bpp * 10 + (text[i++] - '0');
    const bool alpha = i < text.size() && text[i] == 'a';
    if (alpha)
        ++i;
    return {modeFor(colour, bpp, alpha), i};
}

}  // namespace

bool pathOrFolderExists(std::string_view path)
{
    const std::filesystem::path resolved = files::resolveInFolder("/", path);
    return files::pathExists(resolved) || files::isFolder(resolved.parent_path());
}

Operation operationOf(std::string_view firstToken, const PathProbe& probe)
{
    if (!mayBeOption(firstToken, probe))
        return Operation::Compile;
    if (isSlashPathAfterFlag(firstToken))
        return Operation::Compile;
    switch (lower(firstToken[1])) {
    case 'u': return Operation::Unpack;
    case 'v': return Operation::Info;
    default: return Operation::Compile;
    }
}

std::optional<GlobalOption> parseGlobalOption(std::string_view token, const PathProbe& probe)
{
    if (!mayBeOption(token, probe))
        return std::nullopt;
    std::string argument(token.substr(2));
    const char letter = lower(token[1]);
    if (letter != 'h' && letter != 'p' && isSlashPathAfterFlag(token))
        return std::nullopt;
    switch (letter) {
    case 'r': return GlobalOption{GlobalOptionKind::Rom, {}};
    case 's': return GlobalOption{GlobalOptionKind::CompressedRom, {}};
    case 'n': return GlobalOption{GlobalOptionKind::NoCompression, {}};
    case 'q': return GlobalOption{GlobalOptionKind::Quiet, {}};
    case 'h': return GlobalOption{GlobalOptionKind::Header, std::move(argument)};
    case 'p': return GlobalOption{GlobalOptionKind::Palette, std::move(argument)};
    default: return std::nullopt;
    }
}

SourceToken parseSourceToken(std::string_view token, const PathProbe& probe)
{
    const bool dash = startsWithDash(token);
    if (!dash && !mayBeOption(token, probe))
        return {mbm::Mode::Gray4, std::string(token)};
    // Letters are case-sensitive here: "-C8x.bmp" gives no mode.
    const auto [mode, length] = readMode(token.substr(1));
    if (!dash && !mode)
        return {mbm::Mode::Gray4, std::string(token)};  // a path such as "/x.bmp"
    // The 1 is the option character, which length leaves out. "-c32abc.bmp" has length 4, so the
    // name is "bc.bmp". An invalid '-' option comes back with an empty mode for the caller to
    // reject.
    return {mode, std::string(token.substr(1 + length))};
}

std::optional<std::string> repackSource(std::string_view token, const PathProbe& probe)
{
    if (!mayBeOption(token, probe) || token[1] != 'm')
        return std::nullopt;
    // A bare "-m" returns an empty name, which is not the same as no result.
    return std::string(token.substr(2));
}

}  // namespace bmconv
