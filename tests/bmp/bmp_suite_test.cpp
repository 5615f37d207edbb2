// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP Suite: good files must match their reference renderings, bad files
// must be refused with a specific error, questionable ones must not crash.

#include "bmptestsupport.h"
#include "mbm/mbm.h"
#include "mbm/rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#ifdef SKINBRIDGE_HAVE_QTGUI
#include <QImage>
#endif

namespace {

namespace fs = std::filesystem;
using bmptest::slurp;
using bmptest::suiteDir;

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(suiteDir() / folder))
        if (entry.path().extension() == ".bmp") names.push_back(folder + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// REFERENCES.tsv: BMP path -> acceptable reference renderings.
std::map<std::string, std::vector<std::string>> references() {
    std::map<std::string, std::vector<std::string>> table;
    const std::vector<std::uint8_t> text = slurp(suiteDir() / "REFERENCES.tsv");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, version, refs;
        std::getline(fields, file, '\t');
        std::getline(fields, version, '\t');
        std::getline(fields, refs);
        std::istringstream alternatives(refs);
        std::string ref;
        while (alternatives >> ref)
            if (ref != "|" && ref != "-") table[file].push_back(ref);
    }
    return table;
}

mbm::Result<mbm::Image> decode(const std::string& file) { return mbm::readBmp(slurp(suiteDir() / file)); }

#ifdef SKINBRIDGE_HAVE_QTGUI
// Empty when the image matches the rendering, else where it first differs.
std::string differenceFrom(const mbm::Image& image, const fs::path& png) {
    QImage reference(QString::fromStdString(png.string()));
    if (reference.isNull()) return "cannot read " + png.string();
    const bool hasAlpha = reference.hasAlphaChannel();
    reference = reference.convertToFormat(QImage::Format_ARGB32);
    if (static_cast<std::uint32_t>(reference.width()) != image.width ||
        static_cast<std::uint32_t>(reference.height()) != image.height)
        return "size differs";
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint32_t want = reference.pixel(static_cast<int>(x), static_cast<int>(y));
            const std::uint32_t got = image.argb[y * image.width + x];
            const bool invisible = hasAlpha && (want >> 24) == 0 && (got >> 24) == 0;
            const std::uint32_t compared = hasAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
            if (!invisible && (want & compared) != (got & compared)) {
                std::ostringstream where;
                where << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", reference " << want;
                return where.str();
            }
            if (!hasAlpha && (got >> 24) != 0xFF)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") not opaque";
        }
    }
    return {};
}

// Empty when any of the acceptable renderings matches.
std::string mismatch(const mbm::Image& image, const std::vector<std::string>& refs) {
    std::string why = "no reference";
    for (const std::string& ref : refs) {
        if (fs::path(ref).extension() != ".png") continue;
        why = differenceFrom(image, suiteDir() / ref);
        if (why.empty()) return {};
    }
    return why;
}

TEST(BmpSuite, GoodImagesMatchTheirReferenceRendering) {
    const auto table = references();
    const auto good = filesIn("g");
    ASSERT_EQ(good.size(), 27u);
    for (const std::string& file : good) {
        SCOPED_TRACE(file);
        const auto decoded = decode(file);
        ASSERT_TRUE(decoded.ok()) << mbm::describe(decoded.failure.error) << ": " << decoded.failure.detail;
        ASSERT_TRUE(table.count(file)) << "not in REFERENCES.tsv";
        EXPECT_EQ(mismatch(decoded.value, table.at(file)), "");
    }
}
#endif

TEST(BmpSuite, GoodImagesCarryTheirResolution) {
    const auto decoded = decode("g/pal8nonsquare.bmp");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value.xPelsPerMetre, 2835);
    EXPECT_EQ(decoded.value.yPelsPerMetre, 1417);
    EXPECT_EQ(decode("g/pal8-0.bmp").value.xPelsPerMetre, 0);
}

TEST(BmpSuite, BadImagesAreRefusedWithTheirCause) {
    using mbm::Error;
    const std::map<std::string, Error> expected = {
        {"b/badbitcount.bmp", Error::BmpUnsupportedDepth},   // 30000 bits per pixel
        {"b/badbitssize.bmp", Error::BmpTruncated},          // biSizeImage past the end of the file
        {"b/baddens1.bmp", Error::BmpBadHeader},             // absurd resolution
        {"b/baddens2.bmp", Error::BmpBadHeader},
        {"b/badfilesize.bmp", Error::BmpTruncated},          // bfSize past the end of the file
        {"b/badheadersize.bmp", Error::BmpBadHeader},        // 66-byte info header
        {"b/badpalettesize.bmp", Error::BmpBadPalette},      // biClrUsed far beyond the file
        {"b/badplanes.bmp", Error::BmpBadHeader},
        {"b/badrle.bmp", Error::BmpBadRle},
        {"b/badrlebis.bmp", Error::BmpBadRle},
        {"b/badrleter.bmp", Error::BmpBadRle},
        {"b/badrle4.bmp", Error::BmpBadRle},
        {"b/badrle4bis.bmp", Error::BmpBadRle},
        {"b/badrle4ter.bmp", Error::BmpBadRle},
        {"b/badwidth.bmp", Error::BmpBadHeader},             // negative width
        {"b/pal8badindex.bmp", Error::BmpBadPalette},        // pixels index past the palette
        {"b/reallybig.bmp", Error::LimitExceeded},           // 3,000,000 x 2,000,000
        {"b/rgb16-880.bmp", Error::BmpBadBitfields},         // empty blue mask
        {"b/rletopdown.bmp", Error::BmpBadHeader},           // top-down rows cannot be RLE
        {"b/shortfile.bmp", Error::BmpTruncated},
    };
    for (const std::string& file : filesIn("b")) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(expected.count(file)) << "new bad file: add its expected error";
        const auto decoded = decode(file);
        EXPECT_EQ(decoded.failure.error, expected.at(file))
            << mbm::describe(decoded.failure.error) << ": " << decoded.failure.detail;
        EXPECT_TRUE(decoded.value.argb.empty());
    }
}

// Questionable files may go either way; they must not crash, and a refusal
// must name a cause. Which decodes match a rendering is reported, not asserted.
TEST(BmpSuite, QuestionableImagesDecodeOrAreRefusedCleanly) {
    [[maybe_unused]] const auto table = references();
    auto files = filesIn("q");
    files.push_back("x/ba-bm.bmp");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto decoded = decode(file);
        std::string verdict;
        if (!decoded.ok()) {
            EXPECT_FALSE(decoded.failure.detail.empty()) << "refused without a cause";
            EXPECT_TRUE(decoded.value.argb.empty());
            verdict = "refused: " + std::string(mbm::describe(decoded.failure.error)) + " (" + decoded.failure.detail + ")";
        } else {
            EXPECT_EQ(decoded.value.argb.size(), std::size_t{decoded.value.width} * decoded.value.height);
            verdict = "decoded";
#ifdef SKINBRIDGE_HAVE_QTGUI
            if (table.count(file)) {
                const std::string why = mismatch(decoded.value, table.at(file));
                verdict += why.empty() ? ", matches reference" : ", differs: " + why;
            }
#endif
        }
        std::cout << "[ questionable ] " << file << ": " << verdict << '\n';
    }
}

// Damaged copies of every real file, mostly in the headers where sizes live:
// the reader must refuse or decode consistently, never read out of bounds.
TEST(BmpSuite, DamagedFilesNeverBreakTheReader) {
    std::mt19937 random(2024);
    auto files = filesIn("g");
    const auto questionable = filesIn("q");
    files.insert(files.end(), questionable.begin(), questionable.end());
    for (const std::string& file : files) {
        const std::vector<std::uint8_t> original = slurp(suiteDir() / file);
        for (int round = 0; round < 100; ++round) {
            std::vector<std::uint8_t> damaged = original;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                const std::size_t span = random() % 2 == 0 ? std::min<std::size_t>(damaged.size(), 140) : damaged.size();
                damaged[random() % span] = static_cast<std::uint8_t>(random());
            }
            if (round % 10 == 0) damaged.resize(random() % damaged.size());
            const auto decoded = mbm::readBmp(damaged);
            if (decoded.ok()) {
                ASSERT_EQ(decoded.value.argb.size(), std::size_t{decoded.value.width} * decoded.value.height) << file;
            } else {
                ASSERT_TRUE(decoded.value.argb.empty()) << file;
            }
            std::uint32_t width = 0, height = 0;
            const auto plane = mbm::readBmpIndices8(damaged, width, height);
            if (plane.ok()) {
                ASSERT_EQ(plane.value.size(), std::size_t{width} * height) << file;
            }
        }
    }
}

// Packing row by row (what the converter does) gives the very bitmap packing
// the whole picture gives, and refuses what readBmp refuses, for every file of
// the suite, damaged copies included.
TEST(BmpSuite, PackingRowByRowEqualsPackingThePicture) {
    std::mt19937 random(7);
    std::vector<std::string> files = filesIn("g");
    for (const char* folder : {"q", "b"}) {
        const auto more = filesIn(folder);
        files.insert(files.end(), more.begin(), more.end());
    }
    for (const std::string& file : files) {
        const std::vector<std::uint8_t> original = slurp(suiteDir() / file);
        for (int round = 0; round < 4; ++round) {
            std::vector<std::uint8_t> bytes = original;
            if (round > 0) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            const auto image = mbm::readBmp(bytes);
            for (const mbm::Mode mode : {mbm::Mode::Gray2, mbm::Mode::Gray4, mbm::Mode::Gray16, mbm::Mode::Gray256,
                                         mbm::Mode::Color16, mbm::Mode::Color256, mbm::Mode::Color4K,
                                         mbm::Mode::Color64K, mbm::Mode::Color16M, mbm::Mode::Color16MU}) {
                const auto packed = mbm::packBmp(bytes, mode);
                ASSERT_EQ(packed.ok(), image.ok()) << file << " round " << round;
                if (!image.ok()) {
                    EXPECT_EQ(packed.failure.error, image.failure.error) << file;
                    continue;
                }
                const mbm::Bitmap whole = mbm::fromImage(image.value, mode);
                ASSERT_TRUE(packed.value.data == whole.data) << file << " round " << round;
                EXPECT_EQ(packed.value.twipsWidth, whole.twipsWidth) << file;
                EXPECT_EQ(packed.value.twipsHeight, whole.twipsHeight) << file;
            }
        }
    }
}

// Rows without padding in a file that ends with its last pixel: the row
// packer reads pixels four bytes at a time and must not run off the file,
// nor let the missing byte change the last pixel, in either row order.
TEST(BmpSuite, PackingAFileThatEndsWithItsLastPixel) {
    mbm::Image image{4, 3, {}, 0, 0};
    for (std::uint32_t i = 0; i < 12; ++i) image.argb.push_back(0xFF000000u | (i * 0x0A1B2Cu & 0xFFFFFFu));
    image.argb.back() = 0xFF808080u;  // a nudged grey, last in the file when stored top-down
    image.argb.front() = 0xFFC0C0C0u;  // last when stored bottom-up
    std::vector<std::uint8_t> bottomUp = mbm::writeBmp24(image);
    ASSERT_EQ(bottomUp.size(), 54u + 36u);
    std::vector<std::uint8_t> topDown = bottomUp;
    const std::int32_t negative = -3;
    std::memcpy(topDown.data() + 22, &negative, 4);
    for (std::uint32_t r = 0; r < 3; ++r)
        std::memcpy(topDown.data() + 54 + r * 12, bottomUp.data() + 54 + (2 - r) * 12, 12);
    for (const auto& bytes : {bottomUp, topDown}) {
        const std::vector<std::uint8_t> exact(bytes);  // a buffer of exactly the file's size
        for (const mbm::Mode mode : {mbm::Mode::Color64K, mbm::Mode::Color256, mbm::Mode::Color16M, mbm::Mode::Gray2}) {
            const auto packed = mbm::packBmp(exact, mode);
            ASSERT_TRUE(packed.ok());
            EXPECT_EQ(packed.value.data, mbm::fromImage(image, mode).data);
        }
    }
}


// Rows packed eight pixels at a time give the bytes of one at a time, with
// the nudged greys inside a block, in a later one and in the tail.
TEST(BmpSuite, PackingWideRowsWithNudgedGreys) {
    mbm::Image image{21, 3, {}, 0, 0};
    std::uint32_t state = 5;
    for (std::uint32_t i = 0; i < 63; ++i) {
        state = state * 1664525u + 1013904223u;
        image.argb.push_back(0xFF000000u | (state >> 8));
    }
    image.argb[3] = 0xFF808080u;
    image.argb[21 + 12] = 0xFFC0C0C0u;
    image.argb[42 + 19] = 0xFF808080u;
    const std::vector<std::uint8_t> bytes = mbm::writeBmp24(image);
    for (const mbm::Mode mode : {mbm::Mode::Gray2, mbm::Mode::Color256, mbm::Mode::Color4K, mbm::Mode::Color64K}) {
        const auto packed = mbm::packBmp(bytes, mode);
        ASSERT_TRUE(packed.ok());
        EXPECT_EQ(packed.value.data, mbm::fromImage(image, mode).data) << static_cast<int>(mode);
    }
}

}  // namespace
