// SPDX-License-Identifier: GPL-3.0-or-later
// copyPic and the import of the twelve menu icons.
#include "import/icons.h"
#include "support/testworkspace.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>

namespace {

const QRgb keyColour = qRgb(255, 0, 255) & RGB_MASK;
const QRgb staleColour = qRgb(9, 99, 199) & RGB_MASK;

// An icon on a key-coloured ground: a frame one pixel in from the edge and a
// diagonal, each pixel's colour telling its place.
QImage icon(int width, int height)
{
    return pattern(width, height, [](int x, int y) {
        const bool drawn = x == 1 || y == 1 || x == y;
        return drawn ? qRgb(4 * x, 4 * y, 100) : keyColour;
    });
}

// What copyPic must give: the rule applied one pixel at a time.
QImage copiedByRule(const QImage& source, QImage target)
{
    const QRgb key = source.pixel(0, 0) & RGB_MASK;
    for (int x = 0; x < source.width(); ++x) {
        for (int y = 0; y < source.height(); ++y) {
            const QRgb c = source.pixel(x, y) & RGB_MASK;
            if (c != key && target.valid(x, y))
                target.setPixel(x, y, 0xFF000000u | c);
        }
    }
    return target;
}

QImage noise(int width, int height, quint32 seed, int colours)
{
    QRandomGenerator random(seed);
    return pattern(width, height, [&random, colours](int, int) {
        return qRgb(60 * random.bounded(colours), 0, 90);
    });
}

QStringList defaultNumbers()
{
    return {"025", "055", "087", "079", "123", "099", "027", "057", "089", "081", "125", "101"};
}

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> workspace;
    std::unique_ptr<IconBoxSet> icons;

    // Every number of the default set names an icon of its slot's size.
    void writeDefaultIcons()
    {
        const QStringList numbers = defaultNumbers();
        for (int slot = 0; slot < iconSlotCount; ++slot) {
            const QSize size = iconSlotSize(slot);
            workspace->writeNokia(numbers.at(slot), icon(size.width(), size.height()));
        }
    }

    void fillSlotsWithStaleColour()
    {
        for (PictureBox* slot : icons->slotPointers())
            slot->draw(solid(slot->width(), slot->height(), staleColour), 0, 0);
    }

private slots:
    void init()
    {
        workspace = std::make_unique<TestWorkspace>();
        icons = std::make_unique<IconBoxSet>();
    }

    void copyPicFollowsThePixelRule_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QImage>("target");

        // Few colours, so many pixels share the key; the target's own
        // content must show through them.
        QTest::newRow("same size") << noise(42, 29, 1, 3) << noise(42, 29, 2, 4);
        QTest::newRow("smaller source") << noise(30, 30, 3, 3) << noise(44, 44, 4, 4);
        QTest::newRow("larger source is clipped") << noise(48, 48, 5, 3) << noise(44, 44, 6, 4);
        QTest::newRow("wider, shorter source") << noise(60, 10, 7, 2) << noise(44, 44, 8, 4);
    }

    void copyPicFollowsThePixelRule()
    {
        QFETCH(QImage, source);
        QFETCH(QImage, target);

        PictureBox sourceBox(source.width(), source.height());
        sourceBox.setAutoSize(true);
        sourceBox.setPicture(source);
        PictureBox targetBox(target.width(), target.height());
        targetBox.draw(target, 0, 0);

        copyPic(sourceBox, targetBox);
        const QImage wanted = copiedByRule(source, target);
        QCOMPARE(targetBox.size(), target.size());
        QCOMPARE(firstDifference(targetBox.image(), wanted.rect(), wanted, QPoint(0, 0)), QString());
    }

    void iconFillsItsSlot_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QImage>("picture");

        QTest::newRow("all key colour") << 0 << solid(42, 29, keyColour);
        QTest::newRow("42x29 in a small slot") << 3 << icon(42, 29);
        QTest::newRow("30x30 in a 44x44 slot") << 6 << icon(30, 30);
        QTest::newRow("48x48 in a 44x44 slot") << 11 << icon(48, 48);
    }

    void iconFillsItsSlot()
    {
        QFETCH(int, slot);
        QFETCH(QImage, picture);

        writeDefaultIcons();
        workspace->writeNokia(defaultNumbers().at(slot), picture);
        fillSlotsWithStaleColour();

        const StepResult result = importIcons(icons->slotPointers(), icons->bd, workspace->programDir(),
                                              defaultNumbers());
        QVERIFY2(result.ok(), qPrintable(stepName(result.failed)));

        // The slot was cleared to its background first, then the icon's
        // opaque pixels went on it.
        const PictureBox& box = icons->slotBoxes[size_t(slot)];
        QCOMPARE(box.size(), iconSlotSize(slot));
        const QImage face = solid(box.width(), box.height(), PictureBox::defaultFaceColor().rgb());
        const QImage wanted = copiedByRule(picture, face);
        QCOMPARE(firstDifference(box.image(), wanted.rect(), wanted, QPoint(0, 0)), QString());
        // The buffer took the size of the last picture loaded into it.
        const bool lastSlot = slot == iconSlotCount - 1;
        QCOMPARE(icons->bd.size(), lastSlot ? picture.size() : iconSlotSize(iconSlotCount - 1));
    }

    void unreadablePictureStopsTheImport_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("number");

        QTest::newRow("missing picture") << 3 << "999";
        QTest::newRow("number without leading zero") << 0 << "25";
        QTest::newRow("number with a separator") << 7 << "x/057";
        QTest::newRow("number climbing out") << 11 << "../101";
        QTest::newRow("not a picture") << 9 << "666";
    }

    void unreadablePictureStopsTheImport()
    {
        QFETCH(int, slot);
        QFETCH(QString, number);

        writeDefaultIcons();
        QDir(workspace->path("Nokia")).mkpath("x");
        workspace->writeNokia("x/057", icon(44, 44));
        QVERIFY(icon(44, 44).save(workspace->path("101.bmp"), "BMP"));
        workspace->writeBytes("Nokia/666.bmp", "this is not a bitmap");
        fillSlotsWithStaleColour();

        QStringList numbers = defaultNumbers();
        numbers[slot] = number;
        const StepResult result = importIcons(icons->slotPointers(), icons->bd, workspace->programDir(), numbers);

        QCOMPARE(result.failed, Step::LoadIcon);
        QCOMPARE(result.slot, slot);
        QCOMPARE(result.number, number);
        for (int other = 0; other < iconSlotCount; ++other) {
            const PictureBox& box = icons->slotBoxes[size_t(other)];
            const bool imported = other < slot;
            // An imported slot shows its icon's frame; the others still hold
            // what they had, since the load comes before the clear.
            QCOMPARE(box.pixel(0, 0) == (PictureBox::defaultFaceColor().rgb() & RGB_MASK), imported);
            QCOMPARE(box.pixel(5, 5) == staleColour, !imported);
        }
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
