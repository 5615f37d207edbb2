// SPDX-License-Identifier: GPL-3.0-or-later
// mkMask: the one-bit mask of an icon slot, drawn on the white canvas.
#include "support/testworkspace.h"
#include "export/masks.h"

#include <QtTest>

#include <memory>

namespace {

// Checks the masks mkMask writes by reading each saved BMP back and comparing it with a picture
// built separately from the rule. A test paints an icon slot with slotWith, passes it to mkMask
// together with the canvas, and loads the file from the workspace. The canvas is the state that
// successive calls share, so the tests also check that each call leaves it white. Workspace and
// canvas are made anew before every test.
const QRgb white = 0xFFFFFFu;
// rgb() sets the alpha byte, which is masked off here so that the value can be compared as a bare
// colour.
const QRgb face = PictureBox::defaultFaceColor().rgb() & RGB_MASK;

// The pattern covers the whole slot from its corner, so at(0, 0) decides the colour that counts as
// transparent.
PictureBox slotWith(QSize size, const std::function<QRgb(int x, int y)>& at)
{
    PictureBox slot(size.width(), size.height());
    slot.draw(pattern(size.width(), size.height(), at), 0, 0);
    return slot;
}

// The mask the rule gives: maskInk where the slot differs from its (0, 0).
QImage maskByRule(const PictureBox& slot, QSize size)
{
    QImage mask = solid(size.width(), size.height(), white);
    const QRgb key = slot.pixel(0, 0);
    // In the black icon row (0, 0) has the face colour, so (3, 4) stays white while (4, 4), which
    // is 0, gets maskInk. Slot pixels that fall outside the mask are skipped.
    for (int x = 0; x < slot.width(); ++x)
        for (int y = 0; y < slot.height(); ++y)
            if (slot.pixel(x, y) != key && mask.valid(x, y))
                mask.setPixel(x, y, 0xFF000000u | maskInk);
    return mask;
}

bool isAllWhite(const QImage& image)
{
    // firstDifference gives an empty string when the two pictures agree.
    return firstDifference(image, image.rect(), solid(image.width(), image.height(), white), QPoint(0, 0)).isEmpty();
}

}  // namespace

class MasksTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> workspace;
    std::unique_ptr<PictureBox> canvas;

private slots:
    void init()
    {
        workspace = std::make_unique<TestWorkspace>();
        // 81 x 33 matches neither slot size, so a mask of the right size cannot come from the
        // canvas having had it already.
        canvas = std::make_unique<PictureBox>(81, 33, Qt::white);
        canvas->setAutoSize(true);
    }

    void maskFollowsTheSlot_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<std::function<QRgb(int, int)>>("slotPixel");

        QTest::newRow("all background") << QSize(42, 29) << std::function<QRgb(int, int)>([](int, int) { return face; });
        // The icon's own pixels in the background colour count as transparent.
        QTest::newRow("icon colour equal to the background")
            << QSize(44, 44) << std::function<QRgb(int, int)>([](int x, int y) {
                   // The first ten rows and columns keep (0, 0) in the face colour. Further in,
                   // (10, 11) adds up to 21 and is face again, so it stays white in the mask,
                   // while (10, 10) adds up to 20 and is inked.
                   if (x < 10 || y < 10)
                       return face;
                   return (x + y) % 3 == 0 ? face : qRgb(x, y, 0) & RGB_MASK;
               });
        // Black has the value 0, which must still count as a colour that differs from the
        // background.
        QTest::newRow("black icon") << QSize(42, 29) << std::function<QRgb(int, int)>([](int x, int y) {
            return (x > 3 && y > 3) ? 0u : face;
        });
    }

    void maskFollowsTheSlot()
    {
        QFETCH(QSize, size);
        QFETCH(std::function<QRgb(int, int)>, slotPixel);

        const PictureBox slot = slotWith(size, slotPixel);
        const QString path = workspace->path("Siemens/Menu/002.bmp");
        QVERIFY(mkMask(slot, *canvas, size.width(), size.height(), path));

        const QImage saved = workspace->image("Siemens/Menu/002.bmp");
        QCOMPARE(saved.size(), size);
        const QImage wanted = maskByRule(slot, size);
        QCOMPARE(firstDifference(saved, saved.rect(), wanted, QPoint(0, 0)), QString());
        // The canvas has to be white again for the next icon's mask.
        QVERIFY(isAllWhite(canvas->image()));
    }

    void secondMaskShowsNoTraceOfTheFirst()
    {
        // A small slot that is opaque everywhere but its key pixel, then a
        // large slot that is all background.
        const PictureBox small = slotWith(QSize(42, 29), [](int x, int y) { return x + y == 0 ? face : 0x102030u; });
        // The second slot is larger, so its mask covers the whole area the first one inked, and
        // any ink left over would show in it.
        const PictureBox large = slotWith(QSize(44, 44), [](int, int) { return face; });

        QVERIFY(mkMask(small, *canvas, 42, 29, workspace->path("Siemens/Menu/002.bmp")));
        QVERIFY(mkMask(large, *canvas, 44, 44, workspace->path("Siemens/Menu/004.bmp")));

        const QImage first = workspace->image("Siemens/Menu/002.bmp");
        // Proves that the first mask was inked right into its far corner; otherwise the white
        // second mask would prove nothing.
        QCOMPARE(first.pixel(41, 28) & RGB_MASK, maskInk);
        const QImage second = workspace->image("Siemens/Menu/004.bmp");
        QCOMPARE(second.size(), QSize(44, 44));
        QVERIFY(isAllWhite(second));
    }

    void failedSaveStillClearsTheCanvas()
    {
        const PictureBox opaque = slotWith(QSize(44, 44), [](int x, int y) { return x + y == 0 ? face : 0u; });
        // The folder does not exist, so the save fails and mkMask must return false, yet the ink
        // already drawn has to be cleared.
        QVERIFY(!mkMask(opaque, *canvas, 44, 44, workspace->path("no such folder/004.bmp")));
        QVERIFY(isAllWhite(canvas->image()));

        // An all-background slot adds no ink of its own, so a mark in this mask could only come
        // from the failed call.
        const PictureBox empty = slotWith(QSize(44, 44), [](int, int) { return face; });
        QVERIFY(mkMask(empty, *canvas, 44, 44, workspace->path("Siemens/Menu/004.bmp")));
        QVERIFY(isAllWhite(workspace->image("Siemens/Menu/004.bmp")));
    }
};

QTEST_MAIN(MasksTest)
#include "tst_masks.moc"
