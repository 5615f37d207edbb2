// SPDX-License-Identifier: GPL-3.0-or-later
// `convert --pick size`: a theme whose pictures sit at other numbers than the
// defaults, with grey masks beside its icons, converts to the same bytes as
// with the numbers of the rule written out by hand.
#include "support/qtfiles.h"
#include "headlesstestsupport.h"

#include "mbm/mbm.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using headlesstest::convert;

namespace {

// Builds themes from the sample's own bitmaps, converts them, and checks the numbers chosen, the
// messages and the files written. The two theme writers decode the sample, assemble a vector of
// bitmaps and encode it to the path a test gives; a picture's number is its place in that vector,
// counted from 1. They return false when reading, decoding or writing fails, so a test verifies
// them before it converts anything. Runs that are refused for their numbers must also leave no
// output folder behind.
mbm::Bitmap greyMask(std::uint32_t width, std::uint32_t height)
{
    mbm::Bitmap mask;
    mask.mode = mbm::Mode::Gray2;
    mask.width = width;
    mask.height = height;
    // The buffer covers `height` rows of stride bytes each, with the product formed in size_t.
    mask.data.assign(std::size_t{mbm::stride(mask.mode, width)} * height, 0x0F);
    return mask;
}

// The sample's fifteen pictures re-stacked: two fillers, the bottom bar, the
// top area, the background, then per folder the small icon, a mask, the
// large icon, a mask.
bool writeShuffledTheme(const QString& path)
{
    const auto file = mbm::readFile(headlesstest::fsPath(headlesstest::samplePath()));
    if (!file.ok())
        return false;
    const auto store = mbm::decodeStore(file.value);
    if (!store.ok())
        return false;
    const auto& sample = store.value.bitmaps;
    // Takes a picture number, not an index: bitmap(1) is sample[0]. It returns a copy, so the
    // decoded store stays as it was.
    auto bitmap = [&](int number) { return sample[static_cast<size_t>(number - 1)]; };
    // The order here sets the new numbers: the sample's 005 becomes 003, its 003 becomes 004 and
    // its 004 becomes 005.
    std::vector<mbm::Bitmap> theme{bitmap(1), bitmap(2), bitmap(5), bitmap(3), bitmap(4)};
    // Entries at the same index in both arrays belong to one folder. The order is that of the icon
    // slots, not ascending, and the expected lists in the tests rely on it.
    const int small[] = {25, 55, 87, 79, 123, 99};
    const int large[] = {27, 57, 89, 81, 125, 101};
    // Five pictures come first and each pass adds four, so the small icon of pass k gets number 6
    // + 4k and the large one 8 + 4k. The last pass, k = 5, gives 026 and 028.
    for (int k = 0; k < 6; ++k) {
        theme.push_back(bitmap(small[k]));
        // The mask has the very size of a small icon, so size alone cannot tell them apart. The
        // pick has to pass over 007 and go on to 010 for the second small icon.
        theme.push_back(greyMask(42, 29));
        theme.push_back(bitmap(large[k]));
        theme.push_back(greyMask(44, 44));
    }
    const std::vector<std::uint8_t> bytes = mbm::encodeFileStore(theme, false);
    return mbm::writeFileAtomic(headlesstest::fsPath(path), bytes).error == mbm::Error::Ok;
}

// The sample's first ten bitmaps: no icon of either size among them.
bool writeSmallTheme(const QString& path)
{
    const auto file = mbm::readFile(headlesstest::fsPath(headlesstest::samplePath()));
    // When the read failed, a default-made result of the same type stands in, so decodeStore is
    // not run on a failed read. The next line therefore has to test both results.
    const auto store = file.ok() ? mbm::decodeStore(file.value) : decltype(mbm::decodeStore(file.value)){};
    if (!file.ok() || !store.ok())
        return false;
    // Copies pictures 001 to 010. The sample must hold at least ten, or the end iterator would lie
    // past the store.
    const std::vector<mbm::Bitmap> theme(store.value.bitmaps.begin(), store.value.bitmaps.begin() + 10);
    return mbm::writeFileAtomic(headlesstest::fsPath(path), mbm::encodeFileStore(theme, false)).error == mbm::Error::Ok;
}

}  // namespace

class PickTest : public QObject {
    Q_OBJECT
private slots:
    void pickingBySizeMakesTheSkinOfTheRulesNumbers()
    {
        QTemporaryDir dir;
        // The base name matters: it comes back as "shuffled.skin" among the compared files.
        const QString theme = dir.filePath(QStringLiteral("shuffled.mbm"));
        QVERIFY(writeShuffledTheme(theme));
        const auto picked = convert({QStringLiteral("convert"), theme, QStringLiteral("--pick"), QStringLiteral("size"),
                                     QStringLiteral("--verbose"), QStringLiteral("--out"), dir.filePath("picked")});
        QCOMPARE(picked.code, 0);
        QVERIFY2(picked.err.isEmpty(), qPrintable(picked.err));
        // These are the places writeShuffledTheme gave the pictures, with the masks at 007, 009
        // and so on left out.
        QVERIFY2(picked.out.contains(QStringLiteral("top 004, background 005, bottom 003, small icons "
                                                    "006,010,014,018,022,026, large icons 008,012,016,020,024,028")),
                 qPrintable(picked.out));
        // Names the same numbers without --pick and writes to a second folder, so that both
        // results exist side by side.
        const auto byHand = convert({QStringLiteral("convert"), theme, QStringLiteral("--top"), QStringLiteral("004"),
                                     QStringLiteral("--background"), QStringLiteral("005"), QStringLiteral("--bottom"),
                                     QStringLiteral("003"), QStringLiteral("--small-icons"),
                                     QStringLiteral("006,010,014,018,022,026"), QStringLiteral("--large-icons"),
                                     QStringLiteral("008,012,016,020,024,028"), QStringLiteral("--out"),
                                     dir.filePath("byhand")});
        QCOMPARE(byHand.code, 0);
        QVERIFY2(byHand.err.isEmpty(), qPrintable(byHand.err));
        for (const char* name : {"EidPic.mbm", "Backgroundimage.mbm", "Menu_Folders.mbm", "shuffled.skin"}) {
            const QByteArray one = readFile(dir.filePath(QStringLiteral("picked/") + QLatin1String(name)));
            // Two empty reads would compare equal, so the picked file must first be shown to have
            // content.
            QVERIFY2(!one.isEmpty(), name);
            QCOMPARE(one, readFile(dir.filePath(QStringLiteral("byhand/") + QLatin1String(name))));
        }
    }

    void pickingChangesNothingOnTheSample()
    {
        QTemporaryDir dir;
        const auto run = convert({QStringLiteral("convert"), headlesstest::samplePath(), QStringLiteral("--pick"),
                                  QStringLiteral("size"), QStringLiteral("--verbose"), QStringLiteral("--out"),
                                  dir.path()});
        QCOMPARE(run.code, 0);
        // In the sample the pick must arrive at the default numbers, the same ones
        // writeShuffledTheme takes its pictures from.
        QVERIFY2(run.out.contains(QStringLiteral("top 003, background 004, bottom 005, small icons "
                                                 "025,055,087,079,123,099, large icons 027,057,089,081,125,101")),
                 qPrintable(run.out));
    }

    void aNumberGivenByHandStaysAndAWrongSizeIsAWarning()
    {
        QTemporaryDir dir;
        const QString theme = dir.filePath(QStringLiteral("shuffled.mbm"));
        QVERIFY(writeShuffledTheme(theme));
        // In the shuffled theme 005 is the background picture, so this forces a picture of the
        // wrong height on the top area. The run still ends with 0, since a size mismatch only
        // warns.
        const auto run = convert({QStringLiteral("convert"), theme, QStringLiteral("--pick"), QStringLiteral("size"),
                                  QStringLiteral("--top"), QStringLiteral("005"), QStringLiteral("--verbose"),
                                  QStringLiteral("--out"), dir.filePath("out")});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QStringLiteral("top 005,")), qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("warning: picture 005 for the top area is 176 x 144, not 176 x 44")),
                 qPrintable(run.err));
        // The top area already holds 005, so the pick does not use it a second time and the
        // background is left without a match.
        QVERIFY2(run.err.contains(QStringLiteral("no picture of the right size for: background")), qPrintable(run.err));
    }

    void badPickOrNumbersAreRefusedBeforeAnything_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("pick by what") << QStringList{"--pick", "colour"} << "--pick knows only \"size\"";
        // A picture number needs its leading zeros: "003" would be accepted in form, "3" is not.
        QTest::newRow("short number") << QStringList{"--top", "3"} << "--top: \"3\" is not a picture number";
        // One past the highest number the option accepts, whatever the theme holds.
        QTest::newRow("past the names") << QStringList{"--bottom", "1040"} << "001 ... 1039";
        // Well formed and within the general range, but one past the sample's 140 pictures.
        QTest::newRow("past the theme") << QStringList{"--background", "141"} << "it has 140 (001 ... 140)";
    }
    void badPickOrNumbersAreRefusedBeforeAnything()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const auto run = convert(QStringList{QStringLiteral("convert"), headlesstest::samplePath(),
                                             QStringLiteral("--out"), dir.filePath("out")} +
                                 arguments);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // The output folder is a path that did not exist before the run, so its absence shows that
        // nothing was written.
        QVERIFY(!QFileInfo::exists(dir.filePath("out")));
    }

    // A role the pick cannot fill keeps its default number, which must name
    // a bitmap too: checked with the others, before any theme is converted.
    void aDefaultThePickFallsBackToIsCheckedBeforeAnything()
    {
        QTemporaryDir dir;
        const QString small = dir.filePath(QStringLiteral("small.mbm"));
        QVERIFY(writeSmallTheme(small));
        // The good sample comes first on purpose. If themes were checked one by one as they are
        // converted, its output would already exist when the small theme is refused.
        const auto run = convert({QStringLiteral("convert"), headlesstest::samplePath(), small, QStringLiteral("--pick"),
                                  QStringLiteral("size"), QStringLiteral("--out"), dir.filePath("out")});
        QCOMPARE(run.code, 2);
        // The theme has ten pictures and none of 42 x 29, so the pick falls back to 025, which is
        // past 010. The message must open with the path of the theme at fault, not the first one
        // given.
        QVERIFY2(run.err.startsWith(QStringLiteral("skinbridge: ") + small + QStringLiteral(": no 42 x 29 picture left for the small icon 1, and its default "
                                                           "025 names no picture of this theme; it has 10 (001 ... 010)")),
                 qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("out")));

        // Without the pick the default is named as one, not as if typed.
        const auto unpicked = convert({QStringLiteral("convert"), small, QStringLiteral("--out"), dir.filePath("out")});
        QCOMPARE(unpicked.code, 2);
        QVERIFY2(unpicked.err.contains(QStringLiteral(": the small icon 1's default number 025 (--small-icons) names no "
                                                      "picture of this theme; it has 10")),
                 qPrintable(unpicked.err));
        QVERIFY(!QFileInfo::exists(dir.filePath("out")));

        // Too short for the numbers because it is damaged: called damaged.
        QByteArray bytes = readFile(small);
        auto word = [&bytes](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        // The word at byte 16 gives the position of a table, and the table's second word, four
        // bytes in, gives the position of the first bitmap's record.
        const quint32 firstRecord = word(static_cast<int>(word(16)) + 4);
        // Overwrites four bytes in place, so the file keeps its length and its other offsets still
        // hold.
        qToLittleEndian<quint32>(0xFFFFFFFFu, bytes.data() + firstRecord + 8);  // its width
        QVERIFY(writeFile(small, bytes));
        const auto damaged = convert({QStringLiteral("convert"), small, QStringLiteral("--out"), dir.filePath("out")});
        // The theme is still too short for 025, which alone would give 2. Code 1 shows that damage
        // is reported ahead of the missing number.
        QCOMPARE(damaged.code, 1);
        QVERIFY2(damaged.err.contains(QStringLiteral("not a readable theme: bitmap 1: bad dimensions")),
                 qPrintable(damaged.err));
    }
};

QTEST_GUILESS_MAIN(PickTest)
#include "tst_pick.moc"
