// Reading the converter's arguments: which operation, the global options
// before the output name, and the depth option glued to each source name.
//
// Options start with '-' or '/' on every platform. A '-' token is always an
// option. A '/' token is an option only when it holds no further '/' and reads
// as a valid option; anything else is a path, so absolute names such as
// "/home/me/x.bmp" keep working. To name a file in the root folder write
// "//name" or "-2/name".
#pragma once

#include "mbm/mbm.h"

#include <optional>
#include <string>
#include <string_view>

namespace bmconv {

enum class Operation { Compile, Unpack, Info };

// Decided by the first argument: "-u" unpacks, "-v" describes, anything else
// compiles. Letters are case-insensitive.
Operation operationOf(std::string_view firstToken);

enum class GlobalOptionKind { Rom, CompressedRom, NoCompression, Quiet, Header, Palette };

struct GlobalOption {
    GlobalOptionKind kind;
    std::string argument;  // the file name glued to -h / -p, may be empty
};

// One of -r -s -n -q -hNAME -pNAME (letters case-insensitive), or nothing when
// the token is no global option; such a token is the output name.
std::optional<GlobalOption> parseGlobalOption(std::string_view token);

struct SourceToken {
    std::optional<mbm::Mode> mode;  // empty: the option names no valid mode
    std::string name;               // the file name left after the option
};

// "[OPT]name": OPT is the option character, an optional 'c', a digit, a second
// digit when the next character is 2, 4 or 6, and an 'a' when one follows. No
// option means 4-level grey. The parse is greedy, as scripts written for the
// original expect: "-14x.bmp" asks for mode 14, "-c32abc.bmp" for -c32a.
SourceToken parseSourceToken(std::string_view token);

// "-mIN.mbm" (lowercase m): re-pack an existing multi-bitmap file. Returns IN.
std::optional<std::string> repackSource(std::string_view token);

}  // namespace bmconv
