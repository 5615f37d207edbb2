// SPDX-License-Identifier: GPL-3.0-or-later
// Composition of the Siemens screen pictures from three synthetic Nokia
// pictures whose every pixel tells where it came from.
#include "import/compose.h"
#include "support/testworkspace.h"

#include <QtTest>

#include <memory>

namespace {

// Every pixel of the Nokia background is distinct: red = column, green = row.
QImage nokiaBackground(int height = nokiaBackgroundHeight)
{
    // qRgb keeps eight bits per channel, so the pixels stay distinct up to 256 rows. Blue is 77
    // here and 33 in the bottom bar, so the two pictures share no colour.
    return pattern(screenWidth, height, [](int x, int y) { return qRgb(x, y, 77); });
}

QImage nokiaBottomBar()
{
    // Red falls from 255 to 80 across the 176 columns and green climbs to 190 in row 19, so
    // neither channel wraps and a shifted or mirrored copy shows.
    return pattern(screenWidth, barHeight, [](int x, int y) { return qRgb(255 - x, 10 * y, 33); });
}

QImage testBanner()
{
    return pattern(screenWidth, bootStripHeight, [](int x, int y) { return qRgb(x, 200, 20 * y); });
}

// The mask drops the alpha byte. Saved pixels are masked the same way before they are compared, so
// the alpha a loaded picture reports does not matter.
const QRgb topBandColour = qRgb(200, 30, 30) & RGB_MASK;
const QRgb lowBandColour = qRgb(20, 40, 220) & RGB_MASK;

// Two bands of 22 rows: stretched to 56 rows they meet near row 28.
QImage nokiaTopArea()
{
    return pattern(screenWidth, nokiaTopHeight,
                   [](int, int y) { return y < nokiaTopHeight / 2 ? topBandColour : lowBandColour; });
}

}  // namespace

// Each test puts Nokia pictures into a temporary workspace, composes them through the screen boxes
// and reads the resulting files back from the Siemens folder. Most checks go by firstDifference,
// whose empty string means that the region matches its source.
class ComposeTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can replace both before each test function and each data row;
    // no file or box state leaks from one to the next.
    std::unique_ptr<TestWorkspace> workspace;
    std::unique_ptr<ScreenBoxSet> screens;

    // The three numbers are the defaults of compose below, so the two must change together.
    void writeTheme(const QImage& background = nokiaBackground())
    {
        workspace->writeNokia(QStringLiteral("003"), nokiaTopArea());
        workspace->writeNokia(QStringLiteral("004"), background);
        workspace->writeNokia(QStringLiteral("005"), nokiaBottomBar());
    }

    // Repeated calls within one test use the same boxes, so whatever a run does to their size is
    // still there for the next one.
    ComposeResult compose(int picWidth, const QString& top = QStringLiteral("003"),
                          const QString& back = QStringLiteral("004"),
                          const QString& bottom = QStringLiteral("005"))
    {
        return composeScreens(screens->boxes(), workspace->programDir(), top, back, bottom, picWidth);
    }

private slots:
    void init()
    {
        workspace = std::make_unique<TestWorkspace>();
        screens = std::make_unique<ScreenBoxSet>(testBanner());
    }

    void savedPictures_data()
    {
        QTest::addColumn<int>("picWidth");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("fileSize");
        QTest::addColumn<QRect>("region");   // in the saved file
        QTest::addColumn<QImage>("source");
        // Saved pixel region.topLeft() + d must equal source pixel sourceAt + d. In the first row,
        // saved pixel (10, 5) must be qRgb(10, 17, 77); in the second, one column further right,
        // qRgb(11, 17, 77).
        QTest::addColumn<QPoint>("sourceAt");  // where the region comes from

        const QImage back = nokiaBackground();
        QTest::newRow("background at 176: rows 12..143")
            << 176 << "Siemens/Back.bmp" << QSize(176, 132) << QRect(0, 0, 176, 132) << back << QPoint(0, 12);
        QTest::newRow("background at 175: columns 1..175")
            << 175 << "Siemens/Back.bmp" << QSize(175, 132) << QRect(0, 0, 175, 132) << back << QPoint(1, 12);
        // The 68 rows of the top area are 56 rows stretched from the Nokia top picture and then
        // the 12 background rows that Back.bmp leaves out, so the two files together show the
        // background without a gap.
        QTest::newRow("top area rows 56..67 from background rows 0..11")
            << 176 << "Siemens/EidPic.bmp" << QSize(176, 68) << QRect(0, 56, 176, 12) << back << QPoint(0, 0);
        QTest::newRow("top area stays 176 wide at 175")
            << 175 << "Siemens/EidPic.bmp" << QSize(176, 68) << QRect(0, 56, 176, 12) << back << QPoint(0, 0);
        QTest::newRow("bottom bar")
            << 176 << "Siemens/Skin.bmp" << QSize(176, 20) << QRect(0, 0, 176, 20) << nokiaBottomBar() << QPoint(0, 0);
        QTest::newRow("boot strip")
            << 176 << "Siemens/Top.bmp" << QSize(176, 12) << QRect(0, 0, 176, 12) << testBanner() << QPoint(0, 0);
    }

    void savedPictures()
    {
        QFETCH(int, picWidth);
        QFETCH(QString, file);
        QFETCH(QSize, fileSize);
        QFETCH(QRect, region);
        QFETCH(QImage, source);
        QFETCH(QPoint, sourceAt);

        writeTheme();
        const ComposeResult result = compose(picWidth);
        QVERIFY2(result.ok(), qPrintable(stepName(result.step.failed)));
        // The label follows the requested width, not the width of the Nokia picture, which is 176
        // in all rows.
        QCOMPARE(result.backgroundLabel, picWidth == 176 ? QStringLiteral("<<176x132") : QStringLiteral("<<175x132"));

        const QImage saved = workspace->image(file);
        QCOMPARE(saved.size(), fileSize);
        QCOMPARE(firstDifference(saved, region, source, sourceAt), QString());
    }

    // Target row y comes from about source row y * 44 / 56. Row 24 maps to 18.9, inside the upper
    // band, and row 32 to 25.1, inside the lower one; rows 25 to 31 are left out because smoothing
    // may mix the colours there. Row 22 must still show the upper band: copied without stretching,
    // it would already be the first row of the lower one.
    void topAreaIsStretchedTo56Rows()
    {
        writeTheme();
        QVERIFY(compose(176).ok());
        const QImage saved = workspace->image(QStringLiteral("Siemens/EidPic.bmp"));
        // 22 source rows cover 28 target rows each; away from the seam the
        // bands are untouched by the smoothing.
        for (int y : {0, 10, 24}) {
            for (int x : {0, 90, 175})
                QCOMPARE(saved.pixel(x, y) & RGB_MASK, topBandColour);
        }
        for (int y : {32, 45, 55}) {
            for (int x : {0, 90, 175})
                QCOMPARE(saved.pixel(x, y) & RGB_MASK, lowBandColour);
        }
        // The seam itself moved from row 22 to about row 28.
        QVERIFY((saved.pixel(0, 22) & RGB_MASK) == topBandColour);
    }

    // The first run shrinks the background box to 175, and that box is used again. The second run
    // has to widen it and go back to source column 0; otherwise the file would stay narrow or keep
    // the one-column shift.
    void narrowThenWideWidensBack()
    {
        writeTheme();
        QVERIFY(compose(175).ok());
        QCOMPARE(screens->bacSe.width(), 175);
        QVERIFY(compose(176).ok());
        QCOMPARE(screens->bacSe.width(), 176);
        const QImage saved = workspace->image(QStringLiteral("Siemens/Back.bmp"));
        QCOMPARE(saved.size(), QSize(176, 132));
        QCOMPARE(firstDifference(saved, QRect(0, 0, 176, 132), nokiaBackground(), QPoint(0, 12)), QString());
    }

    void shortBackgroundLeavesBoxColour()
    {
        const int height = 100;
        writeTheme(nokiaBackground(height));
        QVERIFY(compose(176).ok());
        const QImage saved = workspace->image(QStringLiteral("Siemens/Back.bmp"));
        // Saved row 0 is source row 12, so the last of the 100 source rows lands on saved row 100
        // - 1 - 12 = 87. Rows 0 to 87 come from the picture, and the 44 rows from 88 to 131 must
        // show the box colour.
        const int lastSourceRow = height - 1 - backgroundRowOffset;
        QCOMPARE(firstDifference(saved, QRect(0, 0, 176, lastSourceRow + 1), nokiaBackground(height), QPoint(0, 12)),
                 QString());
        const QImage face = solid(176, 132, PictureBox::defaultFaceColor().rgb());
        QCOMPARE(firstDifference(saved, QRect(0, lastSourceRow + 1, 176, 132 - lastSourceRow - 1), face, QPoint(0, 0)),
                 QString());
    }

    void failureStopsAtItsStep_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<int>("failedStep");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("written");

        // The lists of written files record the order of the steps: the background is loaded and
        // saved first, then the top area and the boot strip, and the bottom bar last. A failure
        // keeps what earlier steps wrote, so reordering the steps changes these rows.
        const QStringList beforeBottom{"Back.bmp", "EidPic.bmp", "Top.bmp"};
        QTest::newRow("wrong Text5") << "003" << "004" << "777" << int(Step::LoadBottomBar) << "777" << beforeBottom;
        QTest::newRow("wrong Text3") << "777" << "004" << "005" << int(Step::LoadTopArea) << "777" << QStringList{"Back.bmp"};
        QTest::newRow("wrong Text4") << "003" << "777" << "005" << int(Step::LoadBackground) << "777" << QStringList{};
        // The number is used as typed: "4" is not padded to "004", although 004.bmp exists.
        QTest::newRow("no leading zeros") << "003" << "4" << "005" << int(Step::LoadBackground) << "4" << QStringList{};
        QTest::newRow("number with a slash") << "003" << "sub/004" << "005" << int(Step::LoadBackground) << "sub/004"
                                             << QStringList{};
        QTest::newRow("number with a backslash") << "003" << "sub\\004" << "005" << int(Step::LoadBackground)
                                                 << "sub\\004" << QStringList{};
        QTest::newRow("number climbing out") << "003" << "004" << "../005" << int(Step::LoadBottomBar) << "../005"
                                             << beforeBottom;
        QTest::newRow("empty number") << "" << "004" << "005" << int(Step::LoadTopArea) << "" << QStringList{"Back.bmp"};
    }

    void failureStopsAtItsStep()
    {
        QFETCH(QString, top);
        QFETCH(QString, back);
        QFETCH(QString, bottom);
        QFETCH(int, failedStep);
        QFETCH(QString, number);
        QFETCH(QStringList, written);

        writeTheme();
        // Pictures a path-like number could reach if it were joined as it is.
        QDir(workspace->path("Nokia")).mkpath(QStringLiteral("sub"));
        workspace->writeNokia(QStringLiteral("sub/004"), nokiaBackground());
        // This lies one level above the Nokia folder, just where "../005" would lead, so that row
        // fails because the number is refused and not because the file is absent.
        QVERIFY(nokiaBottomBar().save(workspace->path(QStringLiteral("005.bmp")), "BMP"));
        // The bottom bar is the last picture loaded and no row gets past that load, so these bytes
        // must survive in all of them.
        const QByteArray oldSkin("an earlier bottom bar");
        workspace->writeBytes(QStringLiteral("Siemens/Skin.bmp"), oldSkin);

        const ComposeResult result = compose(176, top, back, bottom);
        QCOMPARE(int(result.step.failed), failedStep);
        QCOMPARE(result.step.number, number);
        // The label is tied to the background alone: it is set even when a later step fails, and
        // empty when the background could not be loaded.
        QCOMPARE(result.backgroundLabel.isEmpty(), failedStep == int(Step::LoadBackground));
        for (const QString file : {"Back.bmp", "EidPic.bmp", "Top.bmp"})
            QCOMPARE(workspace->exists(QStringLiteral("Siemens/") + file), written.contains(file));
        QCOMPARE(workspace->bytes(QStringLiteral("Siemens/Skin.bmp")), oldSkin);
    }

    void saveFailureIsReported()
    {
        writeTheme();
        // The Nokia pictures are still there, so loading works and the first save is what fails.
        QVERIFY(QDir(workspace->path(QStringLiteral("Siemens"))).removeRecursively());
        const ComposeResult result = compose(176);
        QCOMPARE(result.step.failed, Step::SaveBackground);
        QVERIFY(result.step.path.endsWith(QStringLiteral("Siemens/Back.bmp")));
    }

    void existingFilesAreMatchedWithoutCase()
    {
        writeTheme();
        workspace->writeBytes(QStringLiteral("Siemens/top.bmp"), "old");
        workspace->writeBytes(QStringLiteral("Siemens/back.bmp"), "old");
        QVERIFY(compose(176).ok());
        // Sorting by name puts capitals before small letters, hence this order. The old files keep
        // their spelling and no second Back.bmp or Top.bmp appears next to them.
        const QStringList files = QDir(workspace->path(QStringLiteral("Siemens"))).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, (QStringList{"EidPic.bmp", "Skin.bmp", "back.bmp", "top.bmp"}));
        // The old content was no picture at all, so a readable size proves that the file was
        // overwritten.
        QCOMPARE(workspace->image(QStringLiteral("Siemens/top.bmp")).size(), QSize(176, 12));
    }
};

QTEST_MAIN(ComposeTest)
#include "tst_compose.moc"
