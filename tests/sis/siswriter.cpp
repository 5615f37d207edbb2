// SPDX-License-Identifier: GPL-3.0-or-later

#include "siswriter.h"

#include <zlib.h>

#include <stdexcept>

namespace siswriter {

namespace {

// Builds complete packages in memory from a PackagePlan, so that tests can read them back or
// damage them at known offsets. write() makes two passes: the first adds up sizes to fix where
// each record, name and data block will lie, the second appends the bytes in the same order. Both
// passes have to agree on sizes and order, and the total length is compared at the end. Checksums
// come last because they cover the finished bytes. The helpers after write() make plans for it and
// patch or read its output.
constexpr std::uint32_t uidInstaller = 0x10000419;

void append16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append32(Bytes& out, std::uint32_t value)
{
    append16(out, static_cast<std::uint16_t>(value));
    append16(out, static_cast<std::uint16_t>(value >> 16));
}

// Lengths and offsets are counted in size_t but stored in 32 bits. The cast keeps the low 32 only,
// so a package has to stay below 4 GiB.
std::uint32_t u32(std::size_t value)
{
    return static_cast<std::uint32_t>(value);
}

// Written independently of the reader's own, so the two check each other.
std::uint16_t crc(const std::uint8_t* bytes, std::size_t size, std::uint16_t value = 0)
{
    // Polynomial 0x1021, high bit first. Passing an earlier result as value continues that CRC
    // over more bytes, which writeChecksums uses to step over a gap.
    for (std::size_t i = 0; i < size; ++i) {
        value = static_cast<std::uint16_t>(value ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            value = static_cast<std::uint16_t>(value & 0x8000 ? (value << 1) ^ 0x1021 : value << 1);
    }
    return value;
}

// Each UTF-16 unit becomes two bytes, low byte first, or a single byte in an 8-bit package: U+00E9
// gives E9 00 or E9. There is no terminator, so the size of the result is the stored length.
Bytes encodeName(const std::u16string& name, bool unicode)
{
    Bytes out;
    for (const char16_t c : name) {
        if (unicode) {
            append16(out, c);
        } else {
            if (c > 0xFF)
                throw std::invalid_argument("8-bit names take code points below 256 only");
            out.push_back(static_cast<std::uint8_t>(c));
        }
    }
    return out;
}

Bytes deflate(const Bytes& data)
{
    // size goes in as the capacity of the buffer and comes back as the bytes used, hence the
    // resize. compressBound gives the worst case, which is larger than the input.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

struct Fork {
    Bytes stored;
    std::uint32_t original = 0;
};

// What the first pass finds out about a file and the second one writes. plan stays null for
// records that are not files, which is how write() tells them apart. It points into the caller's
// PackagePlan, which has to outlive it.
struct PreparedFile {
    const FilePlan* plan = nullptr;
    Bytes source, destination;
    std::vector<Fork> forks;
    std::size_t recordAt = 0, sourceAt = 0, destinationAt = 0;
    std::vector<std::size_t> dataAt;
};

std::size_t forkCount(const FilePlan& file, std::size_t languages)
{
    return file.multiLanguage ? languages : 1;
}

// Has to count exactly the bytes writeRecord appends, since every later offset rests on it. A file
// with one fork takes 36 + 12 = 48 bytes in Epoc6 and 28 + 8 = 36 in Epoc5.
std::size_t recordSize(const Record& record, const PackagePlan& plan)
{
    const std::size_t n = plan.languages.size();
    switch (record.kind) {
    case Record::Kind::File: {
        const std::size_t forks = forkCount(record.file, n);
        return plan.layout == Layout::Epoc6 ? 36 + 12 * forks : 28 + 8 * forks;
    }
    // Two words per option and language, between two leading words and 16 closing bytes: 2 options
    // in 1 language take 8 + 16 + 16 = 40.
    case Record::Kind::Options: return 8 + 8 * record.optionCount * n + 16;
    case Record::Kind::If:
    case Record::Kind::ElseIf: return 8 + record.expression.size();
    default: return 4;
    }
}

PreparedFile prepare(const FilePlan& file, const PackagePlan& plan)
{
    PreparedFile prepared;
    prepared.plan = &file;
    prepared.source = encodeName(file.source, plan.unicode);
    prepared.destination = encodeName(file.destination, plan.unicode);
    const bool packageCompresses = plan.layout == Layout::Epoc6 && plan.compress;
    // The file's own setting wins and leaves the header flag alone, so a test can store data that
    // contradicts the flags.
    const bool compressed = file.compressed.value_or(packageCompresses);
    const std::size_t forks = forkCount(file, plan.languages.size());
    // recordSize takes the number of forks from the plan, writeFileRecord from the vector. A
    // mismatch would shift everything after this record.
    if (file.forks.size() != forks)
        throw std::invalid_argument("one fork per language, or one for a simple file");
    for (const Bytes& data : file.forks) {
        Fork fork;
        fork.original = u32(data.size());
        // Empty data stays empty; zlib would turn it into a few bytes of framing.
        fork.stored = compressed && !data.empty() ? deflate(data) : data;
        prepared.forks.push_back(std::move(fork));
    }
    return prepared;
}

// Per-fork values are grouped by field, not by fork: all stored lengths, then all data pointers,
// then in Epoc6 all original lengths. The offsets in file must be set before this runs.
void writeFileRecord(Bytes& out, const PreparedFile& file, const PackagePlan& plan)
{
    const std::size_t forks = file.forks.size();
    append32(out, file.plan->multiLanguage ? 1 : 0);
    append32(out, file.plan->fileType);
    append32(out, 0);
    append32(out, u32(file.source.size()));
    append32(out, u32(file.sourceAt));
    append32(out, u32(file.destination.size()));
    append32(out, u32(file.destinationAt));
    for (const Fork& fork : file.forks)
        append32(out, u32(fork.stored.size()));
    for (std::size_t k = 0; k < forks; ++k)
        append32(out, u32(file.dataAt[k]));
    if (plan.layout == Layout::Epoc6) {
        for (const Fork& fork : file.forks)
            append32(out, fork.original);
        append32(out, 0);                                              // no MIME type
        append32(out, u32(file.destinationAt + file.destination.size()));  // just past the names
    }
}

void writeRecord(Bytes& out, const Record& record, const PackagePlan& plan, const PreparedFile* file)
{
    switch (record.kind) {
    case Record::Kind::File: writeFileRecord(out, *file, plan); break;
    case Record::Kind::Options:
        append32(out, 2);
        append32(out, record.optionCount);
        for (std::size_t i = 0; i < 2 * record.optionCount * plan.languages.size(); ++i)
            append32(out, 0);
        out.insert(out.end(), 16, 0xFF);
        break;
    case Record::Kind::If:
    case Record::Kind::ElseIf:
        append32(out, record.kind == Record::Kind::If ? 3 : 4);
        append32(out, u32(record.expression.size()));
        out.insert(out.end(), record.expression.begin(), record.expression.end());
        break;
    case Record::Kind::Else: append32(out, 5); break;
    case Record::Kind::EndIf: append32(out, 6); break;
    }
}

// Appends exactly headerSize bytes, 68 for Epoc5 and 32 more for Epoc6. Order and width alone
// place the fields, and constants such as languageCountAt depend on that.
void writeHeader(Bytes& out, const PackagePlan& plan, std::size_t headerSize, std::size_t recordsAt, std::size_t nameAt, std::uint32_t space)
{
    const bool epoc6 = plan.layout == Layout::Epoc6;
    append32(out, plan.uid);
    append32(out, epoc6 ? 0x10003A12 : 0x1000006D);
    append32(out, uidInstaller);
    append32(out, 0);  // UID4, filled in below
    append16(out, 0);  // checksum, filled in last
    append16(out, static_cast<std::uint16_t>(plan.languages.size()));
    append16(out, static_cast<std::uint16_t>(plan.records.size()));
    append16(out, 0);  // requisites
    append16(out, 0);  // installation language
    append16(out, 0);  // installation files
    append16(out, epoc6 ? '!' : 0);
    append16(out, 0);  // capabilities
    append32(out, epoc6 ? 200 : 100);
    // The default plan gives 1, and turning compress off gives 9. Epoc5 leaves the 8 out whatever
    // compress says.
    append16(out, static_cast<std::uint16_t>((plan.unicode ? 1 : 0) | (epoc6 && !plan.compress ? 8 : 0)));
    append16(out, 0);  // type: application
    append16(out, 1);  // version 1.00
    append16(out, 0);
    append32(out, 0);
    append32(out, u32(headerSize));  // languages right after the header
    append32(out, u32(recordsAt));
    append32(out, u32(nameAt));  // no requisites: they would start where the names do
    append32(out, 0);            // no certificates
    append32(out, u32(nameAt));
    if (epoc6) {
        append32(out, 0);  // no signature
        append32(out, u32(nameAt));  // no capabilities
        append32(out, 0);
        append32(out, space);
        out.insert(out.end(), 16, 0);
    }
}

void writeChecksums(Bytes& out)
{
    // The three UIDs are split into bytes at even and odd positions. The CRC of the odd ones
    // becomes the high half of the word at 12, that of the even ones the low half.
    Bytes evens, odds;
    for (std::size_t i = 0; i < 12; ++i)
        (i % 2 == 0 ? evens : odds).push_back(out[i]);
    putU32(out, 12, static_cast<std::uint32_t>(crc(odds.data(), odds.size())) << 16 | crc(evens.data(), evens.size()));
    // Covers everything but its own two bytes at 16 and 17. That includes the word at 12, which
    // therefore has to be filled in first.
    const std::uint16_t sum = crc(out.data() + 18, out.size() - 18, crc(out.data(), 16));
    putU16(out, 16, sum);
}

}  // namespace

Written write(const PackagePlan& plan)
{
    const std::size_t n = plan.languages.size();
    const std::size_t headerSize = plan.layout == Layout::Epoc6 ? 100 : 68;
    const std::size_t recordsAt = headerSize + 2 * n;

    // The records are stored in the reverse of installation order.
    std::vector<std::size_t> storedOrder;
    for (std::size_t i = plan.records.size(); i-- > 0;)
        storedOrder.push_back(i);
    std::vector<PreparedFile> files(plan.records.size());
    std::vector<std::size_t> recordAt(plan.records.size(), 0);
    std::size_t at = recordsAt;
    // The vectors are indexed by installation order while the walk follows stored order. With one
    // language and two one-fork Epoc6 files, record 1 lands at 102, record 0 at 150, and the name
    // table starts at 198.
    for (const std::size_t i : storedOrder) {
        recordAt[i] = at;
        at += recordSize(plan.records[i], plan);
        if (plan.records[i].kind == Record::Kind::File)
            files[i] = prepare(plan.records[i].file, plan);
    }

    // String block: the component name first, then each file's names.
    const std::size_t nameAt = at;
    const Bytes name = encodeName(plan.name, plan.unicode);
    // One length and one pointer per language, 4 bytes each, come before the strings.
    at += 8 * n;
    const std::size_t nameStringAt = at;
    at += name.size() * n;
    for (const std::size_t i : storedOrder) {
        if (!files[i].plan)
            continue;
        files[i].sourceAt = at;
        at += files[i].source.size();
        files[i].destinationAt = at;
        at += files[i].destination.size();
    }
    std::uint32_t space = 0;
    // space adds up unpacked lengths while at advances by stored ones.
    for (const std::size_t i : storedOrder) {
        for (const Fork& fork : files[i].forks) {
            files[i].dataAt.push_back(at);
            at += fork.stored.size();
            space += fork.original;
        }
    }

    Written written;
    Bytes& out = written.bytes;
    writeHeader(out, plan, headerSize, recordsAt, nameAt, space);
    for (const std::uint16_t language : plan.languages)
        append16(out, language);
    for (const std::size_t i : storedOrder)
        writeRecord(out, plan.records[i], plan, files[i].plan ? &files[i] : nullptr);
    for (std::size_t k = 0; k < n; ++k)
        append32(out, u32(name.size()));
    for (std::size_t k = 0; k < n; ++k)
        append32(out, u32(nameStringAt + k * name.size()));
    for (std::size_t k = 0; k < n; ++k)
        out.insert(out.end(), name.begin(), name.end());
    for (const std::size_t i : storedOrder) {
        out.insert(out.end(), files[i].source.begin(), files[i].source.end());
        out.insert(out.end(), files[i].destination.begin(), files[i].destination.end());
    }
    for (const std::size_t i : storedOrder)
        for (const Fork& fork : files[i].forks)
            out.insert(out.end(), fork.stored.begin(), fork.stored.end());
    // If the passes disagree, the pointers already written are wrong, so no package is returned.
    if (out.size() != at)
        throw std::logic_error("package layout and bytes disagree");
    writeChecksums(out);

    written.recordAt = recordAt;
    for (const PreparedFile& file : files) {
        written.dataAt.push_back(file.dataAt.empty() ? 0 : file.dataAt.front());
        written.destinationAt.push_back(file.destinationAt);
    }
    return written;
}

FilePlan file(std::u16string destination, Bytes data)
{
    FilePlan plan;
    plan.destination = std::move(destination);
    plan.forks = {std::move(data)};
    return plan;
}

// The inner package is written in full, with offsets counted from its own start, and then becomes
// ordinary file data that the outer package may compress.
FilePlan component(const PackagePlan& embedded)
{
    FilePlan plan;
    plan.fileType = 2;
    plan.source = u"X:\\MKS0\\component.sis";
    plan.forks = {write(embedded).bytes};
    return plan;
}

Bytes text(std::string_view ascii)
{
    return Bytes(ascii.begin(), ascii.end());
}

// Depends on size and seed alone, so with equal seeds a shorter pattern is the start of a longer
// one. Seed 1 begins 31, 32, 33, 34, 35, 31, 32, 64.
Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>((i / 7 + seed) * 31 + (i % 5));
    return out;
}

// Overwrites in place and never grows the package; an offset past the end throws
// std::out_of_range.
void putU16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void putU32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    putU16(bytes, at, static_cast<std::uint16_t>(value));
    putU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t getU32(const Bytes& bytes, std::size_t at)
{
    // Each byte is widened before the shift, as a plain int would run into its sign bit with a top
    // byte of 0x80 or more.
    return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 | std::uint32_t{bytes.at(at + 2)} << 16
        | std::uint32_t{bytes.at(at + 3)} << 24;
}

// Steps over one stored length per fork: 28 + 8 = 36 for two forks.
std::size_t dataPointerField(std::size_t forks)
{
    return storedLengthField + 4 * forks;
}

// Steps over the stored lengths and the data pointers: 28 + 16 = 44 for two forks.
std::size_t originalLengthField(std::size_t forks)
{
    return storedLengthField + 8 * forks;
}

}  // namespace siswriter
