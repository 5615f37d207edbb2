// SPDX-License-Identifier: GPL-3.0-or-later
// The sample theme as packed by the build: what a new user loads first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "mbm/mbm.h"
#include "theme.h"

namespace {

// Decodes the packed sample .mbm once for the suite and compares the resulting store with what the
// painter draws. SetUpTestSuite reads and decodes the file and keeps the store on the heap behind
// a static pointer, which the tests share and do not change; TearDownTestSuite frees it. A fatal
// assertion in the suite setup leaves that pointer null, so SetUp checks it again before a test
// body can use it. The tests go from chosen pictures, with their sizes, colours and masks, to the
// whole store: its depths, its duplicates and finally its exact pixels.
class SampleTheme : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto bytes = mbm::readFile(SKINBRIDGE_SAMPLE_MBM);
        ASSERT_TRUE(bytes.ok()) << bytes.failure.message(SKINBRIDGE_SAMPLE_MBM);
        auto decoded = mbm::decodeStore(bytes.value);
        ASSERT_TRUE(decoded.ok()) << decoded.failure.message(SKINBRIDGE_SAMPLE_MBM);
        store_ = new mbm::Store(std::move(decoded.value));
    }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(store_, nullptr); }

    // Picture number k as the window names it ("003" = the third bitmap).
    static const mbm::Bitmap& picture(int number) { return store_->bitmaps.at(static_cast<std::size_t>(number) - 1); }

    static mbm::Store* store_;
};
mbm::Store* SampleTheme::store_ = nullptr;

std::uint32_t rgbOf(std::uint32_t argb) { return argb & 0xFFFFFFu; }

TEST_F(SampleTheme, HoldsEnoughBitmaps) { EXPECT_GE(store_->bitmaps.size(), 130u); }

TEST_F(SampleTheme, DefaultPicturesHaveTheirScreenSizes) {
    const std::map<int, std::pair<std::uint32_t, std::uint32_t>> sizes = {
        {3, {176, 44}},  {4, {176, 144}}, {5, {176, 20}},  {25, {42, 29}}, {55, {42, 29}},  {79, {42, 29}},
        {87, {42, 29}},  {99, {42, 29}},  {123, {42, 29}}, {27, {44, 44}}, {57, {44, 44}},  {81, {44, 44}},
        {89, {44, 44}},  {101, {44, 44}}, {125, {44, 44}},
    };
    for (const auto& [number, size] : sizes) {
        SCOPED_TRACE(number);
        EXPECT_EQ(picture(number).width, size.first);
        EXPECT_EQ(picture(number).height, size.second);
    }
}

TEST_F(SampleTheme, IconsStandOnTheKeyColourAndHaveAMaskBeside) {
    // The twelve icons of the size table above, without pictures 3, 4 and 5. A mask has the number
    // after its icon: 25 goes with 26.
    for (const int number : {25, 55, 79, 87, 99, 123, 27, 57, 81, 89, 101, 125}) {
        SCOPED_TRACE(number);
        const mbm::Image icon = mbm::toImage(picture(number));
        // The top left pixel stands for the background, so an icon must leave that corner
        // unpainted.
        const std::uint32_t key = rgbOf(icon.argb[0]);
        EXPECT_EQ(key, rgbOf(sample::kKeyArgb));
        const auto drawn = std::count_if(icon.argb.begin(), icon.argb.end(), [&](std::uint32_t p) { return rgbOf(p) != key; });
        // More than an eighth of the pixels must be drawn: 42 x 29 gives 1218 pixels, 1218 / 8 is
        // 152, so 153 are enough.
        EXPECT_GT(drawn, static_cast<long>(icon.argb.size() / 8)) << "the icon is (nearly) empty";

        const mbm::Bitmap& maskBitmap = picture(number + 1);
        ASSERT_EQ(maskBitmap.mode, mbm::Mode::Gray2);
        const mbm::Image mask = mbm::toImage(maskBitmap);
        // One index runs through both images below, so unequal sizes have to end the test here.
        ASSERT_EQ(mask.argb.size(), icon.argb.size());
        for (std::size_t i = 0; i < icon.argb.size(); ++i) {
            // White in the mask must fall exactly on the drawn pixels; a mask shifted by one pixel
            // fails at the first difference.
            ASSERT_EQ(rgbOf(mask.argb[i]) == 0xFFFFFFu, rgbOf(icon.argb[i]) != key) << "pixel " << i;
        }
    }
}

TEST_F(SampleTheme, MixesDepthsLikeARealTheme) {
    std::map<mbm::Mode, int> modes;
    for (const mbm::Bitmap& b : store_->bitmaps) ++modes[b.mode];
    // operator[] adds a missing depth with count 0, so an absent depth fails its comparison. With
    // 130 bitmaps, 44 must be Color256.
    EXPECT_GT(modes[mbm::Mode::Color256], static_cast<int>(store_->bitmaps.size()) / 3);
    EXPECT_GT(modes[mbm::Mode::Color4K], 0);
    EXPECT_GT(modes[mbm::Mode::Color64K], 0);
    EXPECT_GT(modes[mbm::Mode::Gray2], 0);
    const auto compressed = std::count_if(store_->records.begin(), store_->records.end(),
                                          [](const mbm::RecordInfo& r) { return r.compression != mbm::Compression::None; });
    EXPECT_GT(compressed, 0);
}

// Masks of like shapes may coincide; the pictures themselves may not.
TEST_F(SampleTheme, EveryPictureIsDistinct) {
    // Width and height are part of the key because the same bytes can make pictures of different
    // shapes.
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::vector<std::uint8_t>>> seen;
    for (std::size_t i = 0; i < store_->bitmaps.size(); ++i) {
        const mbm::Bitmap& b = store_->bitmaps[i];
        if (b.mode == mbm::Mode::Gray2) continue;
        EXPECT_TRUE(seen.emplace(b.width, b.height, b.data).second) << "bitmap " << i + 1 << " repeats an earlier one";
    }
}

// The painter dithers to colours each depth holds exactly, so packing loses nothing:
// the file unpacks to the very pixels that were drawn.
TEST_F(SampleTheme, UnpacksToThePixelsThatWereDrawn) {
    const std::vector<sample::Entry> drawn = sample::drawTheme();
    ASSERT_EQ(drawn.size(), store_->bitmaps.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(store_->bitmaps[i].mode, sample::modeOf(drawn[i].depth));
        // Whole ARGB values are compared here, alpha included, unlike in the icon test, which
        // masks alpha off.
        EXPECT_EQ(mbm::toImage(store_->bitmaps[i]).argb, drawn[i].image.argb);
    }
}

}  // namespace
