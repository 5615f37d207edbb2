// SPDX-License-Identifier: GPL-3.0-or-later
// Real files from elsewhere: every sound one decodes, every corrupt one is
// refused with its own error, and the ones made from known BMPs give back
// their pixels.
#include "testsupport.h"

#include <algorithm>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Runs the decoder over a folder of collected files and over MBM and BMP pairs. The file list is
// sorted because directory order is unspecified, which keeps the order of failures the same
// between runs. For each file the expected error is picked by name and compared with the decoder's
// result. The pairs go further: both files are turned into ARGB images and compared pixel by
// pixel.
std::vector<fs::path> mbmFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".mbm")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Matches the end of the name only, so whatever prefix a fixture carries does not matter.
bool endsWith(const fs::path& path, std::string_view suffix) { return path.filename().string().ends_with(suffix); }

// Any name not listed here must decode without error, so a newly added corrupt fixture needs its
// own entry or the test fails.
mbm::Error expectedError(const fs::path& path)
{
    if (endsWith(path, "CorruptMBM_03_width-.mbm"))
        return mbm::Error::BadDimensions;
    if (endsWith(path, "CorruptMBM_bad_compression.mbm"))
        return mbm::Error::UnknownCompression;
    if (endsWith(path, "T_ImageEncoder_corrupted.mbm"))
        return mbm::Error::BadUid;
    return mbm::Error::Ok;
}

TEST(Fixtures, SoundFilesDecodeAndCorruptOnesFailWithTheirError)
{
    const std::vector<fs::path> files = mbmFiles(testdata::fixtures("mbm"));
    // Without this minimum, an empty or incomplete folder would let the loop pass with little or
    // nothing checked.
    ASSERT_GE(files.size(), 30u);
    std::size_t roms = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto result = mbm::decodeStore(slurp(file));
        EXPECT_EQ(result.failure.error, expectedError(file)) << result.failure.message(file.filename().string());
        if (!result.ok()) {
            // A refused store must hand back no bitmaps at all, not the ones decoded before the
            // fault.
            EXPECT_TRUE(result.value.bitmaps.empty());
            continue;
        }
        EXPECT_FALSE(result.value.bitmaps.empty());
        EXPECT_EQ(result.value.bitmaps.size(), result.value.records.size());
        // Adds 1 for a ROM store and 0 otherwise; the minimum after the loop ensures that this
        // kind is really covered.
        roms += result.value.kind == mbm::StoreKind::Rom;
    }
    EXPECT_GE(roms, 5u);
}

TEST(Fixtures, ZeroSizedBitmapDecodesToAnEmptyPicture)
{
    const auto files = mbmFiles(testdata::fixtures("mbm"));
    const auto it = std::find_if(files.begin(), files.end(), [](const fs::path& p) { return endsWith(p, "zerosizeram.mbm"); });
    // Has to stop the test, because the iterator is dereferenced next.
    ASSERT_NE(it, files.end());
    const auto result = mbm::decodeStore(slurp(*it));
    ASSERT_TRUE(result.ok()) << result.failure.message("zerosizeram.mbm");
    ASSERT_EQ(result.value.bitmaps.size(), 1u);
    const mbm::Bitmap& bitmap = result.value.bitmaps[0];
    EXPECT_EQ(bitmap.width, 0u);
    EXPECT_EQ(bitmap.height, 0u);
    EXPECT_TRUE(bitmap.data.empty());
    // Conversion must accept a bitmap without pixels too.
    EXPECT_TRUE(mbm::toImage(bitmap).argb.empty());
}

// The names leave out the long prefix shared by the files, which the test puts back when it opens
// them.
struct Pair {
    std::string mbm;
    std::string bmp;
    bool grey;  // the MBM holds the grey level (2R+5G+B)/8 of the BMP
};

TEST(Fixtures, PairsDecodeToTheirSourcePixels)
{
    const fs::path folder = testdata::fixtures("pairs");
    const std::string prefix = "cdaffara_symbiandump-os1__sf_os_graphics_windowing_windowserver_test_t_integ_";
    const Pair pairs[] = {
        {"data_mbm_water_lillies.mbm", "data_bmp_water_lillies.bmp", false},
        {"data_mbm_water_lillies_alpha.mbm", "data_bmp_water_lillies_alpha.bmp", true},
        {"data_mbm_cube32.mbm", "data_bmp_cube32.bmp", false},
        {"tools_clock.mbm", "tools_clock.bmp", false},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.mbm);
        const auto decoded = mbm::decodeStore(slurp(folder / (prefix + pair.mbm)));
        ASSERT_TRUE(decoded.ok()) << decoded.failure.message(pair.mbm);
        ASSERT_EQ(decoded.value.bitmaps.size(), 1u);
        const std::optional<mbm::Image> source = readPlainBmp(folder / (prefix + pair.bmp));
        ASSERT_TRUE(source);
        const mbm::Image image = mbm::toImage(decoded.value.bitmaps[0]);
        // Both sizes must agree before the loop, which uses one index for both pixel arrays.
        ASSERT_EQ(image.width, source->width);
        ASSERT_EQ(image.height, source->height);
        // Mismatches are counted, so a wrong picture gives one failure with a total instead of one
        // per pixel.
        std::size_t differences = 0;
        for (std::size_t i = 0; i < image.argb.size(); ++i) {
            std::uint32_t expected = source->argb[i];
            if (pair.grey) {
                const std::uint32_t c = expected;
                // The weights add up to 8, so white stays 255. For 0xFFFF8000 the sum is 2 * 255 +
                // 5 * 128 + 0 = 1150, and 1150 / 8 is 143 after rounding down, so 0xFF8F8F8F is
                // expected.
                const std::uint32_t level = (2 * ((c >> 16) & 255) + 5 * ((c >> 8) & 255) + (c & 255)) / 8;
                expected = 0xFF000000u | level << 16 | level << 8 | level;
            }
            differences += image.argb[i] != expected;
        }
        EXPECT_EQ(differences, 0u);
    }
}

}  // namespace
