// SPDX-License-Identifier: GPL-3.0-or-later
// Malformed files, each refused with its own error and nothing half-decoded.
#include "testsupport.h"

#include "mbm/rows.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using mbm::Error;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

struct Record {
    std::uint32_t width = 4, height = 2, bpp = 8, colour = 0, palette = 0, compression = 0;
    Bytes data = Bytes(8, 0x55);  // stride 4 x 2 rows
};

// A file store holding one hand-made record at offset 20.
Bytes fileWith(const Record& r)
{
    Bytes file(20 + 40, 0);
    put32(file, 0, 0x10000037);
    put32(file, 4, 0x10000042);
    put32(file, 12, 0x47396439);
    const std::uint32_t fields[10] = {std::uint32_t(40 + r.data.size()), 40, r.width, r.height, 0, 0,
                                      r.bpp, r.colour, r.palette, r.compression};
    for (std::size_t i = 0; i < 10; ++i)
        put32(file, 20 + 4 * i, fields[i]);
    file.insert(file.end(), r.data.begin(), r.data.end());
    const std::size_t trailer = file.size();
    file.resize(trailer + 8);
    put32(file, 16, std::uint32_t(trailer));
    put32(file, trailer, 1);
    put32(file, trailer + 4, 20);
    return file;
}

Bytes validStore()
{
    mbm::Bitmap a;
    a.mode = mbm::Mode::Color64K;
    a.width = 5;
    a.height = 3;
    a.data.assign(mbm::stride(a.mode, 5) * 3, 0xAB);
    mbm::Bitmap b;
    b.mode = mbm::Mode::Gray2;
    b.width = 9;
    b.height = 2;
    b.data.assign(mbm::stride(b.mode, 9) * 2, 0x0F);
    const mbm::Bitmap both[] = {a, b};
    return mbm::encodeFileStore(both, true);
}

Bytes validRom()
{
    mbm::Bitmap a;
    a.mode = mbm::Mode::Color16M;
    a.width = 3;
    a.height = 3;
    a.data.assign(mbm::stride(a.mode, 3) * 3, 0x11);
    return mbm::encodeRom(std::span<const mbm::Bitmap>(&a, 1), false);
}

Bytes modified(Bytes bytes, const std::function<void(Bytes&)>& change)
{
    change(bytes);
    return bytes;
}

Bytes withField(std::size_t at, std::uint32_t value)
{
    return modified(validStore(), [&](Bytes& b) { put32(b, at, value); });
}

Record withRecord(const std::function<void(Record&)>& change)
{
    Record r;
    change(r);
    return r;
}

std::uint32_t trailerOf(const Bytes& b) { return testsupport::u32(b, 16); }

struct CorruptCase {
    const char* name;
    std::function<Bytes()> make;
    Error error;
    mbm::Limits limits = {};
};

const CorruptCase kCases[] = {
    {"empty file", [] { return Bytes{}; }, Error::Truncated},
    {"cut inside the UIDs", [] { return modified(validStore(), [](Bytes& b) { b.resize(10); }); }, Error::Truncated},
    {"cut before the trailer offset", [] { return modified(validStore(), [](Bytes& b) { b.resize(17); }); }, Error::Truncated},
    {"cut in half", [] { return modified(validStore(), [](Bytes& b) { b.resize(b.size() / 2); }); }, Error::BadTrailer},
    {"wrong first UID", [] { return withField(0, 0x10000038); }, Error::BadUid},
    {"wrong second UID", [] { return withField(4, 0x10000043); }, Error::BadUid},
    {"third UID not zero", [] { return withField(8, 1); }, Error::BadUid},
    {"shuffled UID bytes", [] { return modified(validStore(), [](Bytes& b) { std::swap(b[1], b[3]); }); }, Error::BadUid},
    {"wrong checksum", [] { return withField(12, 0x47396438); }, Error::BadChecksum},
    {"trailer past the end", [] { return withField(16, 0x7FFFFFF0); }, Error::BadTrailer},
    {"trailer inside the header", [] { return withField(16, 4); }, Error::BadTrailer},
    {"offset table past the end",
     [] { return modified(validStore(), [](Bytes& b) { put32(b, trailerOf(b), 3); }); }, Error::BadTrailer},
    {"huge bitmap count",
     [] { return modified(validStore(), [](Bytes& b) { put32(b, trailerOf(b), 0xFFFFFFFF); }); }, Error::LimitExceeded},
    {"count over the caller's limit", [] { return validStore(); }, Error::LimitExceeded, mbm::Limits{.maxBitmaps = 1}},
    {"record offset past the end",
     [] { return modified(validStore(), [](Bytes& b) { put32(b, trailerOf(b) + 8, 0x00FFFFFF); }); }, Error::BadOffset},
    {"record offset inside the header",
     [] { return modified(validStore(), [](Bytes& b) { put32(b, trailerOf(b) + 4, 8); }); }, Error::BadOffset},
    {"record header cut by the end",
     [] { return modified(validStore(), [](Bytes& b) { put32(b, trailerOf(b) + 8, std::uint32_t(b.size() - 12)); }); },
     Error::Truncated},
    {"header size 44", [] { return withField(24, 44); }, Error::BadHeaderSize},
    {"bitmap size under 40", [] { return withField(20, 39); }, Error::BadBitmapSize},
    {"bitmap size past the end", [] { return withField(20, 0x10000); }, Error::BadBitmapSize},
    {"width 0xFFFFFFFF", [] { return withField(28, 0xFFFFFFFF); }, Error::BadDimensions},
    {"height 0xFFFFFFFF", [] { return withField(32, 0xFFFFFFFF); }, Error::BadDimensions},
    {"width over the limit", [] { return withField(28, 70000); }, Error::LimitExceeded},
    {"width whose stride overflows, even with no width limit", [] { return withField(28, 0x7FFFFFF0); },
     Error::LimitExceeded, mbm::Limits{.maxWidth = 0xFFFFFFFF}},
    {"3 bits per pixel", [] { return withField(44, 3); }, Error::UnsupportedDepth},
    {"grey 16 bpp", [] { return withField(48, 0); }, Error::UnsupportedDepth},
    {"32 bpp with pre-multiplied alpha",
     [] { return fileWith(withRecord([](Record& r) { r.bpp = 32, r.colour = 3, r.width = 2, r.data.assign(16, 0); })); },
     Error::UnsupportedDepth},
    {"palette entries", [] { return withField(52, 16); }, Error::PaletteNotSupported},
    {"compression 7", [] { return withField(56, 7); }, Error::UnknownCompression},
    {"compression 0xFFFFFFFF", [] { return withField(56, 0xFFFFFFFF); }, Error::UnknownCompression},
    {"byte RLE on 16 bpp", [] { return withField(56, 1); }, Error::UnknownCompression},
    {"raw data one byte short",
     [] { return fileWith(withRecord([](Record& r) { r.data.resize(7); })); }, Error::DataSizeMismatch},
    {"raw data one byte long",
     [] { return fileWith(withRecord([](Record& r) { r.data.resize(9); })); }, Error::DataSizeMismatch},
    {"run overrunning the buffer",
     [] { return fileWith(withRecord([](Record& r) { r.compression = 1, r.data = {8, 0x11}; })); }, Error::DecompressionError},
    {"stream too short",
     [] { return fileWith(withRecord([](Record& r) { r.compression = 1, r.data = {6, 0x11}; })); }, Error::DecompressionError},
    {"bytes after the buffer is full",
     [] { return fileWith(withRecord([](Record& r) { r.compression = 1, r.data = {7, 0x11, 0, 0x22}; })); },
     Error::DecompressionError},
    {"literal cut by the end of the stream",
     [] { return fileWith(withRecord([](Record& r) { r.compression = 1, r.data = {0xF8, 1, 2, 3}; })); },
     Error::DecompressionError},
    {"run value missing",
     [] { return fileWith(withRecord([](Record& r) { r.compression = 1, r.data = {3, 0x11, 3}; })); }, Error::DecompressionError},
    {"12-bit stream of odd length",
     [] { return fileWith(withRecord([](Record& r) { r.bpp = 12, r.colour = 1, r.compression = 2, r.data = {0x00, 0x7F, 0x00}; })); },
     Error::DecompressionError},
    {"24-bit run cut inside its pixel",
     [] { return fileWith(withRecord([](Record& r) { r.bpp = 24, r.colour = 1, r.compression = 4, r.width = 4, r.height = 1, r.data = {3, 1, 2}; })); },
     Error::DecompressionError},
    {"huge picture from a tiny stream",
     [] { return fileWith(withRecord([](Record& r) { r.width = 16000, r.height = 16000, r.compression = 1, r.data = {127, 0}; })); },
     Error::DecompressionError},
    {"pixel data over the caller's limit", [] { return validStore(); }, Error::LimitExceeded, mbm::Limits{.maxTotalBytes = 40}},
    {"ROM image cut in its count", [] { return modified(validRom(), [](Bytes& b) { b.resize(6); }); }, Error::Truncated},
    {"ROM record with a wrong UID", [] { return modified(validRom(), [](Bytes& b) { put32(b, 12, 0x10000041); }); }, Error::BadUid},
    {"ROM data offset past the end", [] { return modified(validRom(), [](Bytes& b) { put32(b, 12 + 64, 0x1000); }); }, Error::BadOffset},
    {"ROM huge count", [] { return modified(validRom(), [](Bytes& b) { put32(b, 4, 0xFFFFFFFF); }); }, Error::LimitExceeded},
    {"ROM offset table past the end", [] { return modified(validRom(), [](Bytes& b) { put32(b, 4, 30); }); }, Error::BadTrailer},
    {"ROM record offset into its table", [] { return modified(validRom(), [](Bytes& b) { put32(b, 8, 4); }); }, Error::BadOffset},
};

TEST(CorruptFiles, EachIsRefusedWithItsOwnError)
{
    for (const CorruptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto result = mbm::decodeStore(c.make(), c.limits);
        EXPECT_EQ(result.failure.error, c.error) << result.failure.message("case");
        EXPECT_TRUE(result.value.bitmaps.empty() && result.value.records.empty());
    }
}

// Indexing without keeping pixels is the same check: same error, same bitmap.
TEST(CorruptFiles, IndexingRefusesEachWithTheSameFailure)
{
    for (const CorruptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.make();
        const auto decoded = mbm::decodeStore(file, c.limits);
        const auto indexed = mbm::indexStore(file, c.limits);
        EXPECT_EQ(indexed.failure.message("case"), decoded.failure.message("case"));
        EXPECT_TRUE(indexed.value.records.empty());
    }
}

// True when the record's stream gives its rows one at a time and ends there.
bool rowsAreWhole(const Bytes& file, const mbm::RecordHeader& record)
{
    mbm::RecordRows rows(file, record);
    std::vector<std::uint8_t> row(rows.rowBytes());
    for (std::uint32_t y = 0; y < record.height; ++y) {
        if (!rows.next(row))
            return false;
    }
    return rows.finished();
}

// Without its streams the index refuses a file for its headers just the same;
// a file refused only for a stream passes, and that stream is then refused by
// each way of reading it, at the bitmap the whole decode names.
TEST(CorruptFiles, HeadersOnlyIndexLeavesEachStreamToItsReaders)
{
    for (const CorruptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.make();
        const auto decoded = mbm::decodeStore(file, c.limits);
        const auto headers = mbm::indexStore(file, c.limits, {.checkStreams = false});
        if (!headers.ok()) {
            EXPECT_EQ(headers.failure.message("case"), decoded.failure.message("case"));
            EXPECT_TRUE(headers.value.records.empty());
            continue;
        }
        ASSERT_EQ(decoded.failure.error, Error::DecompressionError);
        const auto broken = static_cast<std::uint32_t>(decoded.failure.bitmapIndex);
        ASSERT_LT(broken, headers.value.records.size());
        for (std::uint32_t k = 0; k < broken; ++k)
            EXPECT_TRUE(mbm::RecordRows(file, headers.value.records[k]).skipRest()) << k;
        const mbm::RecordHeader& record = headers.value.records[broken];
        EXPECT_EQ(mbm::decodeBitmap(file, headers.value, broken, c.limits).failure.message("case"),
                  decoded.failure.message("case"));
        EXPECT_FALSE(mbm::RecordRows(file, record).skipRest());
        EXPECT_FALSE(rowsAreWhole(file, record));
    }
}

TEST(CorruptFiles, TheBaseFilesOfTheTableAreSound)
{
    EXPECT_TRUE(mbm::decodeStore(validStore()).ok());
    EXPECT_TRUE(mbm::decodeStore(validRom()).ok());
    EXPECT_TRUE(mbm::decodeStore(fileWith(Record{})).ok());
    EXPECT_TRUE(mbm::decodeStore(fileWith(withRecord([](Record& r) { r.compression = 1, r.data = {7, 0x11}; }))).ok());
}

TEST(CorruptFiles, FailureOfALaterBitmapNamesItAndKeepsNothing)
{
    const Bytes file = modified(validStore(), [](Bytes& b) {
        const std::uint32_t second = testsupport::u32(b, trailerOf(b) + 8);
        put32(b, second + 8, 0xFFFFFFFF);
    });
    const auto result = mbm::decodeStore(file);
    EXPECT_EQ(result.failure.error, Error::BadDimensions);
    EXPECT_EQ(result.failure.bitmapIndex, 1);
    EXPECT_EQ(result.failure.message("theme.mbm"), "theme.mbm: bitmap 2: bad dimensions (width 4294967295, height 2)");
    EXPECT_TRUE(result.value.bitmaps.empty());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The count read from a file's first bytes is refused as the index refuses
// the file when the fault is in the header or the table's size, and is the
// declared count when the fault lies in the records, which it never reads.
TEST(CorruptFiles, CountFromTheFileAgreesWithTheIndexUpToTheRecords)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("mbm_count_test_" + std::to_string(::getpid()) + ".mbm");
    for (const CorruptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.make();
        writeFile(path, file);
        const auto indexed = mbm::indexStore(file, c.limits);
        const auto counted = mbm::readBitmapCount(path, c.limits);
        if (indexed.failure.bitmapIndex < 0) {
            EXPECT_EQ(counted.failure.message("f"), indexed.failure.message("f"));
        } else {
            ASSERT_TRUE(counted.ok()) << counted.failure.message("f");
            const bool rom = testsupport::u32(file, 0) == 0x10000041;
            EXPECT_EQ(counted.value, testsupport::u32(file, rom ? 4 : trailerOf(file)));
        }
    }
    writeFile(path, validStore());
    EXPECT_EQ(mbm::readBitmapCount(path).value, mbm::indexStore(validStore()).value.records.size());
    std::filesystem::remove(path);
    EXPECT_EQ(mbm::readBitmapCount(path).failure.error, Error::FileNotFound);
}

// Read from its headers where they lie, a file is refused or indexed
// exactly as its bytes in memory are when their streams are not followed.
TEST(CorruptFiles, IndexFromTheHeadersOnDiskIsTheIndexOfTheBytes)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("mbm_headers_test_" + std::to_string(::getpid()) + ".mbm");
    std::vector<std::pair<std::string, Bytes>> files{{"valid store", validStore()}, {"valid ROM", validRom()}};
    for (const CorruptCase& c : kCases)
        files.emplace_back(c.name, c.make());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, file] = files[i];
        SCOPED_TRACE(name);
        const mbm::Limits limits = i < 2 ? mbm::Limits{} : kCases[i - 2].limits;
        writeFile(path, file);
        const auto inMemory = mbm::indexStore(file, limits, {.checkStreams = false});
        const auto onDisk = mbm::indexStoreFile(path, limits);
        EXPECT_EQ(onDisk.failure.message("f"), inMemory.failure.message("f"));
        ASSERT_EQ(onDisk.value.records.size(), inMemory.value.records.size());
        EXPECT_EQ(onDisk.value.kind, inMemory.value.kind);
        for (std::size_t k = 0; k < onDisk.value.records.size(); ++k) {
            EXPECT_EQ(onDisk.value.records[k].headerOffset, inMemory.value.records[k].headerOffset);
            EXPECT_EQ(onDisk.value.records[k].width, inMemory.value.records[k].width);
            EXPECT_EQ(onDisk.value.records[k].info.bitmapSize, inMemory.value.records[k].info.bitmapSize);
        }
    }
    std::filesystem::remove(path);
    EXPECT_EQ(mbm::indexStoreFile(path).failure.error, Error::FileNotFound);
}

// A file of 400 MB that is mostly a hole: its headers are read, not it.
TEST(CorruptFiles, HeadersOfALargeFileAreReadWithoutTheFile)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("mbm_sparse_test_" + std::to_string(::getpid()) + ".mbm");
    Bytes file = validStore();
    const std::uint32_t trailer = trailerOf(file);
    const Bytes table(file.begin() + trailer, file.end());
    constexpr std::uint32_t farTrailer = 400u << 20;
    put32(file, 16, farTrailer);
    file.resize(trailer);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        out.seekp(farTrailer);
        out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto index = mbm::indexStoreFile(path);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    std::filesystem::remove(path);
    ASSERT_TRUE(index.ok()) << index.failure.message("sparse.mbm");
    EXPECT_EQ(index.value.records.size(), mbm::indexStore(validStore()).value.records.size());
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);  // KiB
}

TEST(CorruptFiles, MessagesNameFileCauseAndDetail)
{
    EXPECT_EQ((mbm::Failure{Error::BadUid, -1, ""}).message("a.mbm"), "a.mbm: bad UID");
    EXPECT_EQ((mbm::Failure{Error::UnknownCompression, 0, "compression 7 for 16 bpp"}).message("b.mbm"),
              "b.mbm: bitmap 1: unknown compression (compression 7 for 16 bpp)");
    for (int e = int(Error::Ok); e <= int(Error::WriteFailed); ++e)
        EXPECT_FALSE(mbm::describe(Error(e)).empty()) << e;
}

}  // namespace
