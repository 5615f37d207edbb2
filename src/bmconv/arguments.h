// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the converter's arguments: which operation, the global options
// before the output name, and the depth option glued to each source name.
//
// Options start with '-' or '/' on every platform. A '-' token is always an
// option. A '/' token without a further '/' is an option when it reads as a
// valid one, else a path. A '/' token with a further '/' is a path when that
// path or its folder exists ("/home/me/new.mbm"), else an option when it reads
// as a valid one (a Windows script's "/c16in/banner.bmp" is /c16 with
// in/banner.bmp), else a path; the options that take no name (-r -s -n -q
// -u -v) never read so, since "/nokia/theme.mbm" as -n would make the next
// argument the output. To name a file in the root folder write
// "//name" or "-2/name".
#pragma once

#include "mbm/mbm.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bmconv {

// Tells whether an absolute path (a whole '/' token) names an existing entry
// or a new one in an existing folder.
using PathProbe = std::function<bool(std::string_view path)>;

// The probe on the real file system.
bool pathOrFolderExists(std::string_view path);

enum class Operation { Compile, Unpack, Info };

// Decided by the first argument: "-u" unpacks, "-v" describes, anything else
// compiles. Letters are case-insensitive.
Operation operationOf(std::string_view firstToken, const PathProbe& probe = pathOrFolderExists);

enum class GlobalOptionKind { Rom, CompressedRom, NoCompression, Quiet, Header, Palette };

struct GlobalOption {
    GlobalOptionKind kind;
    std::string argument;  // the file name glued to -h / -p, may be empty
};

// One of -r -s -n -q -hNAME -pNAME (letters case-insensitive), or nothing when
// the token is no global option; such a token is the output name.
std::optional<GlobalOption> parseGlobalOption(std::string_view token, const PathProbe& probe = pathOrFolderExists);

struct SourceToken {
    std::optional<mbm::Mode> mode;  // empty: the option names no valid mode
    std::string name;               // the file name left after the option
};

// "[OPT]name": OPT is the option character, an optional 'c', a digit, a second
// digit when the next character is 2, 4 or 6, and an 'a' when one follows. No
// option means 4-level grey. The parse is greedy, as scripts written for the
// original expect: "-14x.bmp" asks for mode 14, "-c32abc.bmp" for -c32a.
SourceToken parseSourceToken(std::string_view token, const PathProbe& probe = pathOrFolderExists);

// "-mIN.mbm" (lowercase m): re-pack an existing multi-bitmap file. Returns IN.
std::optional<std::string> repackSource(std::string_view token, const PathProbe& probe = pathOrFolderExists);

}  // namespace bmconv
