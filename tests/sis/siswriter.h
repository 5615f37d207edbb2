// SPDX-License-Identifier: GPL-3.0-or-later
// A package writer of the tests' own: packages of every kind the reader
// takes (both header layouts, UCS-2 and 8-bit names, zlib and raw data,
// several languages, options and conditions, embedded packages), laid out
// as the phone's package tool lays them out, with the offsets of the parts
// a corruption test wants to damage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace siswriter {

using Bytes = std::vector<std::uint8_t>;

enum class Layout { Epoc5, Epoc6 };

struct FilePlan {
    std::u16string destination;
    std::u16string source = u"X:\\MKS0\\file";
    std::uint32_t fileType = 0;       // 0 standard, 1 text, 2 embedded package, 4 null, ...
    std::vector<Bytes> forks;         // one per language when multiLanguage, else one
    bool multiLanguage = false;
    std::optional<bool> compressed;   // the data as stored, when it should differ from the flags
};

struct Options {
    std::uint32_t count = 2;
};
struct Condition {
    bool elseIf = false;
    Bytes expression = {13, 0, 0, 0, 0x01, 0x20, 0, 0, 0x04, 0xF4, 0x12, 0};  // attribute 0x2001, junk word
};
struct Else {};
struct EndIf {};

// One record of the file list, made from any of the above.
struct Record {
    enum class Kind { File, Options, If, ElseIf, Else, EndIf };
    Kind kind = Kind::File;
    FilePlan file;
    std::uint32_t optionCount = 0;
    Bytes expression;

    Record(FilePlan plan) : file(std::move(plan)) {}
    Record(Options options) : kind(Kind::Options), optionCount(options.count) {}
    Record(Condition condition)
        : kind(condition.elseIf ? Kind::ElseIf : Kind::If), expression(std::move(condition.expression)) {}
    Record(Else) : kind(Kind::Else) {}
    Record(EndIf) : kind(Kind::EndIf) {}
};

struct PackagePlan {
    Layout layout = Layout::Epoc6;
    bool unicode = true;
    bool compress = true;  // Epoc6 only: zlib data, else the NC flag
    std::vector<std::uint16_t> languages = {1};
    std::u16string name = u"test";
    std::uint32_t uid = 0x10005731;
    std::vector<Record> records;  // installation order
};

struct Written {
    Bytes bytes;
    // Indexed by installation order; entries of non-file records stay 0.
    std::vector<std::size_t> recordAt;
    std::vector<std::size_t> dataAt;         // the first fork's data
    std::vector<std::size_t> destinationAt;  // the destination name
};

Written write(const PackagePlan& plan);

// Shorthands.
FilePlan file(std::u16string destination, Bytes data);
FilePlan component(const PackagePlan& embedded);
Bytes text(std::string_view ascii);
Bytes pattern(std::size_t size, std::uint8_t seed = 1);  // varied but compressible bytes

// Little-endian patches for damaging a written package.
void putU16(Bytes& bytes, std::size_t at, std::uint16_t value);
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value);
std::uint32_t getU32(const Bytes& bytes, std::size_t at);

// Header offsets the tests patch.
inline constexpr std::size_t languageCountAt = 0x12;
inline constexpr std::size_t recordCountAt = 0x14;
inline constexpr std::size_t languagesPointerAt = 0x30;
inline constexpr std::size_t recordsPointerAt = 0x34;
inline constexpr std::size_t namePointerAt = 0x40;

// Where the fields of a file record lie (record start + these).
inline constexpr std::size_t sourceLengthField = 12;
inline constexpr std::size_t destinationLengthField = 20;
inline constexpr std::size_t destinationPointerField = 24;
inline constexpr std::size_t storedLengthField = 28;  // + 4 per earlier fork
std::size_t dataPointerField(std::size_t forks);          // first fork
std::size_t originalLengthField(std::size_t forks);      // first fork, Epoc6 only

}  // namespace siswriter
