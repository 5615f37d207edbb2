// SPDX-License-Identifier: GPL-3.0-or-later

#include "mbm/mbm.h"
#include "skin/roles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Tests the conversion between picture numbers and indexes, and how pickBySize assigns the bitmaps
// of a theme to fifteen roles. The five sizes here are all different, so size and colour alone
// decide which roles a bitmap can fill. Most tests pass a made-up list of shapes together with the
// current numbers and check the numbers, changed roles and unfilled roles that come back. The last
// one does the same with a real file.
const QSize top{176, 44};
const QSize back{176, 144};
const QSize bar{176, 20};
const QSize small{42, 29};
const QSize large{44, 44};

// Gives a braced list a type, so that a test can write it in place and keep the result in an auto
// variable.
std::vector<BitmapShape> shapes(std::initializer_list<BitmapShape> list)
{
    return list;
}

// A theme with none of the fifteen pictures at its default number, a grey
// mask after each icon, and a grey decoy of the background's size.
std::vector<BitmapShape> shuffledTheme()
{
    std::vector<BitmapShape> theme{{QSize(10, 10)}, {back, false}, {bar}, {top}, {back}};  // 001 ... 005
    // Each round adds four bitmaps, so small icons land on 006, 010 up to 026 and large ones on
    // 008, 012 up to 028, with the grey masks in between.
    for (int k = 0; k < 6; ++k) {
        theme.push_back({small});
        theme.push_back({small, false});
        theme.push_back({large});
        theme.push_back({large, false});
    }
    return theme;
}

}  // namespace

TEST(PictureNumbers, NamesAreTheUnpacksThreeDigitNames)
{
    // Numbers count from 1 and indexes from 0. Three digits are required below 1000, so 3 and 0003
    // both fail, and 1039 is the last number accepted.
    struct Case {
        const char* number;
        std::optional<int> index;
    } cases[] = {{"001", 0}, {"003", 2}, {"099", 98}, {"100", 99}, {"1039", 1038}, {"3", std::nullopt},
                 {"0003", std::nullopt}, {"000", std::nullopt}, {"1040", std::nullopt}, {"", std::nullopt},
                 {"-01", std::nullopt}, {"03a", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(pictureIndex(QString::fromLatin1(c.number)), c.index) << c.number;
    EXPECT_EQ(pictureNumberName(2), QStringLiteral("003"));
    EXPECT_EQ(pictureNumberName(1038), QStringLiteral("1039"));
}

TEST(PickBySize, FillsEveryRoleFromTheFirstFreeColourBitmapOfItsSize)
{
    const PickResult picked = pickBySize(shuffledTheme(), PictureNumbers{});
    EXPECT_EQ(picked.numbers.top, QStringLiteral("004"));
    EXPECT_EQ(picked.numbers.background, QStringLiteral("005"));  // 002 is a grey decoy
    EXPECT_EQ(picked.numbers.bottom, QStringLiteral("003"));
    EXPECT_EQ(picked.numbers.smallIcons, QStringList({"006", "010", "014", "018", "022", "026"}));
    EXPECT_EQ(picked.numbers.largeIcons, QStringList({"008", "012", "016", "020", "024", "028"}));
    EXPECT_TRUE(picked.unfilledRoles.empty());
    // Every role had to move, which also shows that no default number happened to fit.
    EXPECT_EQ(picked.changedRoles.size(), 15u);
}

TEST(PickBySize, AFittingChoiceIsNeverMovedNorTakenByAnotherRole)
{
    PictureNumbers current;
    current.smallIcons[0] = QStringLiteral("014");  // fits: stays, and folder 3 must look further
    // The second small icon gets 006 and the third 010; the fourth would be next at 014 but goes
    // on to 018.
    const PickResult picked = pickBySize(shuffledTheme(), current);
    EXPECT_EQ(picked.numbers.smallIcons, QStringList({"014", "006", "010", "018", "022", "026"}));
}

TEST(PickBySize, NumbersChosenByHandStayAndHoldTheirBitmap)
{
    PictureNumbers current;
    current.top = QStringLiteral("005");  // the background's bitmap, given as the top area by hand
    // One flag per role in role order: 0 is the top area, 1 the background, 2 the bottom, 3 to 8
    // the small icons and 9 to 14 the large ones.
    std::vector<bool> fixed(roleCount, false);
    fixed[0] = true;
    const PickResult picked = pickBySize(shuffledTheme(), current, fixed);
    EXPECT_EQ(picked.numbers.top, QStringLiteral("005"));
    // The only colour bitmap of the background's size is taken: the role keeps its number and is reported.
    EXPECT_EQ(picked.numbers.background, QStringLiteral("004"));
    // The top area is not listed, although 176 x 144 is not its size: a fixed role is not
    // reported.
    EXPECT_EQ(picked.unfilledRoles, std::vector<int>{1});
}

TEST(PickBySize, RolesWithoutAFittingBitmapKeepTheirNumberAndAreReported)
{
    // One small icon for six roles: role 3 takes it and 4 to 8 go without. Kept numbers such as
    // 055 may lie beyond the four bitmaps of the theme.
    const auto theme = shapes({{top}, {back}, {small}, {bar, false}});
    const PickResult picked = pickBySize(theme, PictureNumbers{});
    EXPECT_EQ(picked.numbers.top, QStringLiteral("001"));
    EXPECT_EQ(picked.numbers.background, QStringLiteral("002"));
    EXPECT_EQ(picked.numbers.bottom, QStringLiteral("005"));  // the grey bar does not count
    EXPECT_EQ(picked.numbers.smallIcons[0], QStringLiteral("003"));
    EXPECT_EQ(picked.numbers.smallIcons[1], QStringLiteral("055"));
    std::vector<int> unfilled{2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(picked.unfilledRoles, unfilled);
}

TEST(PickBySize, ChangesNothingOnTheBundledSampleTheme)
{
    const auto file = mbm::readFile(SKINBRIDGE_SAMPLE_MBM);
    ASSERT_TRUE(file.ok());
    const auto store = mbm::decodeStore(file.value);
    ASSERT_TRUE(store.ok());
    std::vector<BitmapShape> theme;
    // Reduces each decoded bitmap to what the picker looks at, its size and whether its mode is a
    // colour one.
    for (const mbm::Bitmap& bitmap : store.value.bitmaps)
        theme.push_back({QSize(static_cast<int>(bitmap.width), static_cast<int>(bitmap.height)),
                         mbm::modeInfo(bitmap.mode).colourFlag != 0});
    const PickResult picked = pickBySize(theme, defaultPictureNumbers());
    EXPECT_TRUE(picked.changedRoles.empty());
    EXPECT_TRUE(picked.unfilledRoles.empty());
    // Asks roleFits about each role as well, so that a failure names the role that does not fit.
    for (int role = 0; role < roleCount; ++role)
        EXPECT_TRUE(roleFits(theme, defaultPictureNumbers(), role)) << roleName(roleAt(role)).toStdString();
}
