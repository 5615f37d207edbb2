// SPDX-License-Identifier: GPL-3.0-or-later
// Series 60 installation packages (.sis of the format before Symbian 9):
// reading a package into the files it would install, picking its theme, and
// turning an install destination into a path that stays inside a folder.
// Standard library and zlib only.
//
// No exception crosses this header; every fallible call returns a Result
// carrying a Failure with a specific Error. Every pointer and length read
// from a package is checked before it is used, and what a package can make
// us allocate is bounded by Limits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sis {

// ---------------------------------------------------------------- errors ---

enum class Error : std::uint8_t {
    Ok,
    NotSis,          // the first words are not those of an installation package
    Symbian9,        // a Symbian 9 package: another format, for other screens
    Truncated,       // the header, language list or a record runs past the end
    BadHeader,       // a header value that makes no sense (no language, ...)
    BadRecord,       // a record of unknown type or with impossible counts
    BadPointer,      // a name or data range lies outside the package
    DataMissing,     // file data past the end: a residual copy of an installed package
    BadName,         // a name of odd UCS-2 length or longer than any file name
    BadStream,       // data that does not inflate to exactly its recorded length
    LimitExceeded,   // a file, the package or the file count beyond Limits
    NestingTooDeep,  // embedded packages nested deeper than Limits::maxDepth
    NestingLoop,     // an embedded package that contains itself
    NoTheme,         // the package holds no .mbm file
    UnsafeName,      // a destination that could reach outside the target folder
    FileNotFound,
    NotAFile,        // there, but a device, a pipe or a socket
    ReadFailed,
};

// A short English phrase for the cause, e.g. "pointer outside the package".
std::string_view describe(Error error);

struct Failure {
    Error error = Error::Ok;
    std::string where;   // the part concerned ("file record 3", "embedded package 1: header"), may be empty
    std::string detail;  // extra context ("0x96 + 24 bytes, package is 120 bytes"), may be empty

    // "FILE: file record 3: pointer outside the package (...)" style, one line.
    std::string message(std::string_view file) const;
};

template <class T>
struct Result {
    T value{};
    Failure failure{};
    bool ok() const { return failure.error == Error::Ok; }
    explicit operator bool() const { return ok(); }
};

struct Limits {
    std::uint64_t maxFileBytes = std::uint64_t{32} << 20;     // one extracted file
    std::uint64_t maxPackageBytes = std::uint64_t{64} << 20;  // all extracted data, embedded packages included
    std::uint32_t maxFiles = 1u << 16;                        // file entries, embedded packages included
    unsigned maxDepth = 4;                                    // embedded packages inside embedded packages
};

// -------------------------------------------------------------- packages ---

enum class Layout : std::uint8_t {
    Epoc5,  // EPOC R3/R4/R5: 68-byte header, no original lengths, never compressed
    Epoc6,  // EPOC R6 (Series 60 1st/2nd edition): 100-byte header, zlib unless NC
};

// What the installer does with a file (the record's file type).
enum class FileKind : std::uint8_t {
    Standard,   // installed at its destination
    Text,       // shown during installation, not installed
    Component,  // an embedded package, installed as a package of its own
    Run,        // installed and run
    Null,       // no data: created later by the application
    Mime,       // installed and opened by its MIME handler
    Other,      // a file type this reader does not know; installed if it has data
};

struct File {
    std::string destination;  // UTF-8 as recorded ("!:\system\apps\x\x.app"); may be empty
    std::string source;       // the name on the PC that built the package; means nothing to the phone
    FileKind kind = FileKind::Standard;
    std::uint32_t fileType = 0;    // the raw file type
    bool compressed = false;       // the data was read as a zlib stream
    std::uint32_t storedSize = 0;  // bytes in the package
    std::uint32_t size = 0;        // bytes once extracted
    std::vector<std::uint8_t> data;  // the extracted bytes; empty for embedded packages (see below)
    unsigned depth = 0;            // 0: the package itself; 1: inside an embedded package; ...
    std::string componentName;     // Component entries: the embedded package's name
};

struct Package {
    Layout layout = Layout::Epoc6;
    bool unicode = false;          // names are UCS-2 (else 8-bit, read as Windows-1252)
    std::uint32_t uid = 0;         // UID1: the application's UID
    std::string name;              // component name in the first language, UTF-8
    std::vector<std::uint16_t> languages;
    // Installation order. An embedded package is listed as a Component entry
    // (its data left out) followed at once by its own files, one depth deeper.
    std::vector<File> files;
    std::vector<std::string> warnings;  // UID4 or checksum mismatches and other doubts, one line each
};

// Reads a whole package, embedded packages included. Checks every record,
// pointer and stream before returning, so a caller that writes only on
// success never writes from a corrupt package. A wrong UID4 or checksum is
// a warning when everything else is sound.
Result<Package> readPackage(std::span<const std::uint8_t> bytes, const Limits& limits = {});

// The same from a file (at most the package limit plus a little is read).
Result<Package> readPackageFile(const std::filesystem::path& path, const Limits& limits = {});

// The theme of a package: the index in `files` of the .mbm installed under
// \system\skins\ (any case; the largest if several, the first of equals),
// else of the largest .mbm. A file for a path an earlier file takes is none:
// the phone leaves it out. NoTheme, with the destinations it does hold in
// the detail, when there is none.
Result<std::size_t> findTheme(const Package& package);

// A destination as a relative path below a target folder: drive ("C:", "!:")
// and leading separators dropped, '\' and '/' as folder separators, empty
// and "." components dropped. UnsafeName for "..", a colon past the drive,
// control characters, or nothing left, so joining the result to a folder
// never leaves that folder.
Result<std::filesystem::path> safeDestination(std::string_view destination);

// What two destinations that go to one file on the phone have in common:
// the path as safeDestination gives it (as given where that refuses it),
// '/' between folders, in lower case (the phone's file system ignores case).
// The first file installed to a path keeps it.
std::string installedPathKey(std::string_view destination);

// The paths a package's files take on the phone, in installation order. A
// file is left out when an earlier one took its path, when an earlier file
// stands where one of its folders goes, or when earlier files went into a
// folder of its name.
class InstalledPaths {
public:
    enum class Clash { None, SamePath, FileInTheWay, FolderInTheWay };
    struct Taken {
        Clash clash = Clash::None;
        std::string earlier;  // the destination of the earlier file in the way
        bool ok() const { return clash == Clash::None; }
    };

    // Takes `destination`'s path, or says what is in its way.
    Taken take(std::string_view destination);

private:
    std::map<std::string, std::string> files_;    // key -> its destination
    std::map<std::string, std::string> folders_;  // folder key -> the first destination inside it
};

// True for a file the installer would write somewhere: it has a destination
// and is neither a text shown during installation, nor an embedded package,
// nor a file the application creates later.
bool isInstalled(const File& file);

}  // namespace sis
