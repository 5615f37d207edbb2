// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion in memory gives the very bytes of the file road (unpack into
// a workspace, compose, import, save, pack with the converter), refuses a
// theme's oversized pictures by their size before decoding them, and reports
// a number that names no bitmap as the file road's load step does.
#include "cli/headless_preview.h"
#include "converter/inprocessrunner.h"
#include "converter/unpackcommand.h"
#include "engine/engine.h"
#include "engine/savedpicture.h"
#include "export/packaging.h"
#include "import/banner.h"
#include "import/compose.h"
#include "import/icons.h"
#include "picture/picturebmp.h"
#include "support/largetheme.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {

// The path is fixed at build time and the file may not exist, so tests that need the sample check
// for it and skip.
QString samplePath()
{
    return QStringLiteral(SKINBRIDGE_SAMPLE_MBM);
}

// Returns an empty vector when the file can't be opened, so a missing file and an empty one look
// the same to callers. They have to test for emptiness themselves.
std::vector<std::uint8_t> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// What the window's road leaves: the outputs, the preview of its boxes, or
// the step where it stopped.
struct FileRoadResult {
    // Stays at its default, which ok() accepts, unless a step stops the road. The early returns
    // then leave files and preview empty.
    StepResult failed;
    SkinFiles files;
    QImage preview;
};

// The window's steps, file by file, with the converter run in-process.
FileRoadResult runFileRoad(const QString& themePath, const EngineChoices& choices)
{
    FileRoadResult road;
    QTemporaryDir workspace;
    const QString dir = workspace.path();
    // QFile::copy does not create folders, so both trees must exist before the theme is copied in.
    QDir(dir).mkpath(QStringLiteral("Nokia"));
    QDir(dir).mkpath(QStringLiteral("Siemens/Menu"));
    if (!QFile::copy(themePath, dir + QStringLiteral("/Nokia/Temp.mbm")) ||
        !writeUnpackCommandFile(dir + QStringLiteral("/Nokia/un.txt"))) {
        // Only the step is set here. The number and slot keep their defaults, because no picture
        // has been looked up yet.
        road.failed.failed = Step::CopySkin;
        return road;
    }
    InProcessRunner runner;
    // The callback drops the converter's result, so an unpack that fails shows up only when a
    // later step misses a bitmap file. The next lines read the unpacked files at once, so start()
    // must have finished its work by the time it returns.
    runner.start({}, unpackArguments(), dir, [](const ConverterResult&) {});

    ScreenBoxSet screens(bootBanner());
    IconBoxSet icons;
    const PictureNumbers& numbers = choices.numbers;
    // Screens come before icons, and icons are imported only if the screens composed. The failure
    // kept is therefore the first one in that order, and the engine's answer is compared with it.
    const ComposeResult composed =
        composeScreens(screens.boxes(), dir, numbers.top, numbers.background, numbers.bottom, choices.picWidth);
    road.failed = composed.step;
    if (road.failed.ok())
        road.failed = importIcons(icons.slotPointers(), icons.bd, dir, numbers.iconNumbers());
    if (!road.failed.ok())
        return road;

    bool packed = false;
    // The callback writes to a local by reference and the flag is read on the next line, so
    // packSkin has to call it before returning. If a pack failure is listed, packed stays false
    // and finishSkin is skipped, though road.failed may still be ok.
    road.failed = packSkin(runner, {}, dir, screens.boxes(), icons.slotPointers(), icons.bd1,
                           [&packed](const std::vector<PackFailure>& failures) { packed = failures.empty(); });
    if (road.failed.ok() && packed)
        road.failed = finishSkin(dir, QStringLiteral("abc"));
    // The bytes are copied into memory here because the temporary workspace is deleted when this
    // function returns.
    road.files = {readBytes(dir + QStringLiteral("/EidPic.mbm")), readBytes(dir + QStringLiteral("/Backgroundimage.mbm")),
                  readBytes(dir + QStringLiteral("/Menu_Folders.mbm")), readBytes(dir + QStringLiteral("/abc.skin"))};
    // Drawn from the same boxes that were packed, with the function inputsFor() hands to the
    // engine, so the two previews can be compared directly.
    road.preview = skinPreview(screens.boxes(), icons.slotPointers());
    return road;
}

// The theme name is what the engine's error messages start with, as the expected texts below show.
EngineInputs inputsFor(const EngineChoices& choices, const QString& themeName = QStringLiteral("sample.mbm"))
{
    return {themeName, choices, skinPreview};
}

// The numbers all lie within the sample's 140 bitmaps, so the load does not stop at a missing
// picture. What they vary is how well a picture fits its place.
EngineChoices otherNumbers(int picWidth)
{
    EngineChoices choices;
    choices.picWidth = picWidth;
    // A background as the top area (clipped), a top area as the background
    // (too short), an 18-row bar, icons too large, too small, repeated, and
    // masks as icons.
    choices.numbers.top = QStringLiteral("004");
    choices.numbers.background = QStringLiteral("003");
    choices.numbers.bottom = QStringLiteral("006");
    choices.numbers.smallIcons = {QStringLiteral("128"), QStringLiteral("026"), QStringLiteral("030"),
                                  QStringLiteral("025"), QStringLiteral("025"), QStringLiteral("140")};
    choices.numbers.largeIcons = {QStringLiteral("001"), QStringLiteral("021"), QStringLiteral("128"),
                                  QStringLiteral("133"), QStringLiteral("009"), QStringLiteral("057")};
    return choices;
}

// The figure is a high-water mark for the whole process, counted in KiB on Linux, and it never
// falls. A difference of two readings shows only growth beyond the earlier peak, so a test that
// ran before with a higher peak would hide it.
long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes four bytes, lowest first: 2049 (0x801) becomes 01 08 00 00. There is no bounds check, so
// at + 4 must not exceed the size of the vector.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A theme of three small 16-bit bitmaps whose third claims to be
// `width` x `height`, its stream left as it was: a few hundred bytes.
std::vector<std::uint8_t> themeClaiming(std::uint32_t width, std::uint32_t height)
{
    std::vector<mbm::Bitmap> bitmaps(3);
    for (mbm::Bitmap& bitmap : bitmaps) {
        bitmap.width = 20;
        bitmap.height = 4;
        bitmap.data.assign(mbm::stride(bitmap.mode, 20) * 4, 0x5A);
    }
    std::vector<std::uint8_t> theme = mbm::encodeFileStore(bitmaps, true);
    // The encoded store is indexed to find where the third header landed, so no offset into the
    // file is hard-coded. at(2) throws if the index holds fewer than three records.
    const auto index = mbm::indexStore(theme);
    const std::size_t third = index.value.records.at(2).headerOffset;
    // Width and height sit 8 and 12 bytes into the bitmap header. Only these two fields change, so
    // the header now disagrees with the pixel data behind it.
    put32(theme, third + 8, width);
    put32(theme, third + 12, height);
    return theme;
}

}  // namespace

// Lets EngineChoices be a column type for addColumn and QFETCH. The macro specialises a Qt
// template, so it must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(EngineChoices)

class EngineTest : public QObject {
    Q_OBJECT

private slots:
    // First, so the peak it measures is its own.
    void aHugePictureIsRefusedByItsSizeWithLittleMemory()
    {
        // Decoded at two bytes a pixel, this claim would need 20 GB, so a decode before the size
        // check could not go unnoticed.
        const std::vector<std::uint8_t> theme = themeClaiming(100000, 100000);
        QVERIFY(theme.size() < 400);
        EngineChoices choices;
        const long before = peakResidentKiB();
        const EngineResult result = convertThemeInMemory(theme, inputsFor(choices, QStringLiteral("themes/huge.mbm")));
        const long grown = peakResidentKiB() - before;

        QCOMPARE(result.failure, EngineFailure::PictureTooLarge);
        // The third bitmap is picture 003, which the default choices use for the top area. That is
        // why untouched choices reach the oversized one.
        QCOMPARE(result.error, QStringLiteral("themes/huge.mbm: picture 003 for the top area is larger than a skin can use "
                                              "(100000 x 100000; at most 2048 x 2048)"));
        QVERIFY(result.files.skin.empty());
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
    }

    // The failure column is an int because the enum is not registered as a metatype. The rows cast
    // it, and refusals() casts the result the same way.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::addColumn<QString>("top");
        QTest::addColumn<qulonglong>("maxBytes");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("error");

        const auto bytes = [](const std::vector<std::uint8_t>& theme) {
            return QByteArray(reinterpret_cast<const char*>(theme.data()), qsizetype(theme.size()));
        };
        // Empty when the sample has not been built. Only the row that uses it is then skipped; the
        // synthetic themes still run.
        const QByteArray sample = bytes(readBytes(samplePath()));
        // 64 << 20 is 67108864, the byte count quoted in the budget message below.
        const qulonglong plenty = qulonglong{64} << 20;
        QTest::newRow("a picture one pixel too wide")
            << bytes(themeClaiming(2049, 4)) << "003" << plenty << int(EngineFailure::PictureTooLarge)
            << "t.mbm: picture 003 for the top area is larger than a skin can use (2049 x 4; at most 2048 x 2048)";
        // Nobody asked for it, yet the theme is refused, as unpacking it refuses it.
        QTest::newRow("a huge picture nobody uses")
            << bytes(themeClaiming(20000, 20000)) << "002" << plenty << int(EngineFailure::BadTheme)
            << "t.mbm: not a readable theme: bitmap 3: decompression error (3 bytes cannot fill 800000000)";
        QTest::newRow("not a theme") << QByteArray("not a theme at all") << "003" << plenty
                                     << int(EngineFailure::BadTheme) << "t.mbm: not a readable theme: bad UID";
        // 176 x 144 + 176 x 20 + 176 x 44 at 4 bytes a pixel, and one more picture.
        // Four of 16 MiB fill the 64 MiB; the next one passes it, small as
        // it is, and is named as the one that did, with the largest, which
        // is the one to change.
        QTest::newRow("pictures past the budget in all")
            << largetheme::themeWithLargestPictures({3, 4, 5, 25}) << "003" << plenty << int(EngineFailure::PictureTooLarge)
            << "t.mbm: picture 055 for small icon 2 (8 x 8) takes the pictures the skin uses past 67108864 bytes "
               "(the largest: picture 004 for the background, 2048 x 2048)";
        // 4 * 176 * 208 = 146432 bytes is exactly what the three screen pictures take. Reaching
        // the limit is allowed, so the blame falls on the first small icon, whose 42 x 29 x 4 =
        // 4872 bytes go past it.
        QTest::newRow("pictures past the byte budget")
            << sample << "003" << qulonglong(4 * 176 * (144 + 20 + 44)) << int(EngineFailure::PictureTooLarge)
            << "t.mbm: picture 025 for small icon 1 (42 x 29) takes the pictures the skin uses past 146432 bytes "
               "(the largest: picture 004 for the background, 176 x 144)";
    }

    void refusals()
    {
        QFETCH(QByteArray, theme);
        QFETCH(QString, top);
        QFETCH(qulonglong, maxBytes);
        QFETCH(int, failure);
        QFETCH(QString, error);
        if (theme.isEmpty())
            QSKIP("the sample theme has not been built");
        EngineChoices choices;
        choices.numbers.top = top;
        // A top other than 003 means that the row wants the third bitmap unused. The whole set is
        // replaced with 001 and 002, since the default numbers would point past a theme of three
        // bitmaps.
        if (top != QStringLiteral("003"))
            choices.numbers = PictureNumbers{QStringLiteral("002"), QStringLiteral("001"), QStringLiteral("001"),
                                             QStringList(6, QStringLiteral("001")), QStringList(6, QStringLiteral("002"))};
        // Only the byte budget varies by row. The 2048 x 2048 limit on a single picture keeps its
        // default.
        EngineLimits limits;
        limits.maxBytes = maxBytes;
        const auto* data = reinterpret_cast<const std::uint8_t*>(theme.constData());
        const EngineResult result = convertThemeInMemory({data, size_t(theme.size())},
                                                         inputsFor(choices, QStringLiteral("t.mbm")), limits);
        QCOMPARE(int(result.failure), failure);
        QCOMPARE(result.error, error);
        // The reason is the error without its theme name prefix, so the two texts must not drift
        // apart.
        QCOMPARE(QStringLiteral("t.mbm: ") + result.reason, error);
    }

    // Crosses both picture widths, 175 and 176, with the default numbers and the awkward ones.
    void theFileRoadsBytes_data()
    {
        QTest::addColumn<EngineChoices>("choices");
        EngineChoices defaults;
        QTest::newRow("176, default numbers") << defaults;
        defaults.picWidth = 175;
        QTest::newRow("175, default numbers") << defaults;
        QTest::newRow("176, other numbers") << otherNumbers(176);
        QTest::newRow("175, other numbers") << otherNumbers(175);
    }

    void theFileRoadsBytes()
    {
        QFETCH(EngineChoices, choices);
        if (!QFile::exists(samplePath()))
            QSKIP("the sample theme has not been built");
        // Until every saved picture carries its own resolution, the file road
        // takes QImage's default, which this platform must make the pinned one.
        QCOMPARE(QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX(), pictureDotsPerMetre);

        // The reference run must succeed first, or the comparison would be against files that were
        // never written.
        const FileRoadResult road = runFileRoad(samplePath(), choices);
        QVERIFY2(road.failed.ok(), qPrintable(stepName(road.failed.failed)));
        const EngineResult engine = convertThemeInMemory(readBytes(samplePath()), inputsFor(choices));
        QVERIFY2(engine.ok(), qPrintable(engine.error));

        // Two empty vectors compare equal, so this makes sure that there is real output to
        // compare.
        QVERIFY(!road.files.eidPic.empty());
        QVERIFY(engine.files.eidPic == road.files.eidPic);
        QVERIFY(engine.files.backgroundImage == road.files.backgroundImage);
        QVERIFY(engine.files.menuFolders == road.files.menuFolders);
        QVERIFY(engine.files.skin == road.files.skin);
        QCOMPARE(engine.preview, road.preview);
    }

    // The file road stops at the first load that finds no unpacked file;
    // the engine names the same step, number and slot.
    void numbersThatNameNoBitmap_data()
    {
        QTest::addColumn<EngineChoices>("choices");
        QTest::addColumn<QString>("error");
        // Starts from the default choices and lets the row change what it needs, so the failure
        // comes from the changed number and not from the rest.
        const auto with = [](auto change) {
            EngineChoices choices;
            change(choices.numbers);
            return choices;
        };
        // 141 is a well-formed number just past the last bitmap, so the message gives the theme's
        // count. Numbers the unpacking could never produce get the other wording.
        QTest::newRow("past the theme's count") << with([](PictureNumbers& n) { n.background = QStringLiteral("141"); })
                                                << "sample.mbm: no picture 141 for the background: the theme holds 140 bitmaps";
        QTest::newRow("past every number the unpacking names")
            << with([](PictureNumbers& n) { n.top = QStringLiteral("1040"); })
            << "sample.mbm: no picture 1040 for the top area: the theme's bitmaps are numbered 001, 002, ...";
        // Numbers are matched as names, not as values: 5 is not 005, even though picture 005
        // exists.
        QTest::newRow("without its leading zeros") << with([](PictureNumbers& n) { n.bottom = QStringLiteral("5"); })
                                                   << "sample.mbm: no picture 5 for the bottom bar: the theme's bitmaps are "
                                                      "numbered 001, 002, ...";
        // Index 2 in the list is large icon 3 in the message, because slots are counted from one
        // there.
        QTest::newRow("a zero too many") << with([](PictureNumbers& n) { n.largeIcons[2] = QStringLiteral("0089"); })
                                         << "sample.mbm: no picture 0089 for large icon 3: the theme's bitmaps are "
                                            "numbered 001, 002, ...";
        QTest::newRow("the later of two wrong ones is not reached")
            << with([](PictureNumbers& n) {
                   // Small icons are looked up before large ones, so 200 at index 4 is reported as
                   // small icon 5 and the malformed x is never mentioned.
                   n.smallIcons[4] = QStringLiteral("200");
                   n.largeIcons[0] = QStringLiteral("x");
               })
            << "sample.mbm: no picture 200 for small icon 5: the theme holds 140 bitmaps";
        // Numbering starts at 001, so 000 has the right length but still names nothing.
        QTest::newRow("zero") << with([](PictureNumbers& n) { n.top = QStringLiteral("000"); })
                              << "sample.mbm: no picture 000 for the top area: the theme's bitmaps are numbered 001, 002, ...";
    }

    void numbersThatNameNoBitmap()
    {
        QFETCH(EngineChoices, choices);
        QFETCH(QString, error);
        if (!QFile::exists(samplePath()))
            QSKIP("the sample theme has not been built");
        // This road is expected to fail, so its ok() is not checked. Its step, number and slot
        // serve as the expected values below.
        const FileRoadResult road = runFileRoad(samplePath(), choices);
        const EngineResult engine = convertThemeInMemory(readBytes(samplePath()), inputsFor(choices));
        QCOMPARE(engine.failure, EngineFailure::MissingPicture);
        QCOMPARE(engine.error, error);
        QCOMPARE(engine.step.failed, road.failed.failed);
        QCOMPARE(engine.step.number, road.failed.number);
        QCOMPARE(engine.step.slot, road.failed.slot);
    }

    // The engine skips writing and parsing the BMP the window saves; what it
    // packs must be what the converter would read from that BMP.
    void savedPicturesAreWhatTheirBmpHolds()
    {
        // Unequal sides such as 2 x 3 and 3 x 2 would expose swapped dimensions or a wrong row
        // length, and 1 x 1 is the smallest case.
        for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(3, 2), QSize(5, 7), QSize(175, 132), QSize(44, 44)}) {
            QImage picture(size, QImage::Format_RGB32);
            // Each pixel depends on its position, so a flipped or shifted row changes the result.
            // Values above 255 are fine, since qRgb keeps the low eight bits: at x = 174, 37 * 174
            // = 6438 gives 38.
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    picture.setPixel(x, y, (x + y) % 3 == 0 ? qRgb(128, 128, 128) : qRgb(37 * x, 255 - 11 * y, x ^ y));
            // Held in a named variable because readBmp is given a view into these bytes, not a
            // copy.
            const QByteArray bmp = pictureBmpBytes(picture);
            const auto read = mbm::readBmp({reinterpret_cast<const std::uint8_t*>(bmp.constData()), size_t(bmp.size())});
            QVERIFY(read.ok());
            const mbm::Image saved = savedPicture(picture);
            QCOMPARE(saved.width, read.value.width);
            QCOMPARE(saved.height, read.value.height);
            // The resolution is part of the comparison too, because a BMP carries it beside the
            // pixels.
            QCOMPARE(saved.xPelsPerMetre, read.value.xPelsPerMetre);
            QCOMPARE(saved.yPelsPerMetre, read.value.yPelsPerMetre);
            QVERIFY(saved.argb == read.value.argb);
        }
    }

    void numbersAreTheUnpackingsNames()
    {
        for (int n = 1; n <= unpackBitmapCount; ++n) {
            // Cuts six characters off the front and four off the end, so a name of the form
            // Nokia/004.bmp leaves 004, whose index must be 3.
            const QString number = unpackBitmapName(n).mid(6).chopped(4);
            QCOMPARE(bitmapIndexOfNumber(number), std::optional<std::uint32_t>(std::uint32_t(n - 1)));
        }
        // Near misses that a lenient integer parse could take for a number: missing or extra
        // zeros, spaces, signs, trailing letters. 1040 is plain digits but lies past the last
        // number the unpacking names.
        for (const char* other : {"", "1", "01", "0001", "1040", "12a", " 001", "001 ", "+001", "-001"})
            QVERIFY2(!bitmapIndexOfNumber(QString::fromLatin1(other)), other);
        // Unicode counts these as decimal digits, so a check built on QChar::isDigit would let
        // them through. Only ASCII digits may match.
        QVERIFY(!bitmapIndexOfNumber(QStringLiteral("\u0660\u0660\u0661")));  // Arabic-Indic digits
    }
};

int main(int argc, char** argv)
{
    // Created before the test object, so it exists while the tests handle images and outlives
    // them. The value returned from qExec becomes the exit code, nonzero when a test fails.
    QGuiApplication app(argc, argv);
    EngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_engine.moc"
