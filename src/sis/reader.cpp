// SPDX-License-Identifier: GPL-3.0-or-later
// The package reader: header, language list, file records (options and
// conditions skipped), file data, and embedded packages read the same way.
#include "sis/internal.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sis {

namespace {

using namespace detail;

// Parses an installation package held in memory into its metadata, its unpacked files and a list
// of warnings. readPackageFile loads a file and passes it to readPackage, whose Reader takes the
// header first, because the names, records and checksums are found through what it stored. An
// embedded package gets a Reader of its own, while one shared Budget makes the limits and the loop
// check span every level. Ranges are checked before they are read, as readU16 and readU32 check
// nothing. A hard failure at any level ends the whole read; oddities that leave the data readable
// become warnings.
constexpr std::uint32_t uidInstaller = 0x10000419;  // UID3 of every package
constexpr std::uint32_t uidEpoc5 = 0x1000006D;      // UID2, 68-byte header
constexpr std::uint32_t uidEpoc6 = 0x10003A12;      // UID2, 100-byte header
constexpr std::uint32_t uidSymbian9 = 0x10201A7A;   // UID1 of the later, unrelated format

// The shorter header ends right after the name pointer at 0x40. The signature pointer at 0x44
// belongs to the longer one only.
constexpr std::size_t epoc5HeaderSize = 0x44;
constexpr std::size_t epoc6HeaderSize = 0x64;
constexpr std::uint16_t optionUnicode = 0x0001;
constexpr std::uint16_t optionNoCompress = 0x0008;

// 256 UCS-2 characters, the longest file name the phone knows; a longer
// name is damage, and bounding it bounds the work a record can cause.
constexpr std::uint32_t maxNameBytes = 512;

// The order is the numbering in the package: these values, 0 to 6, are compared with a record's
// first word, so entries must not be moved.
enum RecordType : std::uint32_t { SimpleFile, MultiLanguageFile, Options, If, ElseIf, Else, EndIf };

std::string hex(std::uint64_t value)
{
    // The longest text is "0x", 16 digits and the closing zero: 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

FileKind kindOf(std::uint32_t fileType)
{
    switch (fileType) {
    case 0: return FileKind::Standard;
    case 1: return FileKind::Text;
    case 2: return FileKind::Component;
    case 3: return FileKind::Run;
    case 4: return FileKind::Null;
    case 5: return FileKind::Mime;
    default: return FileKind::Other;
    }
}

// Shared by a package and all the packages it embeds.
struct Budget {
    const Limits& limits;
    // Sum of the recorded unpacked sizes. An embedded package counts once as a file, and the files
    // inside it count again.
    std::uint64_t extracted = 0;
    std::uint32_t files = 0;
    // Views, not copies: each buffer must stay alive and unmoved while its package is being read.
    std::vector<std::span<const std::uint8_t>> chain;  // the packages being read, outermost first
};

// The header fields the later steps need, as stored. The offsets are not checked here; whoever
// follows one checks it first.
struct Header {
    Layout layout = Layout::Epoc6;
    bool unicode = false;
    bool compressed = false;
    std::uint16_t languageCount = 0;
    std::uint16_t recordCount = 0;
    std::uint32_t languagesAt = 0;
    std::uint32_t recordsAt = 0;
    std::uint32_t nameAt = 0;
    // 0 when there is no signature, and for the shorter layout.
    std::uint32_t signatureAt = 0;
};

// Every available byte of UID2 and UID3 agrees with one of the two layouts.
bool couldBeCutPackage(std::span<const std::uint8_t> bytes)
{
    for (const std::uint32_t uid2 : {uidEpoc5, uidEpoc6}) {
        bool agrees = true;
        // Bytes 4 to 7 are held against UID2 and 8 to 11 against UID3, low byte first: for
        // 0x10003A12, byte 4 must be 0x12 and byte 5 0x3A. With four bytes or fewer nothing is
        // compared, so even empty input counts as cut short.
        for (std::size_t i = 4; i < bytes.size() && i < 12; ++i) {
            const std::uint32_t word = i < 8 ? uid2 : uidInstaller;
            agrees = agrees && bytes[i] == static_cast<std::uint8_t>(word >> (8 * (i % 4)));
        }
        if (agrees)
            return true;
    }
    return false;
}

// One file as a list. Not `{{std::move(file)}, {}}`: a list made from braces
// copies its elements, and a file's data may be 32 MB.
Result<std::vector<File>> alone(File file)
{
    Result<std::vector<File>> result;
    result.value.push_back(std::move(file));
    return result;
}

// Carries a failure from one result type to another, as when a bad name makes a whole list of
// files fail.
template <class T>
Result<T> failed(Failure failure)
{
    Result<T> result;
    result.failure = std::move(failure);
    return result;
}

// Reads one package, once: read moves package_ out at the end. It only views the bytes and refers
// to the budget, so both must outlive it. The depth is 0 and the prefix empty for the outermost
// package.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, unsigned depth, std::string prefix, Budget& budget)
        : bytes_(bytes), depth_(depth), prefix_(std::move(prefix)), budget_(budget)
    {
    }

    Result<Package> read()
    {
        if (Failure f = readHeader(); f.error != Error::Ok)
            return failed<Package>(std::move(f));
        if (Failure f = readLanguagesAndName(); f.error != Error::Ok)
            return failed<Package>(std::move(f));
        if (Failure f = readRecords(); f.error != Error::Ok)
            return failed<Package>(std::move(f));
        checkChecksums();
        Result<Package> result;
        result.value = std::move(package_);
        return result;
    }

private:
    // An empty part leaves the prefix alone, so no message ends in a dangling colon.
    std::string where(const std::string& part) const
    {
        if (prefix_.empty() || part.empty())
            return prefix_.empty() ? part : prefix_;
        return prefix_ + ": " + part;
    }

    Failure fail(Error error, const std::string& part, std::string detail) const
    {
        return {error, where(part), std::move(detail)};
    }

    void warn(const std::string& text) { package_.warnings.push_back(prefix_.empty() ? text : prefix_ + ": " + text); }

    std::string sizeNote() const { return "the package has " + std::to_string(bytes_.size()) + " bytes"; }

    // A header, list or record: one that starts past the end has a bad
    // pointer, one that starts inside and runs past it was cut short.
    Failure checkStructure(const std::string& part, std::uint64_t offset, std::uint64_t length) const
    {
        if (fits(bytes_.size(), offset, length))
            return {};
        const std::string extent = "at " + hex(offset) + ", " + std::to_string(length) + " bytes; " + sizeNote();
        // In a package of 100 bytes, 8 bytes at 96 are Truncated and 8 bytes at 100 are a
        // BadPointer.
        return fail(offset >= bytes_.size() ? Error::BadPointer : Error::Truncated, part, extent);
    }

    Failure identify()
    {
        const bool installer = bytes_.size() >= 12 && readU32(bytes_, 8) == uidInstaller;
        // Too short a package reads as UID2 0, which matches neither layout.
        const std::uint32_t uid2 = bytes_.size() >= 8 ? readU32(bytes_, 4) : 0;
        if (installer && (uid2 == uidEpoc5 || uid2 == uidEpoc6)) {
            header_.layout = uid2 == uidEpoc5 ? Layout::Epoc5 : Layout::Epoc6;
            return {};
        }
        // Tested only after the two known layouts, so a package with their UID2 and UID3 is
        // accepted whatever its UID1 is.
        if (bytes_.size() >= 4 && readU32(bytes_, 0) == uidSymbian9)
            return fail(Error::Symbian9, {}, {});
        if (installer)
            return fail(Error::NotSis, "header", "UID2 " + hex(uid2));
        if (bytes_.size() < 12 && couldBeCutPackage(bytes_))
            return fail(Error::Truncated, "header", std::to_string(bytes_.size()) + " bytes");
        return fail(Error::NotSis, {}, {});
    }

    Failure readHeader()
    {
        if (Failure f = identify(); f.error != Error::Ok)
            return f;
        const std::size_t headerSize = header_.layout == Layout::Epoc5 ? epoc5HeaderSize : epoc6HeaderSize;
        // Proves the whole header present, so the reads at fixed offsets below, the last of them
        // ending at 0x48, need no checks of their own.
        if (Failure f = checkStructure("header", 0, headerSize); f.error != Error::Ok)
            return f;
        const std::uint16_t options = readU16(bytes_, 0x24);
        header_.unicode = (options & optionUnicode) != 0;
        // The bit means "not compressed", so a clear bit says compressed. The shorter layout is
        // taken as raw whatever the bit says.
        header_.compressed = header_.layout == Layout::Epoc6 && (options & optionNoCompress) == 0;
        header_.languageCount = readU16(bytes_, 0x12);
        header_.recordCount = readU16(bytes_, 0x14);
        header_.languagesAt = readU32(bytes_, 0x30);
        header_.recordsAt = readU32(bytes_, 0x34);
        header_.nameAt = readU32(bytes_, 0x40);
        header_.signatureAt = header_.layout == Layout::Epoc6 ? readU32(bytes_, 0x44) : 0;
        // With no language the name record would be checked for zero bytes and then read all the
        // same, so the count is refused here.
        if (header_.languageCount == 0)
            return fail(Error::BadHeader, "header", "no language");
        package_.layout = header_.layout;
        package_.unicode = header_.unicode;
        package_.uid = readU32(bytes_, 0);
        return {};
    }

    // Takes the offset before the length, while the package stores lengths first; callers
    // therefore pass the later word first. A length of 0 gives an empty name, but its offset must
    // still not lie past the end.
    Result<std::string> readName(const std::string& part, std::uint32_t offset, std::uint32_t length) const
    {
        if (length > maxNameBytes)
            return failed<std::string>(fail(Error::BadName, part, std::to_string(length) + " bytes long"));
        // Unlike checkStructure, this calls a name that starts inside and runs over the end a bad
        // pointer too.
        if (!fits(bytes_.size(), offset, length))
            return failed<std::string>(fail(Error::BadPointer, part,
                                            "at " + hex(offset) + ", " + std::to_string(length) + " bytes; " + sizeNote()));
        if (header_.unicode && length % 2 != 0)
            return failed<std::string>(fail(Error::BadName, part, "odd length " + std::to_string(length) + " for UCS-2"));
        const auto name = bytes_.subspan(offset, length);
        Result<std::string> result;
        result.value = header_.unicode ? utf8FromUcs2(name) : utf8FromWindows1252(name);
        return result;
    }

    Failure readLanguagesAndName()
    {
        const std::uint32_t n = header_.languageCount;
        if (Failure f = checkStructure("language list", header_.languagesAt, 2ull * n); f.error != Error::Ok)
            return f;
        for (std::uint32_t i = 0; i < n; ++i)
            package_.languages.push_back(readU16(bytes_, header_.languagesAt + 2ull * i));
        if (Failure f = checkStructure("component name record", header_.nameAt, 8ull * n); f.error != Error::Ok)
            return f;
        // The record holds n lengths, then n pointers: with three languages the first pointer is
        // 12 bytes in. Only the first language's name is read.
        Result<std::string> name = readName("component name", readU32(bytes_, header_.nameAt + 4ull * n),
                                            readU32(bytes_, header_.nameAt));
        if (!name)
            return name.failure;
        package_.name = std::move(name.value);
        return {};
    }

    // Records are stored in the reverse of installation order.
    Failure readRecords()
    {
        // One group for each file record, so that reversing the records keeps an embedded
        // package's files behind the component they came from.
        std::vector<std::vector<File>> groups;
        std::uint64_t at = header_.recordsAt;
        for (std::uint32_t i = 0; i < header_.recordCount; ++i) {
            const std::string part = "record " + std::to_string(i + 1);
            // The size depends on the type and sometimes on a count inside the record, so it is
            // worked out first and the whole record checked after.
            Result<std::uint64_t> size = recordSize(part, at);
            if (!size)
                return size.failure;
            if (Failure f = checkStructure(part, at, size.value); f.error != Error::Ok)
                return f;
            const std::uint32_t type = readU32(bytes_, at);
            // Options and conditions are stepped over, so the files of every branch of a condition
            // are listed, whatever the phone would choose.
            if (type == SimpleFile || type == MultiLanguageFile) {
                Result<std::vector<File>> files = readFileRecord(part, at, type == SimpleFile ? 1 : header_.languageCount);
                if (!files)
                    return files.failure;
                groups.push_back(std::move(files.value));
            }
            at += size.value;
        }
        // Records A, B and C, where B embeds B1 and B2, come out as C, B, B1, B2, A.
        for (auto group = groups.rbegin(); group != groups.rend(); ++group)
            std::move(group->begin(), group->end(), std::back_inserter(package_.files));
        return {};
    }

    // Reads no more than it has checked: 4 bytes for the type, 8 where a count follows. The caller
    // still has to check the size it gets.
    Result<std::uint64_t> recordSize(const std::string& part, std::uint64_t at) const
    {
        if (Failure f = checkStructure(part, at, 4); f.error != Error::Ok)
            return failed<std::uint64_t>(std::move(f));
        const std::uint32_t type = readU32(bytes_, at);
        const std::uint64_t n = header_.languageCount;
        Result<std::uint64_t> size;
        switch (type) {
        case SimpleFile:
        case MultiLanguageFile: {
            const std::uint64_t forks = type == SimpleFile ? 1 : n;
            // Both layouts start with 28 bytes and have a stored size and a data pointer per fork.
            // The later one adds an original size per fork and 8 bytes for the MIME type, so one
            // fork makes 48 bytes against 36.
            size.value = header_.layout == Layout::Epoc6 ? 36 + 12 * forks : 28 + 8 * forks;
            return size;
        }
        case Options:
        case If:
        case ElseIf: {
            if (Failure f = checkStructure(part, at, 8); f.error != Error::Ok)
                return failed<std::uint64_t>(std::move(f));
            // Held in 64 bits, so the largest count times 65535 languages cannot wrap. Three
            // options in two languages make 8 + 8 * 3 * 2 + 16 = 72 bytes; for a condition the
            // count is the number of bytes after the first 8.
            const std::uint64_t count = readU32(bytes_, at + 4);
            // Options: count × (n lengths + n pointers), then a 128-bit selection map.
            size.value = type == Options ? 8 + 8 * count * n + 16 : 8 + count;
            return size;
        }
        case Else:
        case EndIf: size.value = 4; return size;
        // An unknown type has to end the read: without its size the next record cannot be found.
        default: return failed<std::uint64_t>(fail(Error::BadRecord, part, "unknown record type " + std::to_string(type)));
        }
    }

    // File data starting at or past the end is reported as missing, and data that starts inside
    // but runs over as a bad pointer. With nothing stored the offset is not looked at.
    Failure checkFork(const std::string& part, std::uint32_t stored, std::uint32_t offset) const
    {
        if (stored == 0 || fits(bytes_.size(), offset, stored))
            return {};
        const std::string extent = "at " + hex(offset) + ", " + std::to_string(stored) + " bytes; " + sizeNote();
        return fail(offset >= bytes_.size() ? Error::DataMissing : Error::BadPointer, part, extent);
    }

    // The caller has checked that the whole record for this number of forks lies inside the
    // package, so its fields are read here without further checks.
    Result<std::vector<File>> readFileRecord(std::string part, std::uint64_t at, std::uint32_t forks)
    {
        File file;
        file.depth = depth_;
        file.fileType = readU32(bytes_, at + 4);
        file.kind = kindOf(file.fileType);
        Result<std::string> source = readName(part + ": source name", readU32(bytes_, at + 16), readU32(bytes_, at + 12));
        if (!source)
            return failed<std::vector<File>>(std::move(source.failure));
        Result<std::string> destination =
            readName(part + ": destination name", readU32(bytes_, at + 24), readU32(bytes_, at + 20));
        if (!destination)
            return failed<std::vector<File>>(std::move(destination.failure));
        file.source = std::move(source.value);
        file.destination = std::move(destination.value);
        if (!file.destination.empty())
            part += " (" + file.destination + ")";

        // Parallel arrays, one entry per fork. With two forks the stored sizes are at 28, the data
        // pointers at 36, the original sizes at 44 and the MIME fields at 52. The shorter layout
        // has no original sizes: there originalAt is the record's end and must not be read.
        const std::uint64_t storedAt = at + 28;
        const std::uint64_t dataAt = storedAt + 4ull * forks;
        const std::uint64_t originalAt = dataAt + 4ull * forks;
        // Every language's data must lie inside the package, although only the first is unpacked.
        for (std::uint32_t k = 0; k < forks; ++k) {
            const std::string fork = forks == 1 ? part : part + ": language " + std::to_string(k + 1);
            if (Failure f = checkFork(fork, readU32(bytes_, storedAt + 4ull * k), readU32(bytes_, dataAt + 4ull * k));
                f.error != Error::Ok)
                return failed<std::vector<File>>(std::move(f));
        }
        // The MIME type is checked but not kept; its pointer matters only when the length is not
        // 0.
        if (header_.layout == Layout::Epoc6) {
            const std::uint64_t mimeAt = originalAt + 4ull * forks;
            const std::uint32_t mimeLength = readU32(bytes_, mimeAt);
            if (mimeLength > maxNameBytes)
                return failed<std::vector<File>>(fail(Error::BadName, part + ": MIME type", std::to_string(mimeLength) + " bytes long"));
            if (mimeLength > 0 && !fits(bytes_.size(), readU32(bytes_, mimeAt + 4), mimeLength))
                return failed<std::vector<File>>(fail(Error::BadPointer, part + ": MIME type",
                                                      "at " + hex(readU32(bytes_, mimeAt + 4)) + ", "
                                                          + std::to_string(mimeLength) + " bytes; " + sizeNote()));
        }
        // Counts files at all levels, those without data included. With a limit of 10 the tenth
        // file passes and the eleventh fails.
        if (++budget_.files > budget_.limits.maxFiles)
            return failed<std::vector<File>>(fail(Error::LimitExceeded, part,
                                                  "more than " + std::to_string(budget_.limits.maxFiles) + " files"));

        // A file of several languages: the first language's data stands for it.
        file.storedSize = forks > 0 ? readU32(bytes_, storedAt) : 0;
        // A Null file keeps its stored size but gets no data and takes nothing from the byte
        // budget.
        if (forks == 0 || file.kind == FileKind::Null)
            return alone(std::move(file));
        // The shorter layout records no original size. Using the stored one makes the lengths
        // agree, so extract copies such data as it is.
        const std::uint32_t original = header_.layout == Layout::Epoc6 ? readU32(bytes_, originalAt) : file.storedSize;
        if (Failure f = extract(part, file, readU32(bytes_, dataAt), original); f.error != Error::Ok)
            return failed<std::vector<File>>(std::move(f));
        // A component without data is listed like any other file, as there is no package to read
        // in it.
        if (file.kind == FileKind::Component && !file.data.empty())
            return readComponent(part, std::move(file));
        return alone(std::move(file));
    }

    // Fills in the file's size and data. file.storedSize must be set and the range passed by
    // checkFork before this is called.
    Failure extract(const std::string& part, File& file, std::uint32_t offset, std::uint32_t original)
    {
        const Limits& limits = budget_.limits;
        // Both limits are tested on the recorded size, before memory of that size is asked for.
        if (original > limits.maxFileBytes)
            return fail(Error::LimitExceeded, part,
                        std::to_string(original) + " bytes, at most " + std::to_string(limits.maxFileBytes) + " per file");
        if (budget_.extracted + original > limits.maxPackageBytes)
            return fail(Error::LimitExceeded, part,
                        "the files come to more than " + std::to_string(limits.maxPackageBytes) + " bytes");
        budget_.extracted += original;
        file.size = original;
        const std::uint32_t stored = file.storedSize;
        // Returning here also keeps an offset that checkFork did not look at from being used.
        if (stored == 0) {
            if (original != 0)
                return fail(Error::BadStream, part, "no data for the " + std::to_string(original) + " bytes recorded");
            return {};
        }
        const auto data = bytes_.subspan(offset, stored);
        const bool zlib = looksLikeZlib(data);
        // Packers that did not follow the flags: the other reading is taken
        // when the lengths or the stream header show it is the right one.
        bool inflate = false;
        // Marked compressed: a zlib header means inflate, equal lengths without one mean raw with
        // a warning, anything else fails. Marked raw: equal lengths are copied even if the data
        // looks like zlib; 500 bytes stored for 900 recorded are inflated with a warning if they
        // have a zlib header, and refused if not.
        if (header_.compressed) {
            if (!zlib && stored != original)
                return fail(Error::BadStream, part, "the package says compressed, but the data is no zlib stream");
            inflate = zlib;
            if (!zlib)
                warn(part + ": stored raw although the package says compressed");
        } else if (stored != original) {
            if (!zlib)
                return fail(Error::BadStream, part,
                            std::to_string(stored) + " bytes stored, " + std::to_string(original) + " recorded");
            inflate = true;
            warn(part + ": compressed although the package says raw");
        }
        if (!inflate) {
            file.data.assign(data.begin(), data.end());
            return {};
        }
        Result<std::vector<std::uint8_t>> inflated = inflateExactly(data, original);
        // inflateExactly does not know which file it works on, so its failure is rebuilt with the
        // place added.
        if (!inflated)
            return fail(inflated.failure.error, part, std::move(inflated.failure.detail));
        file.compressed = true;
        file.data = std::move(inflated.value);
        return {};
    }

    Result<std::vector<File>> readComponent(const std::string& part, File component)
    {
        // Includes this reader's own prefix, because the failures below are built without fail,
        // and the inner reader puts it before all its messages.
        const std::string inner = where(part) + ": embedded package";
        // With a limit of 1, a package embedded in the outermost one is read, and one embedded in
        // that is refused.
        if (depth_ + 1 > budget_.limits.maxDepth)
            return failed<std::vector<File>>(
                {Error::NestingTooDeep, inner, "more than " + std::to_string(budget_.limits.maxDepth) + " levels"});
        const std::span<const std::uint8_t> bytes = component.data;
        // Compares contents, not addresses, since an embedded package is unpacked into a buffer of
        // its own. Only the packages around this one are in the chain, so the same package
        // embedded twice side by side is no loop.
        const bool loops = std::any_of(budget_.chain.begin(), budget_.chain.end(), [&](std::span<const std::uint8_t> outer) {
            return std::equal(outer.begin(), outer.end(), bytes.begin(), bytes.end());
        });
        if (loops)
            return failed<std::vector<File>>({Error::NestingLoop, inner, {}});
        // Taken off again before the result is looked at, so the chain is right after a failure
        // too, and before component.data, which it views, is released.
        budget_.chain.push_back(bytes);
        Result<Package> embedded = Reader(bytes, depth_ + 1, inner, budget_).read();
        budget_.chain.pop_back();
        if (!embedded)
            return failed<std::vector<File>>(std::move(embedded.failure));

        // The package's bytes are not kept: its files are listed after it.
        component.data = {};
        component.componentName = embedded.value.name;
        Result<std::vector<File>> result;
        result.value.push_back(std::move(component));
        std::move(embedded.value.files.begin(), embedded.value.files.end(), std::back_inserter(result.value));
        // These already carry the inner prefix; warn would put the outer one before it a second
        // time.
        std::move(embedded.value.warnings.begin(), embedded.value.warnings.end(), std::back_inserter(package_.warnings));
        return result;
    }

    // Checked last: a mismatch in a package whose records are all sound is a
    // warning, since installed copies are known to keep a stale checksum.
    void checkChecksums()
    {
        // The fixed offsets here and below need no check: readHeader has shown that at least 68
        // bytes are there.
        const std::uint32_t uid4 = readU32(bytes_, 12);
        const std::uint32_t expectedUid4 = uidChecksum(bytes_.first(12));
        if (uid4 != expectedUid4)
            warn("UID checksum " + hex(uid4) + " does not match the UIDs (" + hex(expectedUid4) + ")");
        std::size_t end = bytes_.size();
        if (header_.signatureAt != 0) {
            // The checksum runs from byte 18 to the signature. A smaller pointer would make end -
            // 18 wrap round, so it only gets a warning and the sum runs to the end of the package.
            if (header_.signatureAt >= 18 && header_.signatureAt <= bytes_.size())
                end = header_.signatureAt;
            else
                warn("signature pointer " + hex(header_.signatureAt) + " outside the package");
        }
        // Bytes 16 and 17 hold the checksum itself and are left out: the sum of the first 16 bytes
        // is the starting value for the rest.
        const std::uint16_t crc = crc16(bytes_.subspan(18, end - 18), crc16(bytes_.first(16)));
        const std::uint16_t recorded = readU16(bytes_, 16);
        if (crc != recorded)
            warn("checksum " + hex(recorded) + " does not match the contents (" + hex(crc) + ")");
    }

    std::span<const std::uint8_t> bytes_;
    unsigned depth_;
    std::string prefix_;
    Budget& budget_;
    Header header_;
    Package package_;
};

}  // namespace

Result<Package> readPackage(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    Budget budget{limits, 0, 0, {}};
    // The outermost package is in the chain from the start, so a component that repeats it is
    // caught as a loop.
    budget.chain.push_back(bytes);
    return Reader(bytes, 0, {}, budget).read();
}

Result<Package> readPackageFile(const std::filesystem::path& path, const Limits& limits)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, which a library may set for a missing file as well.
    if (status.type() == std::filesystem::file_type::not_found)
        return failed<Package>({Error::FileNotFound, {}, {}});
    if (error)  // a folder on the way we may not enter, a loop of links
        return failed<Package>({Error::ReadFailed, {}, error.message()});
    if (status.type() != std::filesystem::file_type::regular)
        return failed<Package>({Error::NotAFile, {}, {}});
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return failed<Package>({Error::ReadFailed, {}, error.message()});
    // A package is its files, mostly compressed, plus a little structure.
    const std::uint64_t allowance = limits.maxPackageBytes + (std::uint64_t{1} << 20);
    // Refused before a buffer of that size is allocated; the allowance is 1 MiB above the limit
    // for the unpacked files.
    if (size > allowance)
        return failed<Package>({Error::LimitExceeded, {}, std::to_string(size) + " bytes"});
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank since its size was taken gives a short read and fails here; bytes added
    // since then are not read.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return failed<Package>({Error::ReadFailed, {}, {}});
    // The result holds its own copies of names and data, so it outlives this local buffer.
    return readPackage(bytes, limits);
}

}  // namespace sis
