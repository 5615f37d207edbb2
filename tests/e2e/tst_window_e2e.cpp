// SPDX-License-Identifier: GPL-3.0-or-later
// From a theme to a skin in the window: the sample theme is loaded, composed,
// its icons imported and the skin saved, with the real converter; then every
// output is unpacked again and checked bitmap by bitmap.
#include "support/qtfiles.h"
#include "e2esupport.h"
#include "support/fakes.h"

#include "app/form1.h"
#include "converter/converterprogram.h"
#include "converter/processrunner.h"
#include "mbm/mbm.h"
#include "widgets/pictureboxwidget.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// `image` as the converter stores it at 16 bits per pixel and unpacks it.
QImage at16Bit(const QImage& image)
{
    mbm::Image plain;
    plain.width = std::uint32_t(image.width());
    plain.height = std::uint32_t(image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            plain.argb.push_back(image.pixel(x, y) | 0xFF000000u);
    // Encoding and decoding with the library cuts the colours down to what 16 bits can hold. An
    // unpacked bitmap compared with the original picture would differ by that rounding alone.
    const mbm::Image back = mbm::toImage(mbm::fromImage(plain, mbm::Mode::Color64K));
    QImage result(int(back.width), int(back.height), QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            result.setPixel(x, y, back.argb[size_t(y) * back.width + size_t(x)] | 0xFF000000u);
    return result;
}

// Serves both sides of the comparison: what a file holds and what the test expects it to hold.
struct Stored {
    mbm::Mode mode;
    QSize size;
};

// A file that cannot be read or decoded gives an empty list, which the callers notice as a wrong
// count.
std::vector<Stored> storedBitmaps(const QString& path)
{
    const auto bytes = mbm::readFile(path.toStdString());
    if (!bytes)
        return {};
    const auto store = mbm::decodeStore(bytes.value);
    if (!store)
        return {};
    std::vector<Stored> bitmaps;
    for (const mbm::Bitmap& bitmap : store.value.bitmaps)
        bitmaps.push_back({bitmap.mode, QSize(int(bitmap.width), int(bitmap.height))});
    return bitmaps;
}

// True when `unpacked` equals the part of `source` at `offset` after the
// 16-bit conversion; otherwise `what` names the first differing pixel.
bool same16Bit(const QImage& unpacked, const QImage& source, QPoint offset, QString* what)
{
    // The compared area takes its size from `unpacked`, so the source may be larger. The sizes
    // themselves are checked through storedBitmaps().
    const QImage expected = at16Bit(source.copy(QRect(offset, unpacked.size())));
    for (int y = 0; y < unpacked.height(); ++y) {
        for (int x = 0; x < unpacked.width(); ++x) {
            // Only red, green and blue count; the top byte is dropped on both sides.
            const QRgb got = unpacked.pixel(x, y) & 0xFFFFFFu;
            const QRgb want = expected.pixel(x, y) & 0xFFFFFFu;
            if (got != want) {
                *what = QStringLiteral("pixel (%1, %2) is %3, not %4")
                            .arg(x)
                            .arg(y)
                            .arg(got, 6, 16, QLatin1Char('0'))
                            .arg(want, 6, 16, QLatin1Char('0'));
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, so each one works in a
// program folder and window of its own, and no test sees files saved by another.
class TestWindowEndToEnd : public e2e::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sampleThemeBecomesASkin();
    void narrowBackgroundIsPackedAtItsWidth();
    void failingConverterLeavesNoSkin();

private:
    void save(const QString& skinName);
    // Unpacks `file` with our converter into `count` numbered BMPs.
    QList<QImage> unpack(const QString& file, int count);

    // The build's program folder, the source of the copies; the window runs on programDir_ in a
    // temporary folder.
    QString sourceDir_;
};

void TestWindowEndToEnd::initTestCase()
{
    sourceDir_ = QStringLiteral(SKINBRIDGE_PROGRAM_DIR);
    // Stops with a clear message here; otherwise each test would fail in init() when the copying
    // fails.
    QVERIFY2(QFileInfo::exists(converterProgram(sourceDir_)) && QFileInfo::exists(sourceDir_ + QStringLiteral("/sample.mbm")),
             "bmconv and sample.mbm are not built into the program folder");
}

void TestWindowEndToEnd::init()
{
    // A folder name with a space in it, as a user's may have.
    QVERIFY(openWindow(QStringLiteral("program folder")));
}

void TestWindowEndToEnd::cleanup()
{
    closeWindow();
}

// Returns once the click is handled. The converter runs on from the event loop, so a caller has to
// wait for the skin or for a message.
void TestWindowEndToEnd::save(const QString& skinName)
{
    control<QLineEdit>("Text1")->setText(skinName);
    form_->Command3_Click();
}

QList<QImage> TestWindowEndToEnd::unpack(const QString& file, int count)
{
    QDir(programDir_).mkdir(QStringLiteral("check"));
    // File names stay relative, with the program folder as working directory, so the space in that
    // folder's name does not get into the arguments.
    QStringList arguments{QStringLiteral("/u"), file};
    for (int n = 1; n <= count; ++n)
        arguments << QStringLiteral("check/%1-%2.bmp").arg(QFileInfo(file).baseName()).arg(n);
    QProcess converter;
    converter.setWorkingDirectory(programDir_);
    converter.start(converterProgram(programDir_), arguments);
    // An empty list stands for a converter that timed out or failed; the callers' size checks turn
    // it into a test failure.
    if (!converter.waitForFinished(e2e::slowStepMs) || converter.exitCode() != 0)
        return {};
    QList<QImage> images;
    // The switch and the input file come first in the list, so output n is at index n + 1.
    for (int n = 1; n <= count; ++n)
        images << QImage(path(arguments[n + 1])).convertToFormat(QImage::Format_RGB32);
    return images;
}

void TestWindowEndToEnd::sampleThemeBecomesASkin()
{
    loadSample();
    save(QStringLiteral("abc"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path(QStringLiteral("abc.skin"))), e2e::slowStepMs);
    QVERIFY(messages_.shown.isEmpty());
    // The skin's appearance alone is not taken as the end of the work: the outputs are read only
    // once PackMnu.txt is gone as well.
    QTRY_VERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    // The skin must be a byte for byte copy of the packed Siemens/Temp.mbm.
    QCOMPARE(readFile(path(QStringLiteral("abc.skin"))), readFile(path(QStringLiteral("Siemens/Temp.mbm"))));

    const mbm::Mode c16 = mbm::Mode::Color64K;
    const mbm::Mode bit1 = mbm::Mode::Gray2;
    const QSize mask(1, 1);
    struct Expected { const char* file; std::vector<Stored> bitmaps; };
    std::vector<Stored> menu;
    // Each of the six folders adds four bitmaps: a small icon, its mask, a large icon and its
    // mask, 24 in all.
    for (int k = 0; k < 6; ++k) {
        menu.push_back({c16, {42, 29}});
        menu.push_back({bit1, {42, 29}});
        menu.push_back({c16, {44, 44}});
        menu.push_back({bit1, {44, 44}});
    }
    const Expected outputs[] = {
        {"EidPic.mbm", {{c16, {176, 12}}, {c16, {176, 68}}, {c16, {176, 68}}, {c16, {176, 68}}, {c16, {176, 68}}}},
        {"Backgroundimage.mbm", {{c16, {176, 132}}, {bit1, mask}}},
        {"abc.skin", {{c16, {176, 20}}, {bit1, mask}, {bit1, mask}, {bit1, mask}, {bit1, mask}}},
        {"Menu_Folders.mbm", menu},
    };
    for (const Expected& output : outputs) {
        const std::vector<Stored> stored = storedBitmaps(path(QLatin1String(output.file)));
        // The counts must agree before the loop uses one index for both lists.
        QCOMPARE(stored.size(), output.bitmaps.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            QVERIFY2(stored[i].mode == output.bitmaps[i].mode, output.file);
            QCOMPARE(stored[i].size, output.bitmaps[i].size);
        }
    }

    QString what;
    const QImage nokiaBack = QImage(path(QStringLiteral("Nokia/004.bmp"))).convertToFormat(QImage::Format_RGB32);
    const QList<QImage> background = unpack(QStringLiteral("Backgroundimage.mbm"), 2);
    QCOMPARE(background.size(), 2);
    // The packed background is 132 rows high and starts at row 12, so it covers rows 12 to 143 of
    // 004.bmp.
    QVERIFY2(same16Bit(background[0], nokiaBack, {0, 12}, &what), qPrintable(what));

    const QList<QImage> eidPic = unpack(QStringLiteral("EidPic.mbm"), 5);
    QCOMPARE(eidPic.size(), 5);
    // The expected pictures are taken from the window's own boxes, so this compares what was
    // packed with what the user saw.
    const QImage top = control<PictureBoxWidget>("Topt")->box().image();
    const QImage area = control<PictureBoxWidget>("EidPicSe")->box().image();
    QVERIFY2(same16Bit(eidPic[0], top, {}, &what), qPrintable(what));
    // The four bitmaps after the first all hold the same picture.
    for (int i = 1; i < 5; ++i)
        QVERIFY2(same16Bit(eidPic[i], area, {}, &what), qPrintable(what));

    const QList<QImage> bar = unpack(QStringLiteral("abc.skin"), 5);
    QCOMPARE(bar.size(), 5);
    // Only the first bitmap is a picture; the other four are the one-pixel masks already checked
    // by mode and size.
    QVERIFY2(same16Bit(bar[0], control<PictureBoxWidget>("WldSe")->box().image(), {}, &what), qPrintable(what));

    const QList<QImage> icons = unpack(QStringLiteral("Menu_Folders.mbm"), 24);
    QCOMPARE(icons.size(), 24);
    int opaque = 0;
    for (int k = 0; k < 6; ++k) {
        for (const char* kind : {"FdM", "FdX"}) {
            const QByteArray name = kind + QByteArray::number(k + 1);
            const QImage slot = control<PictureBoxWidget>(name.constData())->box().image();
            // For k = 2 the slot FdX3 gives 4 * 2 + 2 = 10, with its mask at 11; FdM3 gives 8 and
            // 9.
            const int index = 4 * k + (kind[2] == 'M' ? 0 : 2);
            QVERIFY2(same16Bit(icons[index], slot, {}, &what), qPrintable(name + ": " + what));
            const QImage& maskImage = icons[index + 1];
            // The slot's top left pixel sets the transparent colour, so an icon must not reach
            // into that corner.
            const QRgb key = slot.pixel(0, 0);
            for (int y = 0; y < slot.height(); ++y) {
                for (int x = 0; x < slot.width(); ++x) {
                    const bool isOpaque = slot.pixel(x, y) != key;
                    opaque += isOpaque;
                    // The mask is black where the icon shows and white where it is transparent.
                    QCOMPARE(maskImage.pixel(x, y) & 0xFFFFFFu, isOpaque ? 0u : 0xFFFFFFu);
                }
            }
        }
    }
    // Blank slots would pass the loop above, since every pixel would equal the key and every mask
    // pixel would be white. The twelve slots have 18924 pixels together.
    QVERIFY(opaque > 1000);  // the sample's icons are drawn, not blank
}

void TestWindowEndToEnd::narrowBackgroundIsPackedAtItsWidth()
{
    // The option is chosen before loading, so the pictures are composed with it already set.
    control<QAbstractButton>("Option2")->click();
    loadSample();
    save(QStringLiteral("narrow"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path(QStringLiteral("narrow.skin"))), e2e::slowStepMs);
    const std::vector<Stored> stored = storedBitmaps(path(QStringLiteral("Backgroundimage.mbm")));
    QCOMPARE(stored.size(), size_t(2));
    // One column less than the 176 of the other test.
    QCOMPARE(stored[0].size, QSize(175, 132));
    const QImage nokiaBack = QImage(path(QStringLiteral("Nokia/004.bmp"))).convertToFormat(QImage::Format_RGB32);
    const QList<QImage> background = unpack(QStringLiteral("Backgroundimage.mbm"), 2);
    QCOMPARE(background.size(), 2);
    QString what;
    // The missing column is the leftmost one: the bitmap starts at x = 1 and covers columns 1 to
    // 175.
    QVERIFY2(same16Bit(background[0], nokiaBack, {1, 12}, &what), qPrintable(what));
}

void TestWindowEndToEnd::failingConverterLeavesNoSkin()
{
#ifdef Q_OS_WIN
    QSKIP("The failing converter is a shell script");
#endif
    // Loading needs the real converter to unpack the theme, so it is replaced only afterwards,
    // before the save.
    loadSample();
    const QString converter = converterProgram(programDir_);
    QVERIFY(QFile::remove(converter));
    QFile script(converter);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'BMCONV ERROR: disk full' >&2\nexit 1\n");
    script.close();
    // The script takes the converter's path, so it must be executable too; otherwise the run would
    // fail to start instead of ending with exit code 1.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    save(QStringLiteral("abc"));
    // Packing fails in the background, so the test waits for the message rather than for a file.
    QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), 1, e2e::slowStepMs);
    QCOMPARE(messages_.shown[0].title, QStringLiteral("Ошибка"));
    // The message must name the output that failed and repeat the converter's own stderr line.
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("EidPic.mbm")));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("BMCONV ERROR: disk full")));
    QVERIFY(!control<QTimer>("Timer2")->isActive());  // the skin copy's only way in
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("abc.skin"))));
    // The command file must be gone after a failure as well as after a success.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
}

// The window needs a full widget application, unlike the converter tests that run without a GUI.
QTEST_MAIN(TestWindowEndToEnd)
#include "tst_window_e2e.moc"
