// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines and command files the window writes, run against files
// whose names differ in case from the ones the window uses.
#include "workspace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

using namespace bmconvtest;

// A failed decode is recorded with EXPECT, which doesn't stop the test, and the store is returned
// as it is. Tests that index into the bitmaps therefore check their number with ASSERT_EQ first.
mbm::Store decodeFile(const Workspace& work, const std::string& relative)
{
    const auto store = mbm::decodeStore(readBytes(work.path(relative)));
    EXPECT_TRUE(store.ok()) << relative << ": " << store.failure.message(relative);
    return store.value;
}

// The expected pixels come from the library's own fromImage, so a pass shows that the command
// agrees with the library, not that the colour conversion itself is right.
void expectBitmap(const mbm::Bitmap& bitmap, const mbm::Image& source, mbm::Mode mode)
{
    const mbm::Bitmap expected = mbm::fromImage(source, mode);
    EXPECT_EQ(bitmap.mode, mode);
    EXPECT_EQ(bitmap.width, source.width);
    EXPECT_EQ(bitmap.height, source.height);
    EXPECT_TRUE(bitmap.data == expected.data);
}

// The width is a minimum: 7 gives "007", while 1039 keeps its four digits.
std::string threeDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

// Nokia\un.txt exactly as the window writes it: 1040 lines ended by CR LF.
std::string unpackCommandFile()
{
    std::string text = "/u Nokia\\Temp.mbm\r\n";
    for (int n = 1; n <= 1039; ++n)
        text += "Nokia\\" + threeDigits(n) + ".bmp\r\n";
    return text;
}

TEST(WindowCommands, UnpackCommandFileWritesEveryBitmapThenReportsTheSurplusNames)
{
    Workspace work;
    // Far fewer bitmaps than the 1039 names in the command file: names 001 to 130 get a file, and
    // 131 is the first left over.
    constexpr int stored = 130;
    std::vector<mbm::Bitmap> bitmaps;
    for (int k = 0; k < stored; ++k) {
        // Modes repeat every three bitmaps and widths (20 to 26) every seven, so neighbours always
        // differ in both and a bitmap written under the wrong name shows up.
        const mbm::Mode mode = k % 3 == 0 ? mbm::Mode::Color256 : (k % 3 == 1 ? mbm::Mode::Color64K : mbm::Mode::Gray2);
        bitmaps.push_back(mbm::fromImage(testImage(20u + static_cast<std::uint32_t>(k % 7), 12, static_cast<std::uint32_t>(k)), mode));
    }
    // On disk the folder and store are lower case, while the argument and the command file say
    // Nokia with a backslash; the run has to match both differences.
    work.write("nokia/temp.mbm", mbm::encodeFileStore(bitmaps, true));
    work.write("nokia/un.txt", unpackCommandFile());

    const RunResult result = work.run({"Nokia\\un.txt"});

    // Surplus names make the run fail, yet the checks below still want all the stored bitmaps
    // written. One error line, naming the first surplus file, stands for all 909.
    EXPECT_EQ(result.code, 7);
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("Nokia\\131.bmp"), std::string::npos) << result.err;
    for (int k = 0; k < stored; ++k) {
        const std::string name = "nokia/" + threeDigits(k + 1) + ".bmp";
        ASSERT_TRUE(work.exists(name)) << name;
        // Compared with the stored bitmap turned back into an image, not with the test image,
        // because the conversion to fewer colours has already lost detail. Bitmap 0 belongs to
        // 001.bmp, bitmap 129 to 130.bmp.
        EXPECT_TRUE(readBytes(work.path(name)) == mbm::writeBmp24(mbm::toImage(bitmaps[static_cast<std::size_t>(k)])))
            << name;
    }
    EXPECT_FALSE(work.exists("nokia/131.bmp"));
    EXPECT_EQ(work.files().size(), 2u + stored);  // no second "Nokia" folder, no temporary files
}

// Googletest builds a new fixture for each test, so every test starts with its own workspace
// holding just these five pictures. The images are member initialisers and so are ready when SetUp
// writes them.
class SiemensFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        work.write("Siemens/Top.bmp", mbm::writeBmp24(top));
        work.write("Siemens/EidPic.bmp", mbm::writeBmp24(eid));
        work.write("Siemens/Back.bmp", mbm::writeBmp24(back));
        work.write("Siemens/Back1.bmp", mbm::writeBmp24(mask));
        work.write("Siemens/Skin.bmp", mbm::writeBmp24(skin));
    }

    Workspace work;
    mbm::Image top = testImage(176, 12, 1);
    mbm::Image eid = testImage(176, 68, 2);
    mbm::Image back = testImage(176, 132, 3);
    // Same size as back, so only the last argument sets the two pictures apart.
    mbm::Image mask = testImage(176, 132, 4);
    mbm::Image skin = testImage(176, 208, 5);
};

// The output comes first, then each source with its mode switch joined to the path. Naming
// EidPic.bmp four times must give four bitmaps, five in all with Top.bmp.
const std::vector<std::string> eidPicCommand = {"EidPic.mbm", "/c16Siemens\\Top.bmp", "/c16Siemens\\EidPic.bmp",
                                               "/c16Siemens\\EidPic.bmp", "/c16Siemens\\EidPic.bmp",
                                               "/c16Siemens\\EidPic.bmp"};
const std::vector<std::string> backgroundCommand = {"Backgroundimage.mbm", "/c16Siemens\\back.bmp",
                                                   "/1Siemens\\back1.bmp"};
const std::vector<std::string> skinCommand = {"Siemens\\Temp.mbm", "/c16Siemens\\Skin.bmp", "/1Siemens\\back1.bmp",
                                             "/1Siemens\\back1.bmp", "/1Siemens\\back1.bmp", "/1Siemens\\back1.bmp"};

// The window's three packing command lines, each against files whose names
// differ in case from the ones it uses.
enum class Picture { Top, Eid, Back, Mask, Skin };

// One run and what it must leave behind; bitmaps lists the expected contents in the order of the
// command's sources.
struct WindowCommand {
    const char* name;
    std::vector<std::string> command;
    std::string leftover;     // a file there before, named in another case ("" = none)
    std::string output;       // the file the run leaves, as the folder names it
    std::vector<std::pair<Picture, mbm::Mode>> bitmaps;
    std::string outputLine;   // a line the run must print ("" = not checked)
};

// Googletest finds this overload by argument type and prints the row's name instead of its raw
// bytes.
void PrintTo(const WindowCommand& row, std::ostream* os) { *os << row.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class WindowCommandLine : public SiemensFolder, public ::testing::WithParamInterface<WindowCommand> {
protected:
    // The rows are built outside any fixture, so they hold a Picture and this looks up the image
    // in the running test.
    const mbm::Image& picture(Picture which) const
    {
        switch (which) {
        case Picture::Top: return top;
        case Picture::Eid: return eid;
        case Picture::Back: return back;
        case Picture::Mask: return mask;
        case Picture::Skin: break;
        }
        return skin;
    }
};

TEST_P(WindowCommandLine, PacksThePicturesItNames)
{
    const WindowCommand& row = GetParam();
    // The leftover text must be replaced as well as its name kept: the decode below expects the
    // row's bitmaps in that same file.
    if (!row.leftover.empty())
        work.write(row.leftover, "left over from the last save");
    const RunResult result = work.run(row.command);
    ASSERT_EQ(result.code, 0) << result.err;
    if (!row.outputLine.empty()) {
        EXPECT_NE(result.out.find(row.outputLine), std::string::npos) << result.out;
    }

    // One output file, in the case it already had: nothing beside the five
    // pictures but the output, no temporary, no second spelling.
    const auto files = work.files();
    EXPECT_EQ(files.count(row.output), 1u);
    // Five pictures and one output; a Temp.mbm written beside an existing temp.mbm would make
    // seven.
    EXPECT_EQ(files.size(), 6u);

    const mbm::Store store = decodeFile(work, row.output);
    ASSERT_EQ(store.bitmaps.size(), row.bitmaps.size());
    for (std::size_t k = 0; k < row.bitmaps.size(); ++k) {
        SCOPED_TRACE("bitmap " + std::to_string(k));
        expectBitmap(store.bitmaps[k], picture(row.bitmaps[k].first), row.bitmaps[k].second);
    }
}

const mbm::Mode c16 = mbm::Mode::Color64K;
const mbm::Mode bit1 = mbm::Mode::Gray2;

// The Background row also checks that the output repeats the command's spelling, back1.bmp, though
// the file is Back1.bmp.
INSTANTIATE_TEST_SUITE_P(
    Window, WindowCommandLine,
    ::testing::Values(
        WindowCommand{"EidPic", eidPicCommand, "", "EidPic.mbm",
                      {{Picture::Top, c16}, {Picture::Eid, c16}, {Picture::Eid, c16}, {Picture::Eid, c16},
                       {Picture::Eid, c16}},
                      ""},
        WindowCommand{"Background", backgroundCommand, "", "Backgroundimage.mbm",
                      {{Picture::Back, c16}, {Picture::Mask, bit1}},
                      "Bitmap file 2\t: Siemens\\back1.bmp\n"},
        WindowCommand{"SkinReplacesTheTempOfAnotherCase", skinCommand, "Siemens/temp.mbm", "Siemens/temp.mbm",
                      {{Picture::Skin, c16}, {Picture::Mask, bit1}, {Picture::Mask, bit1}, {Picture::Mask, bit1},
                       {Picture::Mask, bit1}},
                      ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SiemensFolder, MenuCommandFile)
{
    std::vector<mbm::Image> icons;
    std::string text = "Menu_Folders.mbm\r\n";
    for (int n = 1; n <= 24; ++n) {
        // Odd n is colour, so in the zero-based check at the end even k is Color64K: n = 1 is k =
        // 0.
        const bool colour = n % 2 == 1;
        icons.push_back(testImage(n <= 12 ? 42 : 44, n <= 12 ? 29 : 44, static_cast<std::uint32_t>(n)));
        work.write("Siemens/Menu/" + threeDigits(n) + ".bmp", mbm::writeBmp24(icons.back()));
        text += std::string(colour ? "/c16" : "/1") + "Siemens\\Menu\\" + threeDigits(n) + ".bmp\r\n";
    }
    work.write("PackMnu.txt", text);

    const RunResult result = work.run({"PackMnu.txt"});
    ASSERT_EQ(result.code, 0) << result.err;
    const mbm::Store store = decodeFile(work, "Menu_Folders.mbm");
    ASSERT_EQ(store.bitmaps.size(), 24u);
    for (std::size_t k = 0; k < 24; ++k)
        expectBitmap(store.bitmaps[k], icons[k], k % 2 == 0 ? mbm::Mode::Color64K : mbm::Mode::Gray2);
}

// The window starts its four packing runs without waiting for one another.
TEST_F(SiemensFolder, TheFourSaveRunsAtOnce)
{
    std::string menu = "Menu_Folders.mbm\r\n/c16Siemens\\top.bmp\r\n/1Siemens\\BACK1.bmp\r\n";
    work.write("PackMnu.txt", menu);
    const std::vector<std::vector<std::string>> commands = {eidPicCommand, backgroundCommand, skinCommand,
                                                            {"PackMnu.txt"}};
    // Sized before any thread starts, so each run writes its own element and the vector never
    // reallocates under them.
    std::vector<RunResult> results(commands.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < commands.size(); ++i)
        threads.emplace_back([&, i] { results[i] = work.run(commands[i]); });
    // Join before reading the results; destroying a thread still joinable would also end the
    // program.
    for (auto& thread : threads)
        thread.join();
    for (const RunResult& result : results)
        EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(decodeFile(work, "EidPic.mbm").bitmaps.size(), 5u);
    EXPECT_EQ(decodeFile(work, "Backgroundimage.mbm").bitmaps.size(), 2u);
    // With no earlier file to take its case from, the output keeps the command's own spelling,
    // Temp.mbm.
    EXPECT_EQ(decodeFile(work, "Siemens/Temp.mbm").bitmaps.size(), 5u);
    EXPECT_EQ(decodeFile(work, "Menu_Folders.mbm").bitmaps.size(), 2u);
}

}  // namespace
