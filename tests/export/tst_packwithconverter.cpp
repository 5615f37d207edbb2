// SPDX-License-Identifier: GPL-3.0-or-later
// The core steps from Nokia pictures to the skin file with our real converter:
// compose, import the icons, pack, copy the skin, then read every output back.
#include "support/testworkspace.h"
#include "converter/processrunner.h"
#include "export/masks.h"
#include "export/packaging.h"
#include "import/compose.h"
#include "import/icons.h"

#include "mbm/mbm.h"

#include <QtTest>

namespace {

// Red follows x and green follows y, so a shifted or wrongly cropped copy differs. Blue runs from
// 200 down to 57 and stays in range for the 144 rows.
QImage nokiaBackground()
{
    return pattern(176, 144, [](int x, int y) { return qRgb(x, y, 200 - y); });
}

// A key-coloured ground with a filled square from (4, 4).
QImage icon(int width, int height, QRgb ink)
{
    // The square covers 4 to 19 in both directions and so fits the 42 x 29 and the 44 x 44 icons.
    // The green around it is what the masks leave white.
    return pattern(width, height, [ink](int x, int y) { return x >= 4 && y >= 4 && x < 20 && y < 20 ? ink : 0x00FF00u; });
}

// A file that cannot be read or decoded gives an empty store, which then fails the bitmap count in
// checkStore().
mbm::Store readStore(const QString& path)
{
    const auto bytes = mbm::readFile(path.toStdString());
    if (!bytes)
        return {};
    const auto store = mbm::decodeStore(bytes.value);
    return store ? store.value : mbm::Store{};
}

// Pixels go in row by row, so (x, y) ends up at y * width + x. The alpha byte is forced to opaque
// to match what the codec returns.
mbm::Image toCodecImage(const QImage& picture)
{
    mbm::Image image;
    image.width = std::uint32_t(picture.width());
    image.height = std::uint32_t(picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            image.argb.push_back(picture.pixel(x, y) | 0xFF000000u);
    return image;
}

// The colours a picture keeps once stored at 16 bits and read back.
std::vector<std::uint32_t> at16Bits(const QImage& picture)
{
    // Sends the picture through the same reduction as the converter's output. Both sides lose the
    // same low bits, so the comparison can be exact.
    return mbm::toImage(mbm::fromImage(toCodecImage(picture), mbm::Mode::Color64K)).argb;
}

struct Expected {
    mbm::Mode mode;
    QSize size;
};

void checkStore(const mbm::Store& store, const std::vector<Expected>& expected)
{
    // The count is checked first because the loop indexes the store by the expected list. A
    // mismatch leaves this helper and marks the test as failed.
    QCOMPARE(store.bitmaps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(int(store.bitmaps[i].mode), int(expected[i].mode));
        QCOMPARE(QSize(int(store.bitmaps[i].width), int(store.bitmaps[i].height)), expected[i].size);
    }
}

}  // namespace

class PackWithConverterTest : public QObject {
    Q_OBJECT

private slots:
    // The two widths differ in the background: at 175 its leftmost column is dropped.
    void wholeConversion_data()
    {
        QTest::addColumn<int>("picWidth");
        QTest::newRow("176") << 176;
        QTest::newRow("175") << 175;
    }

    void wholeConversion()
    {
        QFETCH(int, picWidth);
        // The path is fixed at build time through a macro. Checking it first gives a clear message
        // instead of four runs that fail to start.
        const QString converter = QStringLiteral(SKINBRIDGE_BMCONV);
        QVERIFY2(QFile::exists(converter), qPrintable(converter));

        TestWorkspace workspace;
        const QString dir = workspace.programDir();
        workspace.writeNokia("003", pattern(176, 44, [](int x, int y) { return qRgb(255 - x, 5 * y, 9); }));
        workspace.writeNokia("004", nokiaBackground());
        workspace.writeNokia("005", pattern(176, 20, [](int x, int y) { return qRgb(x, 0, 10 * y); }));
        // One picture number for each slot, in slot order: slot 0 reads 100 and slot 11 reads 111.
        // The ink (20 * slot, 0, 255) reaches 220 at most and has no green, so it cannot match the
        // ground.
        QStringList numbers;
        for (int slot = 0; slot < iconSlotCount; ++slot) {
            numbers << QStringLiteral("%1").arg(100 + slot);
            const QSize size = iconSlotSize(slot);
            workspace.writeNokia(numbers.last(), icon(size.width(), size.height(), qRgb(20 * slot, 0, 255)));
        }

        ScreenBoxSet screens(solid(176, 12, 0xC0C0C0u));
        IconBoxSet icons;
        QVERIFY(composeScreens(screens.boxes(), dir, "003", "004", "005", picWidth).ok());
        QVERIFY(importIcons(icons.slotPointers(), icons.bd, dir, numbers).ok());

        ProcessRunner runner;
        // Empty until the callback comes, which keeps "not reported yet" apart from "reported
        // without failures".
        std::optional<std::vector<PackFailure>> failures;
        const StepResult packed = packSkin(runner, converter, dir, screens.boxes(), icons.slotPointers(), icons.bd1,
                                           [&failures](const std::vector<PackFailure>& got) { failures = got; });
        QVERIFY2(packed.ok(), qPrintable(stepName(packed.failed)));
        // The converter runs as separate processes whose ends arrive through the event loop. This
        // macro keeps the loop turning for up to 20 seconds, where a plain check would fail at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(failures.has_value(), 20000);
        // Printed ahead of the check below, which would leave the function before the log names
        // the failing outputs.
        for (const PackFailure& failure : *failures)
            qWarning("%s: exit %d, %s", qPrintable(failure.output), failure.result.exitCode,
                     qPrintable(failure.result.errorLine));
        QVERIFY(failures->empty());
        // Has to wait for the runs, as it copies the Siemens/Temp.mbm that the third one writes.
        QVERIFY(finishSkin(dir, "abc").ok());

        using mbm::Mode;
        // The Nokia background has 144 rows and its first 12 are cut off, leaving 132.
        const QSize back(picWidth, 132);
        checkStore(readStore(workspace.path("EidPic.mbm")),
                   {{Mode::Color64K, {176, 12}}, {Mode::Color64K, {176, 68}}, {Mode::Color64K, {176, 68}},
                    {Mode::Color64K, {176, 68}}, {Mode::Color64K, {176, 68}}});
        const mbm::Store background = readStore(workspace.path("Backgroundimage.mbm"));
        checkStore(background, {{Mode::Color64K, back}, {Mode::Gray2, {1, 1}}});
        checkStore(readStore(workspace.path("abc.skin")),
                   {{Mode::Color64K, {176, 20}}, {Mode::Gray2, {1, 1}}, {Mode::Gray2, {1, 1}},
                    {Mode::Gray2, {1, 1}}, {Mode::Gray2, {1, 1}}});
        std::vector<Expected> menu;
        // The same order as in the menu command file: small icon and mask, then large icon and
        // mask, for each folder.
        for (int k = 0; k < folderCount; ++k)
            menu.insert(menu.end(), {{Mode::Color64K, {42, 29}}, {Mode::Gray2, {42, 29}},
                                     {Mode::Color64K, {44, 44}}, {Mode::Gray2, {44, 44}}});
        const mbm::Store folders = readStore(workspace.path("Menu_Folders.mbm"));
        checkStore(folders, menu);

        // The background is the Nokia background's rows 12... at 16 bits; the
        // placeholder mask hides nothing; a mask is black only under its icon.
        const QImage wanted = nokiaBackground().copy(picWidth == 176 ? 0 : 1, 12, picWidth, 132);
        QVERIFY(mbm::toImage(background.bitmaps[0]).argb == at16Bits(wanted));
        QCOMPARE(mbm::toImage(background.bitmaps[1]).argb, std::vector<std::uint32_t>{0xFFFFFFFFu});
        // The second bitmap is the mask of the first small icon, 42 pixels wide. Pixel (5, 5) is
        // at 5 * 42 + 5 = 215 and lies inside the square, while index 0 lies on the ground.
        const mbm::Image mask = mbm::toImage(folders.bitmaps[1]);
        QCOMPARE(mask.argb[0] & RGB_MASK, 0xFFFFFFu);
        QCOMPARE(mask.argb[size_t(5 * 42 + 5)] & RGB_MASK, 0u);

        QCOMPARE(workspace.bytes("abc.skin"), workspace.bytes("Siemens/Temp.mbm"));
        QVERIFY(!workspace.exists("PackMnu.txt"));
    }
};

QTEST_MAIN(PackWithConverterTest)
#include "tst_packwithconverter.moc"
