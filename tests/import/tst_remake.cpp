// SPDX-License-Identifier: GPL-3.0-or-later
// Giving a role another bitmap after a load remakes what a load with that
// number would have made, and touches no other Siemens file.
#include "import/compose.h"
#include "import/icons.h"
#include "import/remake.h"
#include "import/banner.h"
#include "support/testworkspace.h"

#include <QtTest>

namespace {

QImage solid(int width, int height, QRgb colour)
{
    return pattern(width, height, [colour](int, int) { return colour; });
}

// Each picture different from the others, so a wrong source shows.
void writeTheme(const TestWorkspace& workspace)
{
    // 003 to 005 are what the first load uses. 010 to 012 are replacements of the same sizes in
    // the same order, with other colours, so that a remake has to change the bytes.
    workspace.writeNokia("003", pattern(176, 44, [](int x, int y) { return qRgb(x, 4 * y, 10); }));
    workspace.writeNokia("004", pattern(176, 144, [](int x, int y) { return qRgb(x, y, 77); }));
    workspace.writeNokia("005", pattern(176, 20, [](int x, int y) { return qRgb(255 - x, 10 * y, 33); }));
    workspace.writeNokia("010", solid(176, 44, qRgb(0, 200, 0)));
    workspace.writeNokia("011", pattern(176, 144, [](int x, int y) { return qRgb(y, x, 150); }));
    workspace.writeNokia("012", solid(176, 20, qRgb(250, 250, 0)));
    // An icon: its top-left colour is the key, the rest is drawn.
    workspace.writeNokia("013", pattern(42, 29, [](int x, int y) { return x + y == 0 ? qRgb(1, 2, 3) : qRgb(9, 9, 200); }));
}

// Indexed by role: 0 is the top area, 1 the background, 2 the bottom bar. The saved bytes in
// before[] use the same index.
const QString siemensFiles[] = {QStringLiteral("Siemens/EidPic.bmp"), QStringLiteral("Siemens/Back.bmp"),
                                QStringLiteral("Siemens/Skin.bmp")};

}  // namespace

// The tests load a theme, or just set up the boxes, then call remakeRole for a single role and
// compare files or icon slots with what they should hold. Roles 0 to 2 are the screen pictures and
// the icon slots follow from role 3.
class RemakeTest : public QObject {
    Q_OBJECT
private slots:
    void remakesWhatALoadWithTheNumberMakes_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("changed");
        // Changing the top picture leaves Back.bmp alone, but changing the background alters two
        // files, because the lower rows of EidPic.bmp are cut from the background picture.
        QTest::newRow("top area") << 0 << "010" << QStringList{"Siemens/EidPic.bmp"};
        QTest::newRow("background, and the top area's lower rows")
            << 1 << "011" << QStringList{"Siemens/EidPic.bmp", "Siemens/Back.bmp"};
        QTest::newRow("bottom bar") << 2 << "012" << QStringList{"Siemens/Skin.bmp"};
    }
    void remakesWhatALoadWithTheNumberMakes()
    {
        QFETCH(int, role);
        QFETCH(QString, number);
        QFETCH(QStringList, changed);
        // At 175 the background is cut one column further in, so the remake has to honour the
        // width just as the load does.
        for (const int picWidth : {176, 175}) {
            TestWorkspace loaded;
            writeTheme(loaded);
            ScreenBoxSet screens(bootBanner());
            QVERIFY(composeScreens(screens.boxes(), loaded.programDir(), "003", "004", "005", picWidth).ok());
            // Taken between load and remake, so that the comparison below can tell which files the
            // remake altered.
            QByteArray before[3];
            for (int k = 0; k < 3; ++k)
                before[k] = loaded.bytes(siemensFiles[k]);
            IconBoxSet icons;
            const RemakeResult remade = remakeRole(screens.boxes(), icons.slotPointers(), icons.bd,
                                                   loaded.programDir(), role, number, picWidth);
            QVERIFY(remade.ok());

            // The same numbers loaded from scratch.
            TestWorkspace fresh;
            writeTheme(fresh);
            // A second set of boxes keeps anything left in the first from hiding a mistake in the
            // remake.
            ScreenBoxSet freshScreens(bootBanner());
            QStringList numbers{"003", "004", "005"};
            numbers[role == 0 ? 0 : role == 1 ? 1 : 2] = number;
            QVERIFY(composeScreens(freshScreens.boxes(), fresh.programDir(), numbers[0], numbers[1], numbers[2], picWidth)
                        .ok());
            for (int k = 0; k < 3; ++k) {
                const QString& file = siemensFiles[k];
                QCOMPARE(loaded.bytes(file), fresh.bytes(file));
                // This works both ways: a listed file must differ from before, and an unlisted one
                // must be byte for byte the same. The comparison with the fresh load alone would
                // not show that the number had any effect.
                QCOMPARE(loaded.bytes(file) != before[k], changed.contains(file));
            }
            // Just the count is compared here, so a wrong name in the list would pass.
            QCOMPARE(filesRemadeBy(loaded.programDir(), role).size(), changed.size());
        }
    }

    void anIconRoleRemakesItsSlotOnly()
    {
        TestWorkspace workspace;
        writeTheme(workspace);
        ScreenBoxSet screens(bootBanner());
        IconBoxSet icons;
        // Role 3 + 2 = 5 is the icon slot with index 2. No screens were composed beforehand, so an
        // icon role must not depend on an earlier load.
        const RemakeResult remade = remakeRole(screens.boxes(), icons.slotPointers(), icons.bd,
                                               workspace.programDir(), 3 + 2, "013", 176);
        QVERIFY(remade.ok());
        // Pixel (10, 10) is away from the key-coloured corner, so it must carry the icon's drawn
        // colour. The neighbouring slot still shows its untouched background.
        QCOMPARE(icons.slotBoxes[2].pixel(10, 10), qRgb(9, 9, 200) & RGB_MASK);
        QCOMPARE(icons.slotBoxes[1].pixel(10, 10), PictureBox::defaultFaceColor().rgb() & RGB_MASK);
        // Icons live in their slot boxes until a later step, so this role names no Siemens file.
        QVERIFY(filesRemadeBy(workspace.programDir(), 5).isEmpty());
    }

    void aNumberWithoutAPictureChangesNothing()
    {
        TestWorkspace workspace;
        writeTheme(workspace);
        ScreenBoxSet screens(bootBanner());
        QVERIFY(composeScreens(screens.boxes(), workspace.programDir(), "003", "004", "005", 176).ok());
        const QByteArray before = workspace.bytes("Siemens/Back.bmp");
        IconBoxSet icons;
        // writeTheme makes no picture 099, so the load fails before anything is drawn or saved,
        // and the background file of the earlier load must survive.
        const RemakeResult remade = remakeRole(screens.boxes(), icons.slotPointers(), icons.bd,
                                               workspace.programDir(), 1, "099", 176);
        QCOMPARE(remade.step.failed, Step::LoadBackground);
        QCOMPARE(remade.step.number, QStringLiteral("099"));
        QCOMPARE(workspace.bytes("Siemens/Back.bmp"), before);
    }
};

QTEST_MAIN(RemakeTest)
#include "tst_remake.moc"
