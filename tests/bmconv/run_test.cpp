// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs: what is written, what is left alone, and what each failure says.
#include "support/filesizelimit.h"
#include "bmconv/headerfile.h"
#include "bmconv/palettefile.h"
#include "bmconv/session.h"
#include "workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bmconvtest;

// Drives whole converter runs in a fresh workspace and compares exit codes, messages and resulting
// files with what is expected. Two tables share one pattern: fill the folder, record the names and
// bytes of its files, run a command that must fail, then demand the same names and bytes again.
// Other tests decode the stores that runs produce or compare them byte for byte, and a few call
// the palette and header functions directly. A child process is used where a run needs another
// user's rights or where the program itself is started.
struct FullDiskRun {
    const char* label;
    std::vector<std::string> args;
    const char* failingName;  // the output named in the message
};

// GoogleTest finds this function by argument-dependent lookup and prints the label instead of a
// raw dump of the struct's bytes.
void PrintTo(const FullDiskRun& row, std::ostream* os) { *os << row.label; }

class FullDisk : public ::testing::TestWithParam<FullDiskRun> {};

// The last, largest output does not fit: every earlier output is put back
// too, byte for byte, and nothing else is left behind.
TEST_P(FullDisk, EveryOutputKeepsItsOldBytes)
{
    Workspace work;
    std::vector<mbm::Bitmap> bitmaps;
    // At 24 bits a side of 6 needs 6 rows of 20 bytes, 120 bytes of pixels, while a side of 64
    // needs 64 x 192 = 12288. Under the 4096-byte limit only the fourth picture can fail, after
    // three that fit.
    for (const std::uint32_t side : {4u, 5u, 6u, 64u})
        bitmaps.push_back(mbm::fromImage(testImage(side, side, side), mbm::Mode::Color64K));
    work.write("t.mbm", mbm::encodeFileStore(bitmaps, false));
    work.write("big.bmp", mbm::writeBmp24(testImage(64, 64)));
    for (const char* name : {"o1.bmp", "o2.bmp", "o3.bmp", "o4.bmp", "out.h", "out.mbm"})
        work.write(name, std::string("old ") + name);
    // Names and bytes are recorded separately: the set shows files that were added or lost, the
    // map shows a file whose name stayed while its content changed.
    const auto before = work.files();
    std::map<std::string, std::string> contents;
    for (const auto& file : before)
        contents[file] = work.read(file);

    RunResult result;
    {
        // The inner block ends the limit's lifetime before the checks; the result is declared
        // outside it so that it outlives the limit.
        const FileSizeLimit limit(4096);  // the 64 x 64 BMP and .mbm need more
        ASSERT_TRUE(limit.active());
        result = work.run(GetParam().args);
    }
    EXPECT_EQ(result.code, 5) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    // Searching backwards from position 0 can only match at position 0, so this is a starts-with
    // test: 0 means the message opens with the text, npos that it does not.
    EXPECT_EQ(result.err.rfind(std::string("bmconv: ") + GetParam().failingName + ": cannot write file (", 0), 0u)
        << result.err;
    EXPECT_EQ(work.files(), before);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files; the file
    // name is enough to find the culprit.
    for (const auto& [file, text] : contents)
        EXPECT_TRUE(work.read(file) == text) << file << " was changed";

    // The program itself, started as under `ulimit -f`: the limit is a
    // failed write it reports, not a signal that ends it half-way.
    const LimitedRun program = runWithFileSizeLimit(BMCONV_PROGRAM, work.root().string(), GetParam().args, 4096);
    ASSERT_TRUE(program.exited) << program.errors;
    EXPECT_EQ(program.exitCode, 5) << program.errors;
    EXPECT_EQ(lineCount(program.errors), 1) << program.errors;
    // The second run is held against the snapshot taken before the first, so it relies on the
    // first having put everything back.
    EXPECT_EQ(work.files(), before);
    for (const auto& [file, text] : contents)
        EXPECT_TRUE(work.read(file) == text) << file << " was changed";
}

// In unpack_into_new_names the first three targets do not exist beforehand, so undoing the run
// means that they must be absent again, not that old bytes return. In the header rows the small
// out.h fits under the limit and must still go back when out.mbm fails.
INSTANTIATE_TEST_SUITE_P(
    Table, FullDisk,
    ::testing::Values(FullDiskRun{"unpack", {"-u", "t.mbm", "o1.bmp", "o2.bmp", "o3.bmp", "o4.bmp"}, "o4.bmp"},
                      FullDiskRun{"unpack_into_new_names", {"-u", "t.mbm", "n1.bmp", "n2.bmp", "n3.bmp", "o4.bmp"},
                                  "o4.bmp"},
                      FullDiskRun{"header_with_its_file", {"-hout.h", "out.mbm", "-c24big.bmp"}, "out.mbm"},
                      FullDiskRun{"quiet_header_with_its_file", {"-q", "-hout.h", "out.mbm", "-c24big.bmp"},
                                  "out.mbm"}),
    [](const auto& row) { return std::string(row.param.label); });

// ------------------------------------------------------ atomic, all or nothing

struct FailingRun {
    // Becomes part of the GoogleTest test name, so it must be unique within the table and consist
    // of letters, digits and underscores.
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    // A piece of the error text, not the whole message. Names are expected as they were typed: the
    // row for nosuch\out.mbm wants the backslash back.
    const char* errorMentions;
};

void PrintTo(const FailingRun& row, std::ostream* os) { *os << row.label; }

class FailingRunLeavesFilesAlone : public ::testing::TestWithParam<FailingRun> {};

TEST_P(FailingRunLeavesFilesAlone, ExistingOutputsSurviveByteForByte)
{
    Workspace work;
    work.write("good.bmp", mbm::writeBmp24(testImage(9, 4)));
    work.write("text.bmp", "not a picture");
    work.write("big.bmp", mbm::writeBmp24(testImage(12, 6)));
    // The companions set up one alpha failure each: big-alpha is 3 x 3 beside a 12 x 6 picture
    // (16), wrongdepth-alpha has 24 bits instead of 8 (17), and noalpha.bmp has no companion (15).
    // good-alpha fits its picture, so in the alpha_missing row the first source passes and the
    // second one fails.
    work.write("good-alpha.bmp", mbm::writeAlphaBmp8(testImage(9, 4)));
    work.write("big-alpha.bmp", mbm::writeAlphaBmp8(testImage(3, 3)));
    work.write("wrongdepth-alpha.bmp", mbm::writeBmp24(testImage(9, 4)));
    work.write("wrongdepth.bmp", mbm::writeBmp24(testImage(9, 4)));
    work.write("noalpha.bmp", mbm::writeBmp24(testImage(9, 4)));
    work.write("out.mbm", "the previous output");
    work.makeDir("folder.bmp");
    work.write("out.mbg", "the previous header");
    // The unpack rows ask for out1.bmp, and names match in any case, so this is the file they
    // would replace.
    work.write("Out1.bmp", "the previous unpack");
    auto bitmaps = std::vector<mbm::Bitmap>{mbm::fromImage(testImage(9, 4), mbm::Mode::Color64K)};
    auto store = mbm::encodeFileStore(bitmaps, true);
    work.write("ok.mbm", store);
    // cut.mbm differs from ok.mbm only in its last three bytes, so the truncation rows fail
    // because of the lost tail and nothing else.
    store.resize(store.size() - 3);
    work.write("cut.mbm", store);
    const auto before = work.files();
    std::map<std::string, std::string> contents;
    for (const auto& file : before)
        contents[file] = work.read(file);

    const RunResult result = work.run(GetParam().args);
    EXPECT_EQ(result.code, GetParam().exitCode) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_EQ(result.err.rfind("bmconv: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(GetParam().errorMentions), std::string::npos) << result.err;
    EXPECT_EQ(work.files(), before);  // nothing new, not even a temporary file
    for (const auto& [file, text] : contents)
        EXPECT_TRUE(work.read(file) == text) << file << " was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailingRunLeavesFilesAlone,
    ::testing::Values(
        FailingRun{"missing_source", {"out.mbm", "-c16good.bmp", "-c16nosuch.bmp"}, 3, "nosuch.bmp"},
        FailingRun{"source_is_a_folder", {"out.mbm", "-c16folder.bmp"}, 3, "folder.bmp: cannot read file (Is a directory)"},
        FailingRun{"not_a_bmp", {"-hout.mbg", "out.mbm", "/c16good.bmp", "/c16text.bmp"}, 4, "text.bmp"},
        FailingRun{"bad_mode_after_good_ones", {"out.mbm", "-c16good.bmp", "-c2good.bmp"}, 12, "-c2good.bmp"},
        FailingRun{"global_option_after_output", {"out.mbm", "-q", "good.bmp"}, 12, "-q"},
        FailingRun{"alpha_size_mismatch", {"out.mbm", "-c32abig.bmp"}, 16, "big-alpha.bmp"},
        FailingRun{"alpha_not_8bpp", {"out.mbm", "-c32awrongdepth.bmp"}, 17, "wrongdepth-alpha.bmp"},
        FailingRun{"alpha_missing", {"out.mbm", "-c32agood.bmp", "-c32anoalpha.bmp"}, 15,
                   "noalpha-alpha.bmp"},
        FailingRun{"palette_too_short", {"-ptext.bmp", "out.mbm", "-c8good.bmp"}, 13, "text.bmp"},
        FailingRun{"output_is_an_input", {"good.bmp", "-c16good.bmp"}, 2, "good.bmp"},
        FailingRun{"header_is_an_input", {"-hgood.bmp", "out.mbm", "-c16good.bmp"}, 2, "good.bmp"},
        FailingRun{"header_is_the_output", {"-h./out.mbm", "out.mbm", "-c16good.bmp"}, 2, "./out.mbm"},
        FailingRun{"header_is_the_new_output", {"-hnew.mbm", "./new.mbm", "-c16good.bmp"}, 2, "new.mbm"},
        FailingRun{"output_folder_missing", {"nosuch\\out.mbm", "-c16good.bmp"}, 5, "nosuch\\out.mbm"},
        FailingRun{"output_is_a_folder", {".", "-c16good.bmp"}, 5, "."},
        FailingRun{"header_without_name", {"-h", "out.mbm", "-c16good.bmp"}, 5, "-h"},
        FailingRun{"palette_without_name", {"-p", "out.mbm", "-c8good.bmp"}, 6, "-p"},
        FailingRun{"r_and_s", {"-s", "-r", "out.mbm", "-c16good.bmp"}, 8, "-r"},
        FailingRun{"unknown_option_becomes_the_output", {"-x", "out.mbm", "-c16good.bmp"}, 4, "out.mbm"},
        FailingRun{"unpack_truncated_store", {"-u", "cut.mbm", "out1.bmp"}, 4, "cut.mbm"},
        FailingRun{"unpack_not_a_store", {"/u", "good.bmp", "out1.bmp"}, 4, "good.bmp"},
        FailingRun{"unpack_onto_its_input", {"-u", "ok.mbm", "OK.mbm"}, 2, "OK.mbm"},
        FailingRun{"unpack_into_missing_folder", {"-u", "ok.mbm", "nosuch/x.bmp"}, 5, "nosuch/x.bmp: folder does not exist"},
        FailingRun{"unpack_into_a_file_as_folder", {"-u", "ok.mbm", "good.bmp/x.bmp"}, 5,
                   "good.bmp/x.bmp: its folder is a file, not a folder"},
        FailingRun{"header_under_a_file", {"-hgood.bmp/sub/x.h", "out.mbm", "-c16good.bmp"}, 5,
                   "good.bmp/sub/x.h: its folder is a file, not a folder"},
        FailingRun{"repack_truncated_store", {"out.mbm", "-mcut.mbm"}, 4, "cut.mbm"}),
    [](const auto& row) { return std::string(row.param.label); });

// A file far larger than any input within the pixel bound can be (sparse,
// so it takes no room) is refused before it is read: reading it whole
// would take its size in memory.
TEST(Inputs, FilesFarLargerThanTheBoundAreRefusedUnread)
{
    Workspace work;
    work.write("huge.bmp", mbm::writeBmp24(testImage(9, 4)));
    const std::vector<mbm::Bitmap> bitmaps{mbm::fromImage(testImage(9, 4), mbm::Mode::Color64K)};
    work.write("huge.mbm", mbm::encodeFileStore(bitmaps, true));
    for (const char* name : {"huge.bmp", "huge.mbm"})
        std::filesystem::resize_file(work.path(name), std::uint64_t{64} << 20);
    // 1 MiB of pixels at 4 BMP bytes for 3 (a store's 24-bit rows: 12 for
    // 3), and 16 MiB for the rest
    const struct {
        std::vector<std::string> args;
        std::string name;
        const char* limit;
    } runs[] = {{{"--max-pixels-mib", "1", "out.mbm", "-c16huge.bmp"}, "huge.bmp", "18175316"},
                {{"--max-pixels-mib", "1", "-u", "huge.mbm", "out.bmp"}, "huge.mbm", "20971520"},
                {{"--max-pixels-mib", "1", "out.mbm", "-mhuge.mbm"}, "huge.mbm", "20971520"}};
    for (const auto& run : runs) {
        const RunResult result = work.run(run.args);
        EXPECT_EQ(result.code, 4) << result.err;
        EXPECT_EQ(result.err,
                  "bmconv: " + run.name + ": too large (file of 67108864 bytes; at most " + run.limit + ")\n");
        EXPECT_EQ(work.files(), (std::set<std::string>{"huge.bmp", "huge.mbm"}));
    }
}

// What bmconv writes within the bound it reads back: a store of bitmaps
// one pixel wide, whose 24-bit rows take 12 bytes a pixel, past 4/3 of the
// pixels it is counted at.
TEST(Inputs, NarrowBitmapsWithinTheBoundAreReadBack)
{
    Workspace work;
    mbm::Image strip;
    strip.width = 1;
    strip.height = 65536;
    strip.argb.assign(65536, 0xFF336699u);
    work.write("strip.bmp", mbm::writeBmp24(strip));
    // 42 strips: 2.75 million pixels, within 8 MiB counted at 3 bytes each
    std::vector<std::string> pack{"--max-pixels-mib", "8", "-n", "s.mbm"};
    for (int i = 0; i < 42; ++i)
        pack.push_back("/c24strip.bmp");
    ASSERT_EQ(work.run(pack).code, 0);
    ASSERT_GT(std::filesystem::file_size(work.path("s.mbm")), (std::uint64_t{8} << 20) / 3 * 4 + (std::uint64_t{16} << 20));
    const RunResult unpacked = work.run({"--max-pixels-mib", "8", "-u", "s.mbm", "o.bmp"});
    EXPECT_EQ(unpacked.code, 0) << unpacked.err;
}

// A bitmap the user's raised bound lets through, whose BMP would pass what
// the format's 32-bit sizes address: refused before anything is written,
// where its headers wrapped.
TEST(Unpack, BitmapPastWhatABmpAddressesIsRefusedUnwritten)
{
    Workspace work;
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // one 1-bit record of 65536 x 21846 pixels, 3 bytes each in a BMP, run-length
    // encoded in runs of 128 bytes
    const std::uint32_t stream = 65536 / 8 * 21846 / 128 * 2;
    for (const std::uint32_t word : {0x10000037u, 0x10000042u, 0u, 0x47396439u, 60 + stream})
        put(word);
    for (const std::uint32_t word : {40 + stream, 40u, 65536u, 21846u, 0u, 0u, 1u, 0u, 0u, 1u})
        put(word);
    for (std::uint32_t i = 0; i < stream / 2; ++i)
        bytes.insert(bytes.end(), {0x7F, 0x00});
    put(1);
    put(20);
    work.write("big.mbm", bytes);
    const RunResult result = work.run({"--max-pixels-mib", "4097", "-u", "big.mbm", "o.bmp"});
    EXPECT_EQ(result.code, 5) << result.err;
    EXPECT_EQ(result.err, "bmconv: o.bmp: the file would pass 4 GiB, past what a BMP's 32-bit sizes can address\n");
    EXPECT_EQ(work.files(), (std::set<std::string>{"big.mbm"}));
}

// A store broken only in its last bitmap: the unpack writes nothing at all.
TEST(Unpack, CorruptLastBitmapLeavesNoOutput)
{
    Workspace work;
    std::vector<mbm::Bitmap> bitmaps;
    for (std::uint32_t k = 0; k < 3; ++k)
        bitmaps.push_back(mbm::fromImage(testImage(16, 8, k), mbm::Mode::Color64K));
    auto bytes = mbm::encodeFileStore(bitmaps, true);
    // the third record's compression field: trailer at 16, offsets after the count
    const auto word = [&](std::size_t at) {
        // Little-endian read. Each byte is widened to 32 unsigned bits before its shift, since a
        // byte of 0x80 or more shifted by 24 as a plain int would reach the sign bit.
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    };
    // With the trailer at T, the count is at T and the offsets are at T + 4, T + 8 and T + 12; the
    // sum T + 4 + 8 therefore picks the third one.
    const std::size_t third = word(word(16) + 4 + 8);
    // Just the low byte of this field changes, so the first two bitmaps and the layout of the
    // store stay valid and the fault lies in the third record alone.
    bytes[third + 36] = 0x7F;
    work.write("broken.mbm", bytes);

    const RunResult result = work.run({"-u", "broken.mbm", "a.bmp", "b.bmp", "c.bmp"});
    EXPECT_EQ(result.code, 9) << result.err;
    EXPECT_NE(result.err.find("broken.mbm"), std::string::npos);
    // The first two bitmaps are intact and could have been written; their absence shows that no
    // output appears before the last bitmap has been dealt with.
    EXPECT_EQ(work.files(), std::set<std::string>{"broken.mbm"});
}

// Many bitmaps, small ones decoded ahead of their writing and large ones
// as they are written: each BMP holds its own picture in its own place, and
// a stream broken anywhere leaves nothing at all.
struct ManyBitmapsUnpack {
    const char* label;
    std::size_t count;
    std::size_t largeAt;   // this one is 400 x 300, past what is decoded ahead
    std::size_t brokenAt;  // count: none broken
};

void PrintTo(const ManyBitmapsUnpack& row, std::ostream* os) { *os << row.label; }

class UnpackMany : public ::testing::TestWithParam<ManyBitmapsUnpack> {};

TEST_P(UnpackMany, WritesEveryPictureOrNone)
{
    const ManyBitmapsUnpack& row = GetParam();
    Workspace work;
    std::vector<mbm::Image> images;
    std::vector<mbm::Bitmap> bitmaps;
    for (std::uint32_t k = 0; k < row.count; ++k) {
        images.push_back(k == row.largeAt ? testImage(400, 300, k) : testImage(9 + k % 5, 7, k));
        if (k == row.brokenAt)  // one colour: kept run-length encoded
            std::fill(images.back().argb.begin(), images.back().argb.end(), 0xFF336699u);
        bitmaps.push_back(mbm::fromImage(images.back(), k % 2 ? mbm::Mode::Color16M : mbm::Mode::Color64K));
    }
    auto bytes = mbm::encodeFileStore(bitmaps, true);
    if (row.brokenAt < row.count) {
        const auto word = [&](std::size_t at) {
            return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
                   std::uint32_t{bytes[at + 3]} << 24;
        };
        // That record's pixel data, all one-pixel literals: the stream
        // ends before its rows do, which only decoding finds.
        const std::size_t record = word(word(16) + 4 + 4 * row.brokenAt);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(record + word(record + 4)),
                  bytes.begin() + static_cast<std::ptrdiff_t>(record + word(record)), std::uint8_t{0xFF});
    }
    work.write("t.mbm", bytes);
    std::vector<std::string> args{"-u", "t.mbm"};
    for (std::size_t k = 0; k < row.count; ++k)
        args.push_back("o" + std::to_string(k) + ".bmp");

    const RunResult result = work.run(args);
    if (row.brokenAt < row.count) {
        EXPECT_EQ(result.code, 11) << result.err;
        EXPECT_EQ(result.err, "bmconv: t.mbm: bitmap " + std::to_string(row.brokenAt + 1) + ": decompression error\n");
        EXPECT_EQ(work.files(), std::set<std::string>{"t.mbm"});
        return;
    }
    ASSERT_EQ(result.code, 0) << result.err;
    for (std::size_t k = 0; k < row.count; ++k) {
        const std::string file = work.read("o" + std::to_string(k) + ".bmp");
        const auto image = mbm::readBmp({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
        ASSERT_TRUE(image.ok()) << k;
        EXPECT_EQ(image.value.width, images[k].width) << k;
        EXPECT_TRUE(image.value.argb == mbm::toImage(bitmaps[k]).argb) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnpackMany,
                         ::testing::Values(ManyBitmapsUnpack{"few", 3, 1, 3},
                                           ManyBitmapsUnpack{"many_with_a_large_one", 40, 17, 40},
                                           ManyBitmapsUnpack{"many_broken_early", 40, 39, 2},
                                           ManyBitmapsUnpack{"many_broken_after_the_large_one", 40, 5, 30},
                                           ManyBitmapsUnpack{"many_broken_last", 40, 17, 39},
                                           ManyBitmapsUnpack{"the_large_one_broken", 40, 20, 20}),
                         [](const auto& row) { return std::string(row.param.label); });

// A bitmap without rows unpacks to a BMP of its header alone, which says
// so, not to an empty file; one without columns to its rows of padding.
TEST(Unpack, BitmapsWithoutRowsOrColumnsGiveWholeBmps)
{
    Workspace work;
    std::vector<mbm::Bitmap> bitmaps;
    for (const auto& [width, height, mode] : {std::tuple{7u, 0u, mbm::Mode::Color64K}, std::tuple{0u, 5u, mbm::Mode::Color16M},
                                             std::tuple{3u, 0u, mbm::Mode::Color16MA}}) {
        mbm::Image image;
        image.width = width;
        image.height = height;
        bitmaps.push_back(mbm::fromImage(image, mode));
    }
    work.write("empty.mbm", mbm::encodeFileStore(bitmaps, true));
    const RunResult result = work.run({"-u", "empty.mbm", "rows.bmp", "columns.bmp", "alpha.bmp"});
    ASSERT_EQ(result.code, 0) << result.err;
    for (const char* name : {"rows.bmp", "columns.bmp", "alpha.bmp", "alpha-alpha.bmp"}) {
        SCOPED_TRACE(name);
        const std::string file = work.read(name);
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(file.substr(0, 2), "BM");
        const auto field = [&](std::size_t at) {
            return std::uint32_t{static_cast<std::uint8_t>(file[at])} | std::uint32_t{static_cast<std::uint8_t>(file[at + 1])} << 8 |
                   std::uint32_t{static_cast<std::uint8_t>(file[at + 2])} << 16 | std::uint32_t{static_cast<std::uint8_t>(file[at + 3])} << 24;
        };
        EXPECT_EQ(field(2), file.size()) << "the size the header gives";
        EXPECT_LE(field(10), file.size()) << "where the pixels start";
    }
}

TEST(Unpack, FewerNamesThanBitmapsWritesTheFirstOnes)
{
    Workspace work;
    std::vector<mbm::Bitmap> bitmaps;
    for (std::uint32_t k = 0; k < 3; ++k)
        bitmaps.push_back(mbm::fromImage(testImage(5, 5, k), mbm::Mode::Color4K));
    work.write("three.mbm", mbm::encodeFileStore(bitmaps, false));
    // One name for three bitmaps is accepted: the run succeeds, and the bitmaps without a name
    // produce no files.
    const RunResult result = work.run({"-u", "three.mbm", "one.bmp"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(work.files(), (std::set<std::string>{"one.bmp", "three.mbm"}));
}

// The exit code of `run` made as user `nobody` when we are root (who may
// write anything), else as ourselves; the workspace becomes theirs.
int runAsUnprivileged(const Workspace& work, const std::vector<std::string>& args)
{
    // Giving up root cannot be undone, so it happens in a child. The child leaves through _exit
    // and so never returns into the test to run the parent's cleanup a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            // Ownership must change while the child is still root. The entries need it so that
            // their owner's mode bits apply, the folder so that files can be created and renamed
            // in it; lchown changes a link itself, not its target.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(work.root()))
                if (::lchown(entry.path().c_str(), nobody, nobody) != 0)
                    ::_exit(126);
            // The order matters: after setuid neither the chown nor the setgid would be permitted.
            // 126 marks a failed preparation and cannot be mistaken for the 5 the test waits for.
            if (::chown(work.root().c_str(), nobody, nobody) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(126);
        }
        ::_exit(work.run(args).code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which no exit code (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Out of file descriptors half-way (each staged file holds one until they
// are published, the journal needs one more): at every limit the run either
// writes everything or says so in one line and leaves nothing behind.
TEST(Unpack, TooFewFileDescriptorsIsSaidAndLeavesNothing)
{
    Workspace work;
    std::vector<mbm::Bitmap> bitmaps;
    for (std::uint32_t k = 0; k < 40; ++k)
        bitmaps.push_back(mbm::fromImage(testImage(6, 5, k), mbm::Mode::Color64K));
    work.write("t.mbm", mbm::encodeFileStore(bitmaps, false));
    std::vector<std::string> args{"-u", "t.mbm"};
    for (std::size_t k = 0; k < bitmaps.size(); ++k)
        args.push_back("o" + std::to_string(k) + ".bmp");
    const auto before = work.files();

    enum Outcome { Refused = 0, Bad = 1, Written = 2 };
    int refusals = 0;
    for (const int limit : {8, 9, 10, 11, 12, 13, 14}) {
        SCOPED_TRACE(limit);
        const pid_t child = ::fork();
        if (child == 0) {
            // As a program started from a shell under `ulimit -n`: only the
            // three standard descriptors open.
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
            const rlimit few{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
                ::_exit(126);
            const RunResult result = work.run(args);
            if (result.code == 0)
                ::_exit(Written);
            const bool said = result.err.find(": cannot write ") != std::string::npos &&
                              result.err.find("(Too many open files)\n") != std::string::npos;
            ::_exit(result.code == 5 && lineCount(result.err) == 1 && said ? Refused : Bad);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const int outcome = WEXITSTATUS(status);
        ASSERT_TRUE(outcome == Refused || outcome == Written) << outcome;
        if (outcome == Refused) {
            ++refusals;
            EXPECT_EQ(work.files(), before);
            continue;
        }
        EXPECT_EQ(work.files().size(), before.size() + bitmaps.size());
        for (std::size_t k = 0; k < bitmaps.size(); ++k)
            std::filesystem::remove(work.root() / ("o" + std::to_string(k) + ".bmp"));
    }
    EXPECT_GE(refusals, 2);  // the writes and the journal both ran short
}

// A pipe or a device among the outputs is not replaced by a file (as root
// that took /dev/null away), nor a file its owner made read-only; the other
// outputs stay as they were too.
TEST(Unpack, OutputsThatAreNoFileOrReadOnlyAreRefused)
{
    Workspace work;
    work.write("x.mbm", mbm::encodeFileStore(std::vector{mbm::fromImage(testImage(4, 4), mbm::Mode::Color64K),
                                                         mbm::fromImage(testImage(4, 4, 1), mbm::Mode::Color64K)},
                                             true));
    work.write("a.bmp", "old a");
    ASSERT_EQ(::mkfifo(work.path("pipe.bmp").c_str(), 0644), 0);
    const RunResult piped = work.run({"-u", "x.mbm", "a.bmp", "pipe.bmp"});
    EXPECT_EQ(piped.code, 5);
    EXPECT_EQ(piped.err, "bmconv: pipe.bmp: cannot write file (not a regular file)\n");
    EXPECT_TRUE(std::filesystem::is_fifo(work.path("pipe.bmp")));
    EXPECT_EQ(work.read("a.bmp"), "old a");
    EXPECT_EQ(work.run({"-u", "x.mbm", "pipe.bmp"}).code, 5);  // alone, replaced by one rename
    EXPECT_TRUE(std::filesystem::is_fifo(work.path("pipe.bmp")));

    std::filesystem::remove(work.path("pipe.bmp"));
    work.write("kept.bmp", "old kept");
    std::filesystem::permissions(work.path("kept.bmp"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    EXPECT_EQ(runAsUnprivileged(work, {"-u", "x.mbm", "a.bmp", "kept.bmp"}), 5);
    EXPECT_EQ(work.read("kept.bmp"), "old kept");
    EXPECT_EQ(work.read("a.bmp"), "old a");
    // Root may write into any file; one nobody may write stays all the same.
    EXPECT_EQ(work.run({"-u", "x.mbm", "a.bmp", "kept.bmp"}).code, 5);
    EXPECT_EQ(work.read("kept.bmp"), "old kept");
    EXPECT_EQ(work.read("a.bmp"), "old a");
    EXPECT_EQ(work.files(), (std::set<std::string>{"a.bmp", "kept.bmp", "x.mbm"}));
}

TEST(Unpack, ReplacesAnExistingOutputOfAnotherCase)
{
    Workspace work;
    work.write("Siemens/Back.bmp", "old");
    work.write("x.mbm", mbm::encodeFileStore(std::vector{mbm::fromImage(testImage(4, 4), mbm::Mode::Color64K)}, true));
    ASSERT_EQ(work.run({"-u", "x.mbm", "siemens\\back.bmp"}).code, 0);
    // The set holds the existing spelling alone, so the output went into the old file and no
    // siemens/back.bmp appeared beside it.
    EXPECT_EQ(work.files(), (std::set<std::string>{"Siemens/Back.bmp", "x.mbm"}));
    EXPECT_NE(work.read("Siemens/Back.bmp"), "old");
}

// ------------------------------------------------------------ options at work

TEST(Options, SlashAndDashGiveTheSameFileAndAbsolutePathsWork)
{
    Workspace work;
    work.write("pics/a.bmp", mbm::writeBmp24(testImage(7, 3)));
    ASSERT_EQ(work.run({"-q", "dash.mbm", "-c16pics\\a.bmp", "-1pics/a.bmp"}).code, 0);
    ASSERT_EQ(work.run({"/q", "slash.mbm", "/c16pics\\a.bmp", "/1pics\\a.bmp"}).code, 0);
    const std::string absolute = work.path("pics/a.bmp").string();
    // An absolute path starts with the same slash as an option; here it serves as the output name
    // and directly behind a depth option.
    ASSERT_EQ(work.run({"/q", work.path("abs.mbm").string(), "-c16" + absolute, "-1" + absolute}).code, 0);
    EXPECT_EQ(work.read("dash.mbm"), work.read("slash.mbm"));
    EXPECT_EQ(work.read("dash.mbm"), work.read("abs.mbm"));

    // a bare absolute path is a source at the default depth, not an option
    ASSERT_EQ(work.run({"-q", "plain.mbm", absolute}).code, 0);
    const auto store = mbm::decodeStore(readBytes(work.path("plain.mbm")));
    ASSERT_TRUE(store.ok());
    // at() throws on an empty store, which fails the test instead of reading past the end.
    EXPECT_EQ(store.value.bitmaps.at(0).mode, mbm::Mode::Gray4);
}

// A Windows script's "/c16in/banner.bmp" beside absolute names that exist,
// on the command line and in a command file alike.
TEST(Options, SlashTokensWithFoldersAreReadByWhatExists)
{
    Workspace work;
    work.write("in/banner.bmp", mbm::writeBmp24(testImage(6, 3)));
    const std::string absolute = work.path("in/banner.bmp").string();
    // The reference store, made with dash options that leave no doubt about where an option ends
    // and a path begins.
    ASSERT_EQ(work.run({"-q", "dash.mbm", "-c16in/banner.bmp", "-c16" + absolute, absolute}).code, 0);
    const std::vector<std::string> slashArgs{"/q", work.path("new.mbm").string(), "/c16in/banner.bmp",
                                             "/c16" + absolute, absolute};
    const RunResult direct = work.run(slashArgs);
    ASSERT_EQ(direct.code, 0) << direct.err;
    EXPECT_EQ(work.read("new.mbm"), work.read("dash.mbm"));

    std::string commandFile;
    // Only the output name is exchanged, so that this run writes a store of its own; the other
    // tokens go in unchanged, one to a line.
    for (const std::string& arg : slashArgs)
        commandFile += (arg == slashArgs[1] ? work.path("fromfile.mbm").string() : arg) + "\n";
    work.write("cmd.txt", commandFile);
    // A lone argument that names an existing text file is read as a command file.
    const RunResult fromFile = work.run({"cmd.txt"});
    ASSERT_EQ(fromFile.code, 0) << fromFile.err;
    EXPECT_EQ(work.read("fromfile.mbm"), work.read("dash.mbm"));
}

TEST(Options, UsageForNoArgumentsAndHelp)
{
    Workspace work;
    const RunResult none = work.run({});
    const RunResult help = work.run({"--help"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(none.out, bmconv::usageText());
    EXPECT_EQ(help.out, bmconv::usageText() + bmconv::extraOptionsText());
    // The comparisons above would also hold if the text functions themselves went wrong, so two
    // phrases are pinned literally.
    EXPECT_NE(help.out.find("--max-pixels-mib N"), std::string::npos);
    EXPECT_NE(help.out.find("BMCONV [-r|-s|-n]"), std::string::npos);
}

TEST(Options, VersionIsOneLineWithoutTheBannerAndAFileOfThatNameIsNotRead)
{
    Workspace work;
    // This would pass for a command file, so a run that looked for a file before the option would
    // act on its content instead of printing the version.
    work.write("--version", "-v missing.mbm\n");
    const RunResult version = work.run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.err.empty());
    EXPECT_EQ(version.out.rfind("bmconv (SkinBridge) ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
}

TEST(Options, StoreTypeLineNamesTheFirstOfTwoClashingRomOptions)
{
    Workspace work;
    // Neither out.mbm nor x.bmp exists, so code 8 instead of 3 shows that the clash is found
    // before a source is looked for. The type announced belongs to -s, the first of the two.
    const RunResult result = work.run({"-s", "-r", "out.mbm", "x.bmp"});
    EXPECT_EQ(result.code, 8);
    EXPECT_NE(result.out.find("Multiple bitmap store type: Compressed ROM image store\n"), std::string::npos);
}

TEST(Options, QuietRunsPrintNothingOnSuccessAndEverythingOnFailure)
{
    Workspace work;
    work.write("a.bmp", mbm::writeBmp24(testImage(3, 3)));
    const RunResult ok = work.run({"-q", "out.mbm", "a.bmp"});
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, "");
    const RunResult failed = work.run({"-q", "out.mbm", "nosuch.bmp"});
    EXPECT_EQ(failed.code, 3);
    // The transcript held back by -q has to come out when the run fails, here with the line that
    // names the missing source.
    EXPECT_NE(failed.out.find("Bitmap file 1\t: nosuch.bmp\n"), std::string::npos) << failed.out;
}

// ------------------------------------------------------------------- messages

// Names from a command file reach the terminal: their control characters are
// shown, not obeyed, in the transcript and in the error line.
TEST(Messages, ControlCharactersInNamesAreEscaped)
{
    Workspace work;
    // A hex escape swallows every hex digit that follows it. These end at a bracket or a dot; a
    // letter from a to f placed there would become part of the escape.
    work.write("cmd.txt", std::string("out\x1b[2J.mbm -c16evil\x1b]0;title\x07.bmp\n"));
    const RunResult result = work.run({"cmd.txt"});
    EXPECT_EQ(result.code, 3) << result.err;
    for (const std::string* text : {&result.out, &result.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
    }
    // The doubled backslash stands for a real one: the output holds the four visible characters
    // \x1b where the name held one byte.
    EXPECT_NE(result.out.find("Epoc file: out\\x1b[2J.mbm\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Bitmap file 1\t: evil\\x1b]0;title\\x07.bmp\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "bmconv: evil\\x1b]0;title\\x07.bmp: File does not exist\n");
}

// Beyond ASCII: C1 controls and invisible format characters are escaped
// whether UTF-8 or bare bytes; letters of any script, and names in a
// Windows code page, are kept.
// A name ending in a separator named a folder, and was taken for the file
// without it ("out/" wrote a file "out"); an empty one was shown as nothing.
TEST(Messages, EmptyNamesAndNamesEndingInASeparatorAreRefused)
{
    Workspace work;
    work.write("x.mbm", mbm::encodeFileStore(std::vector{mbm::fromImage(testImage(4, 4), mbm::Mode::Color64K)}, true));
    work.write("a.bmp", mbm::writeBmp24(testImage(4, 4)));
    const std::set<std::string> before = work.files();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } rows[] = {
        {{"-u", "x.mbm", "newdir/"}, 5, "newdir/: ends in a folder separator, so it names a folder, not a file"},
        {{"-q", "out.mbm\\", "a.bmp"}, 5, "out.mbm\\: ends in a folder separator, so it names a folder, not a file"},
        {{"-q", "out.mbm", "a.bmp/"}, 4, "a.bmp/: ends in a folder separator, so it names a folder, not a file"},
        {{"-v", "x.mbm/"}, 4, "x.mbm/: ends in a folder separator, so it names a folder, not a file"},
        {{"-q", "out.mbm", "-c8"}, 3, "\"\": no file name given"},
        {{"-u", "x.mbm", ""}, 5, "\"\": no file name given"},
    };
    for (const auto& row : rows) {
        const RunResult result = work.run(row.args);
        EXPECT_EQ(result.code, row.code) << row.err;
        EXPECT_EQ(result.err, "bmconv: " + row.err + "\n");
        EXPECT_EQ(work.files(), before) << row.err;
    }
}

TEST(Messages, EscapingKeepsLettersAndShowsInvisibleControls)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain.bmp", "plain.bmp"},
        {"\xd1\x84\xd0\xbe\xd0\xbd.bmp", "\xd1\x84\xd0\xbe\xd0\xbd.bmp"},  // "фон"
        {"a\xc2\x9b" "2J.bmp", "a\\x9b2J.bmp"},                            // U+009B, the CSI
        {"a\x9b" "2J.bmp", "a\\x9b2J.bmp"},                                // the same as one byte
        {"\xe2\x80\xae" "pmb.exe", "\\u{202e}pmb.exe"},                    // right-to-left override
        {"zero\xe2\x80\x8bwidth", "zero\\u{200b}width"},
        {"\xef\xbb\xbf" "bom", "\\u{feff}bom"},
        {"line\xe2\x80\xa8" "break", "line\\u{2028}break"},
        {"soft\xc2\xad" "hyphen", "soft\\xadhyphen"},
        {"x\xf3\xa0\x81\xa9" "y", "x\\u{e0069}y"},  // a tag: hidden text
        {"\xf4\xcf\xcd.bmp", "\xf4\xcf\xcd.bmp"},  // a Windows-1251 name: its letters stay
        {"cut\xd1", "cut\xd1"},                    // a sequence cut short
        {"tab\there\x7f", "tab\\x09here\\x7f"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(bmconv::escapeControls(text), shown) << text;
}

// ------------------------------------------------------------------- palettes

std::string paletteText(int entries, std::uint32_t firstBgr)
{
    // The number inside this comment line is entry 0, so the loop starts at 1 and adds entries - 1
    // more: 255 for a palette of 256. firstBgr becomes entry 1, and the rest are black.
    std::string text = "// my palette 0x00ffffff in a comment counts too\n";
    char entry[16];
    for (int i = 1; i < entries; ++i) {
        // The 0x, eight digits and a comma make 11 characters, 12 with the terminator, which fits
        // the 16 of the buffer.
        std::snprintf(entry, sizeof entry, "0x%08X,", i == 1 ? firstBgr : 0u);
        text += entry;
        text += i % 8 == 0 ? "\n" : " ";
    }
    return text;
}

TEST(Palette, EntriesAreReadAsBlueGreenRed)
{
    // 0x00336699 holds blue 33, green 66 and red 99, so entry 1 must come out as 0x996633.
    const auto palette = bmconv::parsePaletteText(paletteText(256, 0x00336699));
    ASSERT_TRUE(palette.has_value());
    ASSERT_EQ(palette->size(), 256u);
    EXPECT_EQ((*palette)[0], 0xFFFFFFu);  // the one in the comment
    EXPECT_EQ((*palette)[1], 0x996633u);  // 0x00BBGGRR -> 0xRRGGBB
    EXPECT_EQ((*palette)[2], 0u);
    // The odd entry goes in front and becomes entry 0, which makes 257 entries, still accepted.
    // Its GG reads as 00 and its FF is the red byte, giving 0xFF0000.
    const auto oddDigits = bmconv::parsePaletteText("0x00GG00FF " + paletteText(256, 0));
    ASSERT_TRUE(oddDigits.has_value());
    EXPECT_EQ((*oddDigits)[0], 0xFF0000u);  // a character that is no hex digit counts as 0
}

TEST(Palette, FewerThan256EntriesIsNoPalette)
{
    // The comment supplies one entry and the loop 254, which is one short of 256.
    EXPECT_FALSE(bmconv::parsePaletteText(paletteText(255, 0)).has_value());
    EXPECT_FALSE(bmconv::parsePaletteText("").has_value());
}

TEST(Palette, UserPaletteDrivesEightBitColour)
{
    Workspace work;
    const mbm::Image image = testImage(10, 4);
    work.write("pic.bmp", mbm::writeBmp24(image));
    const std::string text = paletteText(256, 0x00336699);
    work.write("my.pal", text);
    ASSERT_EQ(work.run({"-q", "-n", "-pmy.pal", "out.mbm", "-c8pic.bmp"}).code, 0);
    const auto store = mbm::decodeStore(readBytes(work.path("out.mbm")));
    ASSERT_TRUE(store.ok());
    const auto palette = bmconv::parsePaletteText(text);
    // The expected pixels are built from the parsed palette, so this covers the way from the -p
    // option to the encoder and not just the parser.
    EXPECT_TRUE(store.value.bitmaps.at(0).data == mbm::fromImage(image, mbm::Mode::Color256, &*palette).data);
}

// -------------------------------------------------------------------- headers

TEST(Header, BaseNamesAndTheCommentLine)
{
    // Folders go with either slash, the extension goes, the first letter is raised and the rest
    // lowered: My_Header.MBG gives My_header.
    EXPECT_EQ(bmconv::enumBaseName("sub/My_Header.MBG"), "My_header");
    EXPECT_EQ(bmconv::enumBaseName("inc\\menu.mbg"), "Menu");
    EXPECT_EQ(bmconv::enumBaseName("in/odd7x5_24.bmp"), "Odd7x5_24");
    EXPECT_EQ(bmconv::enumBaseName("noext"), "Noext");
    // Enumerators join EMbm, the header's base name and the source's: Menu and a.bmp give
    // EMbmMenuA. The title line keeps the file name as written but without its folders, and the
    // last enumerator has no comma.
    EXPECT_EQ(bmconv::makeHeaderText("inc\\sub\\Menu.mbg", {"a.bmp", "dir/B.bmp"}),
              "// Menu.mbg\n// Generated by BitmapCompiler\n"
              "// Copyright (c) 1998-2009 Nokia Corporation and/or its subsidiary(-ies).\n//\n\n"
              "enum TMbmMenu\n\t{\n\tEMbmMenuA,\n\tEMbmMenuB\n\t};\n");
}

TEST(Header, RepackRefusesTheHeaderButGoesOn)
{
    Workspace work;
    work.write("x.mbm", mbm::encodeFileStore(std::vector{mbm::fromImage(testImage(4, 4), mbm::Mode::Color64K)}, false));
    const RunResult result = work.run({"-q", "-hx.mbg", "y.mbm", "-mx.mbm"});
    EXPECT_EQ(result.code, 0);
    // The refusal is a warning: it appears even under -q, the exit code stays 0, and only the
    // header is left out.
    EXPECT_NE(result.err.find("Header file generation is not permitted with /m or -m"), std::string::npos);
    EXPECT_EQ(work.files(), (std::set<std::string>{"x.mbm", "y.mbm"}));
}

TEST(Repack, PaletteEntriesInTheSourceAreRefused)
{
    Workspace work;
    auto bytes = mbm::encodeFileStore(std::vector{mbm::fromImage(testImage(4, 4), mbm::Mode::Color64K)}, false);
    // The header's last word, the trailer position at 16, ends at 20, where the first record
    // begins. Its palette count at 32 lies just before the compression field at 36.
    bytes[20 + 32] = 1;  // the first record's palette entries
    work.write("pal.mbm", bytes);
    const RunResult result = work.run({"-q", "y.mbm", "-mpal.mbm"});
    EXPECT_EQ(result.code, 14) << result.err;
    EXPECT_FALSE(work.exists("y.mbm"));
}

}  // namespace
