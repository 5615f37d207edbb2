// SPDX-License-Identifier: GPL-3.0-or-later
// Real packages made by other people's tools (tests/data/fixtures/sis, MANIFEST.tsv
// there says where each came from): every one reads with matching checksums,
// and the application package's icons are a multi-bitmap file the codec takes.
#include "mbm/mbm.h"
#include "sis/sis.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Reads package files from the fixtures folder and compares them with known facts about each. A
// table drives the first test, which checks layout, name encoding, file count and the first file;
// the others look closer at single packages, such as one whose icons go on to mbm::decodeStore.
// They share the folder path and constant data alone, so their order does not matter.
const std::filesystem::path fixtures = SKINBRIDGE_SIS_FIXTURES;

struct Fixture {
    const char* file;
    sis::Layout layout;
    bool unicode;
    std::size_t files;
    // As the reader returns it: a leading ! for the drive is kept and not replaced by a letter.
    const char* firstDestination;
    // Length after inflating, not the length stored in the package.
    std::uint32_t firstSize;
};

const Fixture all[] = {
    {"gnupoc_makesis_test.sis", sis::Layout::Epoc6, true, 1, "!:\\test.txt", 68},
    {"gnupoc_makesis_test2.sis", sis::Layout::Epoc6, true, 2, "!:\\b.bin", 340},
    {"appinstall_legacy.sis", sis::Layout::Epoc6, true, 1, "C:\\tSISInstallFile\\Installed\\file1.txt", 6},
    {"appinstall_appv11.sis", sis::Layout::Epoc6, true, 1, "C:\\tnotification\\version.txt", 4},
    {"Y_Browser_050_0_1StEd.SIS", sis::Layout::Epoc6, true, 6, "!:\\system\\apps\\YuccaBrowser\\YuccaBrowser.aif", 2476},
    {"ReconnectTools.sis", sis::Layout::Epoc5, false, 1, "C:\\System\\Reconnect\\screenshot.exe", 3196},
    {"RCONNECT.SIS", sis::Layout::Epoc5, false, 1, "M:\\RCONNECT\\SCRNSHOT.IMG", 512},
};

TEST(SisFixtures, EveryPackageReadsCleanly)
{
    for (const Fixture& fixture : all) {
        SCOPED_TRACE(fixture.file);
        const sis::Result<sis::Package> read = sis::readPackageFile(fixtures / fixture.file);
        ASSERT_TRUE(read.ok()) << read.failure.message(fixture.file);
        const sis::Package& package = read.value;
        EXPECT_EQ(package.layout, fixture.layout);
        EXPECT_EQ(package.unicode, fixture.unicode);
        // Checksum mismatches are warnings and not errors, so this is where they would show.
        // front() is evaluated when the check fails, and then the list is not empty.
        EXPECT_TRUE(package.warnings.empty()) << package.warnings.front();
        ASSERT_EQ(package.files.size(), fixture.files);
        EXPECT_EQ(package.files[0].destination, fixture.firstDestination);
        EXPECT_EQ(package.files[0].size, fixture.firstSize);
        for (const sis::File& file : package.files) {
            EXPECT_EQ(file.data.size(), file.size);
            // True of this set, where the Epoc6 packages are compressed and the Epoc5 ones raw. An
            // uncompressed Epoc6 fixture would need a field of its own.
            EXPECT_EQ(file.compressed, fixture.layout == sis::Layout::Epoc6);
            EXPECT_TRUE(sis::safeDestination(file.destination).ok()) << file.destination;
        }
    }
}

TEST(SisFixtures, CompressedFileLargerThanItsOriginalReads)
{
    const sis::Result<sis::Package> read = sis::readPackageFile(fixtures / "gnupoc_makesis_test2.sis");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value.languages, std::vector<std::uint16_t>{15});
    // zlib adds a header and a checksum, so data that hardly compresses grows. The reader must not
    // take a stored size above the original for damage.
    EXPECT_GT(read.value.files[0].storedSize, read.value.files[0].size);
}

TEST(SisFixtures, ApplicationIconsAreTheThemeAndDecode)
{
    const sis::Result<sis::Package> read = sis::readPackageFile(fixtures / "Y_Browser_050_0_1StEd.SIS");
    ASSERT_TRUE(read.ok()) << read.failure.message("Y-Browser");
    EXPECT_EQ(read.value.name, "Y-Browser");
    const sis::Result<std::size_t> theme = sis::findTheme(read.value);
    ASSERT_TRUE(theme.ok()) << theme.failure.message("Y-Browser");
    // findTheme gives an index into files, so it has meaning for this package alone.
    const sis::File& icons = read.value.files[theme.value];
    EXPECT_EQ(icons.destination, "!:\\system\\apps\\YuccaBrowser\\icons.mbm");
    const mbm::Result<mbm::Store> store = mbm::decodeStore(icons.data);
    ASSERT_TRUE(store.ok()) << store.failure.message("icons.mbm");
    EXPECT_FALSE(store.value.bitmaps.empty());
}

TEST(SisFixtures, PackagesWithoutMbmSayWhatTheyHold)
{
    const sis::Result<sis::Package> read = sis::readPackageFile(fixtures / "ReconnectTools.sis");
    ASSERT_TRUE(read.ok());
    const sis::Result<std::size_t> theme = sis::findTheme(read.value);
    EXPECT_EQ(theme.failure.error, sis::Error::NoTheme);
    // The failure's detail names what the package does hold, so the user can see why no theme was
    // found.
    EXPECT_NE(theme.failure.detail.find("C:\\System\\Reconnect\\screenshot.exe"), std::string::npos);
}

TEST(SisFixtures, MissingFileIsReported)
{
    EXPECT_EQ(sis::readPackageFile(fixtures / "no such package.sis").failure.error, sis::Error::FileNotFound);
}

}  // namespace
