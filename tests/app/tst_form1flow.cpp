// SPDX-License-Identifier: GPL-3.0-or-later
// The window's later steps with fake seams and small synthetic Nokia
// bitmaps: composition tick, preview refresh, editor, icon import, save and
// the skin copy. The pixel work itself is tested with the core steps; here
// it is what the window does with their results.
#include "support/qtfiles.h"
#include "support/fakes.h"

#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/settings.h"
#include "converter/packcommands.h"
#include "widgets/pictureboxwidget.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QString errorTitle = QStringLiteral("Ошибка");
// Head of the icon warning. The missing-number test expects this text, a blank line and then a
// detail that names the slot and the number.
const QString iconMissingText =
    QStringLiteral("Ошибка при загрузки файлов...Файл не существует или введен неправильный номер картинки");
// Serves twice in the bad-name test: as the expected message for names that are too short, and as
// the marker that lets the other rows check they were not told about length.
const QString skinNameText = QStringLiteral("Введите имя Скина для WildSkinz,должно состоять из 2х и более символов");

// RGB32 has no real alpha channel, so the saved bitmap is fully opaque and a pixel read back
// differs from the fill at most in its top byte.
QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An icon on a key-coloured ground with an opaque square in the middle.
QImage icon(int width, int height, QRgb ink)
{
    // Integer division places the square: at 42x29 it covers x 10 to 30 and y 7 to 20, at 44x44
    // both run from 11 to 32. The tests sample (21, 14) and (22, 22) for ink and (0, 0) for the
    // key.
    QImage image = filled(width, height, qRgb(255, 0, 255));
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            image.setPixel(x, y, ink);
    return image;
}

// Drops the alpha byte so that colours compare by red, green and blue alone: qRgb(200, 0, 0) is
// 0xFFC80000 and becomes 0xC80000.
QRgb rgb(QRgb colour)
{
    return colour & 0xFFFFFFu;
}

}  // namespace

class TestForm1Flow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void compositionShowsAndArmsTheNextSteps();
    void compositionAtEitherWidth();
    void compositionFailureSaysWhichNumber_data();
    void compositionFailureSaysWhichNumber();
    void whatIsEnabledStaysEnabled();
    void skinNameFollowsOnlyASuccessfulLoad();
    void loadingOverEditsAsksFirst_data();
    void loadingOverEditsAsksFirst();
    void closingOverEditsAsksFirst_data();
    void closingOverEditsAsksFirst();
    void editsOfASaveThatFailedAreAskedAboutAgain();
    void aLoadThatStoppedAsksOnlyAboutEdits();
    void aSaveThatEndsWhileAskedKeepsItsNote();
    void editsInASaveUnderWayAreAskedAboutByALoad();
    void aCommandFileThatWillNotGoLeavesTheSkinSaved();
    void editsSavedInASkinAreNotAskedAbout();

    void refreshShowsAnEditedFile();
    void refreshKeepsBoxWhenLoadFailsAndGoesOn();
    void refreshClipsFixedBoxesAndResizesStrip();
    void refreshSkipsUnchangedFiles();

    void editorOpensTheClickedPicture();
    void editorIsRealAndGetsThePathAsOneArgument();
    void missingEditorSaysWhatWasLookedForAndWhere();

    void iconsFillTheSlots();
    void iconImportStopsAtAMissingNumber_data();
    void iconImportStopsAtAMissingNumber();
    void saveAfterAnIncompleteLoadAsksFirst();
    void largeIconFailureNamesItsSlot();

    void saveRejectsBadSkinNames_data();
    void saveRejectsBadSkinNames();
    void saveRunsTheFourPackingsThenCopiesTheSkin();
    void saveOverAKeptSkinOfAnotherLoadAsksFirst();
    void aRefusedSkinNameTakesDownTheLastStatus();
    void skinCopyFailureIsSaid();
    void saveFailureNamesTheOutputAndCopiesNothing();
    void aFailedSavePutsTheLastSkinBackOnceNoRunIsLeft();
    void filesThatCannotGoBackAreKeptAndTriedAgainAtTheClose();
    void aSaveThatCannotKeepTheLastSkinIsNotStarted();
    void whatAKilledSaveKeptGoesBackAtTheNextStart();
    void saveThatCannotWriteAPictureSaysWhich();
    void aPressDuringASaveWaitsForItsRuns();
    void saveFailureAfterCloseStillRemovesTheCommandFile();

private:
    template <typename T = QWidget> T* control(const char* name)
    {
        return form_->findChild<T*>(QLatin1String(name));
    }
    QTimer* timer(const char* name) { return control<QTimer>(name); }
    PictureBox& box(const char* name) { return control<PictureBoxWidget>(name)->box(); }
    QString path(const QString& relative) const { return programDir_ + QLatin1Char('/') + relative; }
    void writeNokia(const QString& number, const QImage& image);
    void writeScreenPictures();
    void writeIcons();
    void makeForm();
    void compose();
    void pressSaveAfterAnEdit(const QString& skinName);
    void writeWhatTheConverterPacks();
    void composeOverTheLastSkin();

    // Holds everything a test writes. The program folder is one level below it, which leaves room
    // beside it for files that must not lie in the program folder.
    std::unique_ptr<QTemporaryDir> root_;
    QString programDir_;
    // Outlives the window: one test destroys the form first and finishes its runs afterwards.
    FakeRunner runner_;
    FakeMessages messages_;
    FakeStatus status_;
    FakeEditor editor_;
    // Declared last, so it is destroyed before the fakes it was built with and before the
    // temporary folder.
    std::unique_ptr<Form1> form_;
};

// The folder must exist before the window is made, because the window sets up its workspace in it.
// A failed check here makes Qt Test skip the test function itself.
void TestForm1Flow::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    programDir_ = root_->path() + QStringLiteral("/prog");
    QVERIFY(QDir().mkpath(programDir_));
    runner_.runs.clear();
    messages_.shown.clear();
    status_.shown.clear();
    editor_.launches.clear();
    // One test changes the editor's command and its success flag, so both go back to their
    // defaults here and no test depends on which ran before it.
    editor_.command = QStringLiteral("stand-in-editor");
    editor_.starts = true;
    makeForm();
}

// The window goes first because its unload removes its workspace, which lies inside the folder
// that root_ deletes.
void TestForm1Flow::cleanup()
{
    form_.reset();
    root_.reset();
}

void TestForm1Flow::makeForm()
{
    // The new window is fully built before the assignment destroys an old one. A test that
    // replaces a window therefore has to reset form_ itself beforehand, or the old window's unload
    // would come after the new one's setup.
    form_ = std::make_unique<Form1>(programDir_, runner_, messages_, status_, editor_);
}

// Saving does not create folders, so the Nokia folder must already be there, which means a window
// must exist. The number is used as text: "005" and "5" are different files, and "../087" lands in
// the program folder. A failed check leaves only this helper; the calling test runs on, already
// marked as failed.
void TestForm1Flow::writeNokia(const QString& number, const QImage& image)
{
    QVERIFY(image.save(path(QStringLiteral("Nokia/") + number + QStringLiteral(".bmp")), "BMP"));
}

void TestForm1Flow::writeScreenPictures()
{
    // 003, 004 and 005 are the top, background and bottom pictures that the composition takes
    // while Text3, Text4 and Text5 are left alone. Each has its own colour, so a pixel tells which
    // picture it came from.
    writeNokia(QStringLiteral("003"), filled(176, 44, qRgb(200, 0, 0)));
    QImage back = filled(176, 144, qRgb(0, 0, 200));
    for (int x = 0; x < 176; ++x)
        back.setPixel(x, 12, qRgb(0, 200, 0));  // the first row the Siemens background shows
    writeNokia(QStringLiteral("004"), back);
    writeNokia(QStringLiteral("005"), filled(176, 20, qRgb(0, 100, 100)));
}

// Two sets of six, the small 42x29 icons and the large 44x44 ones. Their inks differ, so a slot
// filled from the wrong set would show.
void TestForm1Flow::writeIcons()
{
    for (const char* number : {"025", "055", "087", "079", "123", "099"})
        writeNokia(QLatin1String(number), icon(42, 29, qRgb(10, 20, 30)));
    for (const char* number : {"027", "057", "089", "081", "125", "101"})
        writeNokia(QLatin1String(number), icon(44, 44, qRgb(30, 20, 10)));
}

// The pictures have to be on disk before the tick, which reads them at once. The slot is called
// directly, so no time passes and no other timer gets a turn.
void TestForm1Flow::compose()
{
    writeScreenPictures();
    form_->loadPic_Timer();
}

// A composed theme with its icons, the background changed in the editor,
// then the save pressed.
void TestForm1Flow::pressSaveAfterAnEdit(const QString& skinName)
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    QVERIFY(filled(170, 132, qRgb(250, 250, 0)).save(path(QStringLiteral("Siemens/Back.bmp")), "BMP"));
    form_->Timer1_Timer();
    control<QLineEdit>("Text1")->setText(skinName);
    form_->Command3_Click();
}

// A composed theme with its icons, and an EidPic.mbm of the last skin in
// the program folder ("last EidPic").
void TestForm1Flow::composeOverTheLastSkin()
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    QVERIFY(writeFile(path(QStringLiteral("EidPic.mbm")), "last EidPic"));
}

// The files the four packings would leave, each a new file renamed over the
// old one as the converter writes it.
void TestForm1Flow::writeWhatTheConverterPacks()
{
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Temp.mbm")), "packed skin"));
    for (const char* output : {"EidPic.mbm", "Backgroundimage.mbm", "Menu_Folders.mbm"}) {
        const QString staged = path(QStringLiteral("staged.tmp"));
        QVERIFY(writeFile(staged, output));
        QVERIFY(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path(QLatin1String(output))).constData()) == 0);
    }
}

// ------------------------------------------------------------ composition

void TestForm1Flow::compositionShowsAndArmsTheNextSteps()
{
    compose();
    QVERIFY(messages_.shown.isEmpty());
    for (const char* file : {"Siemens/Back.bmp", "Siemens/EidPic.bmp", "Siemens/Top.bmp", "Siemens/Skin.bmp"})
        QVERIFY2(QFileInfo::exists(path(QLatin1String(file))), file);
    // The Nokia box keeps the whole 144-row picture, so the green line is still at row 12. The
    // Siemens box starts at that row and shows it at row 0, which leaves 144 - 12 = 132 rows.
    QCOMPARE(rgb(box("BacNok").pixel(0, 12)), rgb(qRgb(0, 200, 0)));
    QCOMPARE(rgb(box("BacSe").pixel(0, 0)), rgb(qRgb(0, 200, 0)));
    QCOMPARE(rgb(box("WldSe").pixel(3, 3)), rgb(qRgb(0, 100, 100)));
    for (const char* name : {"EidPicSe", "BacSe", "WldSe"})
        QVERIFY2(control(name)->isEnabled(), name);
    // isHidden tells whether this control itself is hidden. isVisible would also be false whenever
    // the window around it is not on screen.
    QVERIFY(!control("Topt")->isHidden());
    // The composition stops its own timer and starts the icon import (Timer3) and the refresh
    // (Timer1). A started timer fires only once events are processed, so the state seen here is
    // the one the tick left.
    QVERIFY(!timer("loadPic")->isActive());
    QVERIFY(timer("Timer3")->isActive());
    QVERIFY(timer("Timer1")->isActive());
    QVERIFY(!control("Command3")->isEnabled());  // the first refresh enables it
    form_->Timer1_Timer();
    QVERIFY(control("Command3")->isEnabled());
}

void TestForm1Flow::compositionAtEitherWidth()
{
    // The width has to be chosen before the composition, because the tick applies it.
    control<QAbstractButton>("Option2")->click();
    compose();
    QCOMPARE(control("BacSe")->width(), 175);
    QCOMPARE(QImage(path(QStringLiteral("Siemens/Back.bmp"))).width(), 175);
    QCOMPARE(control<QLabel>("Label6")->text(), QStringLiteral("<<175x132"));
    // The narrower width concerns the background only; the top picture stays 176 wide.
    QCOMPARE(QImage(path(QStringLiteral("Siemens/EidPic.bmp"))).size(), QSize(176, 68));

    // Choosing 176 changes nothing until the next composition, which widens back.
    control<QAbstractButton>("Option1")->click();
    QCOMPARE(control("BacSe")->width(), 175);
    form_->loadPic_Timer();
    QCOMPARE(control("BacSe")->width(), 176);
    QCOMPARE(control<QLabel>("Label6")->text(), QStringLiteral("<<176x132"));
    // The caption must fit its label after the change, or its end would be cut off.
    QVERIFY(control<QLabel>("Label6")->width() >= control<QLabel>("Label6")->sizeHint().width());
}

void TestForm1Flow::compositionFailureSaysWhichNumber_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QStringList>("written");  // what the composition wrote before it stopped
    const QStringList none;
    const QStringList upToBanner{QStringLiteral("Siemens/Back.bmp"), QStringLiteral("Siemens/EidPic.bmp"),
                                 QStringLiteral("Siemens/Top.bmp")};
    QTest::newRow("bottom bar without its zeros") << "Text5" << "5" << "нет картинки номер «5» (поле «низ 176x20»)"
                                                  << upToBanner;
    QTest::newRow("top area") << "Text3" << "3" << "нет картинки номер «3» (поле «верх 176x44»)"
                              << QStringList{QStringLiteral("Siemens/Back.bmp")};
    QTest::newRow("background unreadable") << "Text4" << "damaged"
                                           << "картинка номер «damaged» не читается (поле «фон 176x144»)" << none;
    QTest::newRow("background too large to read")
        << "Text4" << "huge" << "картинка номер «huge» слишком велика (9000 x 9000) (поле «фон 176x144»)" << none;
}

// A BMP's headers alone, claiming `width` x `height` pixels of 24 bits.
static QByteArray bmpHeadersOnly(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + 3 * width * height) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(3780)
        << qint32(3780) << quint32(0) << quint32(0);
    return bytes + QByteArray(64, '\0');
}

void TestForm1Flow::compositionFailureSaysWhichNumber()
{
    QFETCH(QString, field);
    QFETCH(QString, number);
    QFETCH(QString, says);
    QFETCH(QStringList, written);
    writeScreenPictures();
    QVERIFY(writeFile(path(QStringLiteral("Nokia/damaged.bmp")), "BM not really"));
    QVERIFY(writeFile(path(QStringLiteral("Nokia/huge.bmp")), bmpHeadersOnly(9000, 9000)));
    form_->findChild<QLineEdit*>(field)->setText(number);
    form_->loadPic_Timer();
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(status_.shown.size(), 1);
    QVERIFY2(status_.shown[0].contains(says), qPrintable(status_.shown[0]));
    for (const char* file : {"Siemens/Back.bmp", "Siemens/EidPic.bmp", "Siemens/Top.bmp", "Siemens/Skin.bmp"})
        QCOMPARE(QFileInfo::exists(path(QLatin1String(file))), written.contains(QLatin1String(file)));
    QVERIFY(!timer("loadPic")->isActive());
    QVERIFY(!timer("Timer3")->isActive());
    QVERIFY(!timer("Timer1")->isActive());
    QVERIFY(!control("BacSe")->isEnabled());
    QVERIFY(control("Topt")->isHidden());
}

void TestForm1Flow::whatIsEnabledStaysEnabled()
{
    compose();
    form_->Timer1_Timer();
    QVERIFY(control("Command3")->isEnabled());
    // A refresh that cannot read a file, then a composition that fails.
    QVERIFY(QFile::remove(path(QStringLiteral("Siemens/Skin.bmp"))));
    form_->Timer1_Timer();
    // The unpadded number makes the second composition fail, as in the failure table above.
    control<QLineEdit>("Text5")->setText(QStringLiteral("5"));
    form_->loadPic_Timer();
    for (const char* name : {"EidPicSe", "BacSe", "WldSe", "Command3"})
        QVERIFY2(control(name)->isEnabled(), name);
    QVERIFY(!control("Topt")->isHidden());
}

void TestForm1Flow::skinNameFollowsOnlyASuccessfulLoad()
{
    QVERIFY(writeFile(path(QStringLiteral("first.mbm")), "first theme"));
    QVERIFY(writeFile(path(QStringLiteral("second.mbm")), "second theme"));
    control<QLineEdit>("Text2")->setText(QStringLiteral("first"));
    form_->Command1_Click();
    writeScreenPictures();  // what the converter unpacks
    runner_.finish(0, 7);
    QVERIFY(control<QLineEdit>("Text1")->text().isEmpty());
    form_->loadPic_Timer();
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("first"));

    // The second theme is damaged: the pictures are still the first's, and so is the name.
    control<QLineEdit>("Text2")->setText(QStringLiteral("second"));
    form_->Command1_Click();
    runner_.finish(1, 3, QStringLiteral("BMCONV ERROR: Nokia\\Temp.mbm: bad UID"));
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("first"));
    QVERIFY(!timer("loadPic")->isActive());
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("«second.mbm»")));
}

void TestForm1Flow::loadingOverEditsAsksFirst_data()
{
    QTest::addColumn<bool>("opened");  // opened from elsewhere, else typed
    QTest::addColumn<bool>("yes");
    QTest::newRow("typed, yes") << false << true;
    QTest::newRow("typed, no") << false << false;
    QTest::newRow("opened, no") << true << false;
}

void TestForm1Flow::loadingOverEditsAsksFirst()
{
    QFETCH(bool, opened);
    QFETCH(bool, yes);
    QVERIFY(writeFile(path(QStringLiteral("theme.mbm")), "theme"));
    compose();
    form_->Timer1_Timer();
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form_->Command1_Click();  // nothing edited: no question
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(runner_.runs.size(), 1);

    // The editor saves the background (another picture than the composed one).
    QVERIFY(filled(170, 132, qRgb(250, 250, 0)).save(path(QStringLiteral("Siemens/Back.bmp")), "BMP"));
    form_->Timer1_Timer();
    messages_.answer = yes;
    if (opened)
        form_->openThemeFile(path(QStringLiteral("theme.mbm")));
    else
        form_->Command1_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("question"));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("Back.bmp")));
    QVERIFY(!messages_.shown[0].text.contains(QStringLiteral("EidPic.bmp")));
    QCOMPARE(runner_.runs.size(), yes ? 2 : 1);
    QCOMPARE(status_.shown.size(), yes ? 0 : 1);
    if (!yes)
        QVERIFY(status_.shown[0].contains(QStringLiteral("Back.bmp")));
}

void TestForm1Flow::closingOverEditsAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// Closing removes the workspace, and an edit not saved into a skin with it:
// asked as a load over it is.
void TestForm1Flow::closingOverEditsAsksFirst()
{
    QFETCH(bool, yes);
    compose();
    form_->Timer1_Timer();
    QVERIFY(filled(170, 132, qRgb(250, 250, 0)).save(path(QStringLiteral("Siemens/Back.bmp")), "BMP"));
    form_->Timer1_Timer();
    messages_.answer = yes;
    QCOMPARE(form_->close(), yes);
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("question"));
    QCOMPARE(messages_.shown[0].title, QStringLiteral("Закрытие программы"));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("Back.bmp")));
    QCOMPARE(QFileInfo::exists(path(QStringLiteral("Siemens/Back.bmp"))), !yes);
    if (!yes)
        QVERIFY(status_.shown.last().contains(QStringLiteral("Закрытие отменено")));
}

// A save takes the edits into the skin only if it succeeds: one whose
// converter failed leaves them at stake, and closing asks about them.
void TestForm1Flow::editsOfASaveThatFailedAreAskedAboutAgain()
{
    pressSaveAfterAnEdit(QStringLiteral("abc"));
    QCOMPARE(runner_.runs.size(), 4);
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, i == 1 ? 5 : 0, i == 1 ? QStringLiteral("Backgroundimage.mbm: cannot write") : QString());
    QCOMPARE(messages_.shown.size(), 1);  // the failure
    messages_.answer = false;
    QVERIFY(!form_->close());
    QCOMPARE(messages_.shown.size(), 2);
    QCOMPARE(messages_.shown[1].kind, QStringLiteral("question"));
    QVERIFY(messages_.shown[1].text.contains(QStringLiteral("Back.bmp")));
}

// A load that stopped at a missing number rewrote the screens before it:
// those are no edits to ask about; but an assignment that finishes that
// load rewrites every screen, so an edit in any of them is asked about.
void TestForm1Flow::aLoadThatStoppedAsksOnlyAboutEdits()
{
    compose();
    control<QLineEdit>("Text5")->setText(QStringLiteral("999"));
    writeScreenPictures();  // the next theme's, whose composition stops
    for (const char* file : {"Siemens/EidPic.bmp", "Siemens/Back.bmp", "Siemens/Top.bmp"})
        QVERIFY(QFile::remove(path(QLatin1String(file))));
    form_->loadPic_Timer();
    messages_.answer = false;
    QVERIFY(form_->close());  // nothing edited, nothing asked
    QVERIFY(messages_.shown.isEmpty());
    makeForm();
    control<QLineEdit>("Text5")->setText(QStringLiteral("999"));
    compose();
    QVERIFY(filled(170, 132, qRgb(250, 250, 0)).save(path(QStringLiteral("Siemens/Back.bmp")), "BMP"));
    form_->Timer1_Timer();
    form_->assignPicture(2, QStringLiteral("005"));
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("question"));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("Back.bmp")));
    QCOMPARE(control<QLineEdit>("Text5")->text(), QStringLiteral("999"));  // nothing assigned
    QVERIFY(status_.shown.last().startsWith(QStringLiteral("Назначение отменено")));
}

// The close question was right when asked, but the save that held the edit
// ended while it was up: No keeps the window, and the save's note, not a
// note that the edit is left unsaved.
void TestForm1Flow::aSaveThatEndsWhileAskedKeepsItsNote()
{
    pressSaveAfterAnEdit(QStringLiteral("abc"));
    messages_.whileAsked = [this] {
        writeWhatTheConverterPacks();
        for (qsizetype i = 0; i < 4; ++i)
            runner_.finish(i, 0);
        form_->Timer2_Timer();
    };
    messages_.answer = false;
    QVERIFY(!form_->close());
    QVERIFY2(status_.shown.last().startsWith(QStringLiteral("Записаны в папку программы и в")),
             qPrintable(status_.shown.last()));
    QVERIFY(form_->close());  // nothing at stake now
}

// Until the save that took an edit along has ended, a load over it asks;
// the save failing then takes down the last save's note.
void TestForm1Flow::editsInASaveUnderWayAreAskedAboutByALoad()
{
    QVERIFY(writeFile(path(QStringLiteral("theme.mbm")), "theme"));
    pressSaveAfterAnEdit(QStringLiteral("abc"));
    QCOMPARE(runner_.runs.size(), 4);
    messages_.answer = false;
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form_->Command1_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("question"));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("Back.bmp")));
    QCOMPARE(runner_.runs.size(), 4);  // no unpacking
    QVERIFY(!status_.shown.isEmpty());
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, i == 1 ? 5 : 0, i == 1 ? QStringLiteral("Backgroundimage.mbm: cannot write") : QString());
    QVERIFY(status_.shown.isEmpty());
}

// The skin is written when only its command file would not go: the save
// says so, keeps its copy in Skins, and the edits count as saved.
void TestForm1Flow::aCommandFileThatWillNotGoLeavesTheSkinSaved()
{
    pressSaveAfterAnEdit(QStringLiteral("abc"));
    writeWhatTheConverterPacks();
    QVERIFY(QFile::remove(path(QStringLiteral("PackMnu.txt"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("PackMnu.txt/held"))));
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, 0);
    QTRY_VERIFY(!timer("Timer2")->isActive());
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY(messages_.shown[0].text.startsWith(QStringLiteral("Скин записан, но не удалось удалить")));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("Skins/abc/abc.skin"))));
    QVERIFY(status_.shown.last().startsWith(QStringLiteral("Записаны в папку программы и в")));
    QVERIFY(form_->close());
    QCOMPARE(messages_.shown.size(), 1);  // nothing to ask
}

void TestForm1Flow::editsSavedInASkinAreNotAskedAbout()
{
    QVERIFY(writeFile(path(QStringLiteral("theme.mbm")), "theme"));
    pressSaveAfterAnEdit(QStringLiteral("abc"));
    writeWhatTheConverterPacks();
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, 0);
    QTRY_VERIFY(!timer("Timer2")->isActive());
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form_->Command1_Click();
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(runner_.runs.size(), 5);  // the four packings, then the unpacking
}

// ------------------------------------------------------------ refresh

void TestForm1Flow::refreshShowsAnEditedFile()
{
    compose();
    form_->Timer1_Timer();
    QVERIFY(filled(176, 132, qRgb(250, 250, 0)).save(path(QStringLiteral("Siemens/Back.bmp")), "BMP"));
    form_->Timer1_Timer();
    // The composed picture is blue here, with its green line only at row 0, so yellow can come
    // only from the rewritten file.
    QCOMPARE(rgb(box("BacSe").pixel(100, 100)), rgb(qRgb(250, 250, 0)));
}

void TestForm1Flow::refreshKeepsBoxWhenLoadFailsAndGoesOn()
{
    compose();
    form_->Timer1_Timer();
    const QImage before = box("WldSe").image();
    // Half-written by an editor (its headers whole, most rows missing, which
    // Qt's reader would fill with whatever memory held), then gone.
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Skin.bmp")), "BM\x10"));
    form_->Timer1_Timer();
    QCOMPARE(box("WldSe").image(), before);
    QVERIFY(filled(176, 20, qRgb(7, 7, 7)).save(path(QStringLiteral("Siemens/Skin.bmp")), "BMP"));
    QFile cut(path(QStringLiteral("Siemens/Skin.bmp")));
    QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(100));
    cut.close();
    form_->Timer1_Timer();
    QCOMPARE(box("WldSe").image(), before);
    QVERIFY(QFile::remove(path(QStringLiteral("Siemens/Skin.bmp"))));
    QVERIFY(filled(176, 68, qRgb(1, 2, 3)).save(path(QStringLiteral("Siemens/EidPic.bmp")), "BMP"));
    form_->Timer1_Timer();
    QCOMPARE(box("WldSe").image(), before);
    QCOMPARE(rgb(box("EidPicSe").pixel(0, 0)), rgb(qRgb(1, 2, 3)));  // the others still follow
    QVERIFY(timer("Timer1")->isActive());

    QVERIFY(filled(176, 20, qRgb(9, 9, 9)).save(path(QStringLiteral("Siemens/Skin.bmp")), "BMP"));
    form_->Timer1_Timer();
    QCOMPARE(rgb(box("WldSe").pixel(0, 0)), rgb(qRgb(9, 9, 9)));
}

void TestForm1Flow::refreshClipsFixedBoxesAndResizesStrip()
{
    compose();
    QVERIFY(filled(200, 100, qRgb(5, 5, 5)).save(path(QStringLiteral("Siemens/EidPic.bmp")), "BMP"));
    // The top strip is the exception: its control takes the size of the picture, here 180 wide,
    // whereas the EidPicSe box keeps 176x68 and cuts a 200x100 picture down to it.
    QVERIFY(filled(180, 20, qRgb(7, 7, 7)).save(path(QStringLiteral("Siemens/Top.bmp")), "BMP"));
    form_->Timer1_Timer();
    QCOMPARE(control("EidPicSe")->size(), QSize(176, 68));
    QCOMPARE(box("EidPicSe").size(), QSize(176, 68));
    QCOMPARE(rgb(box("EidPicSe").pixel(175, 67)), rgb(qRgb(5, 5, 5)));
    QCOMPARE(control("Topt")->size(), QSize(180, 20));
    QCOMPARE(box("Topt").size(), QSize(180, 20));
}

void TestForm1Flow::refreshSkipsUnchangedFiles()
{
    compose();
    QVERIFY(touch(path(QStringLiteral("Siemens/Back.bmp")), QDateTime::currentDateTime().addSecs(-100)));
    form_->Timer1_Timer();
    // A mark drawn on the box survives ticks while the file stays as it is...
    box("BacSe").setPixel(1, 0, qRgb(1, 1, 1));
    form_->Timer1_Timer();
    QCOMPARE(rgb(box("BacSe").pixel(1, 0)), rgb(qRgb(1, 1, 1)));
    // ...and is gone once the file is read again.
    form_->setReloadOnlyChanged(false);
    form_->Timer1_Timer();
    QCOMPARE(rgb(box("BacSe").pixel(1, 0)), rgb(qRgb(0, 200, 0)));
}

// ------------------------------------------------------------ editor

void TestForm1Flow::editorOpensTheClickedPicture()
{
    // A disabled control ignores the mouse click. Topt is hidden at this point and its slot is
    // called directly, so the slot has to refuse by itself.
    QTest::mouseClick(control("BacSe"), Qt::LeftButton);
    form_->Topt_Click();
    QVERIFY(editor_.launches.isEmpty());  // before a composition nothing is clickable

    compose();
    struct Row { const char* name; const char* file; };
    for (const Row& row : {Row{"EidPicSe", "Siemens/EidPic.bmp"}, Row{"BacSe", "Siemens/Back.bmp"},
                           Row{"WldSe", "Siemens/Skin.bmp"}, Row{"Topt", "Siemens/Top.bmp"}}) {
        editor_.launches.clear();
        QTest::mouseClick(control(row.name), Qt::LeftButton);
        QCOMPARE(editor_.launches.size(), 1);
        // A launch is recorded as a list, the command first and then the full path of the picture
        // as a single element.
        QCOMPARE(editor_.launches[0], (QStringList{QStringLiteral("stand-in-editor"), path(QLatin1String(row.file))}));
    }
}

void TestForm1Flow::editorIsRealAndGetsThePathAsOneArgument()
{
#ifdef Q_OS_WIN
    QSKIP("The stand-in editor is a shell script");
#endif
    const QString script = root_->path() + QStringLiteral("/editor");
    const QString record = root_->path() + QStringLiteral("/args.txt");
    // The script writes each argument in brackets on a line of its own. A path split at its space
    // would give two lines instead of one.
    QVERIFY(writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" + record.toLocal8Bit() + "\"\n"));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    DetachedEditorLauncher launcher(script);
    // The old window has to unload from the old folder before programDir_ moves on.
    form_.reset();
    // A space, a semicolon and a dollar sign would each change the command if a shell were to read
    // the path.
    programDir_ = root_->path() + QStringLiteral("/my skins; $HOME");
    QVERIFY(QDir().mkpath(programDir_));
    form_ = std::make_unique<Form1>(programDir_, runner_, messages_, status_, launcher);
    QCOMPARE(form_->painter(), script);
    compose();
    form_->BacSe_Click();
    // The editor runs as a separate process, so its result has to be polled for.
    QTRY_VERIFY(QFileInfo::exists(record));
    // The redirection creates the file before anything is written to it, so its existence is not
    // enough and the content is polled too.
    QTRY_COMPARE(readFile(record), "[" + QDir::toNativeSeparators(path(QStringLiteral("Siemens/Back.bmp"))).toLocal8Bit() + "]\n");
}

void TestForm1Flow::missingEditorSaysWhatWasLookedForAndWhere()
{
    // Checks that a text names each known editor, the word painter and the settings file. A failed
    // check returns from the lambda only, but the test is still marked as failed.
    auto saysWhereToLook = [](const QString& text) {
        for (const QString& editor : knownEditors())
            QVERIFY2(text.contains(editor), qPrintable(editor));
        QVERIFY(text.contains(QStringLiteral("painter")));
        QVERIFY(text.contains(settingsFilePath()));
    };
    QVERIFY(knownEditors().contains(QStringLiteral("mypaint")));

    // Nothing could be started.
    editor_.starts = false;
    compose();
    // The fake records this launch although it reports that nothing started, which matters for the
    // count further down.
    form_->BacSe_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("«stand-in-editor»")));
    saysWhereToLook(messages_.shown[0].text);

    // No editor installed: the desktop's opener got the picture.
    messages_.shown.clear();
    editor_.starts = true;
    // With the desktop's opener as the command the picture does open, so the hint goes to the
    // status line and no warning appears.
    editor_.command = desktopOpener();
    form_.reset();  // its unload removes the workspace the new one makes
    makeForm();
    compose();
    form_->WldSe_Click();
    // Two launches because the list was not cleared: the failed one from before and this one.
    QCOMPARE(editor_.launches.size(), 2);
    QVERIFY(messages_.shown.isEmpty());
    // The single entry belongs to the second click; the failed start was reported by message
    // alone.
    QCOMPARE(status_.shown.size(), 1);
    saysWhereToLook(status_.shown[0]);
}

// ------------------------------------------------------------ icons

void TestForm1Flow::iconsFillTheSlots()
{
    // No composition comes first: the icon import works from the Nokia folder alone.
    writeIcons();
    form_->Timer3_Timer();
    QVERIFY(messages_.shown.isEmpty());
    QVERIFY(!timer("Timer3")->isActive());
    for (const char* name : {"FdM1", "FdM6"}) {
        QCOMPARE(rgb(box(name).pixel(21, 14)), rgb(qRgb(10, 20, 30)));
        // Compared without masking the box's pixel, so the box has to return a colour whose top
        // byte is zero.
        QCOMPARE(box(name).pixel(0, 0), rgb(PictureBox::defaultFaceColor().rgb()));  // key: the slot shows through
    }
    QCOMPARE(rgb(box("FdX3").pixel(22, 22)), rgb(qRgb(30, 20, 10)));
    QCOMPARE(control("FdX3")->size(), QSize(44, 44));
}

void TestForm1Flow::iconImportStopsAtAMissingNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("detail");
    QTest::newRow("no such picture") << QStringLiteral("999")
                                     << QStringLiteral("Маленькая иконка 42х29 папки «Музыка» (3-я): нет картинки номер «999».");
    // The test puts a valid 42x29 picture at exactly this place, so the refusal comes from the
    // number leading out of the Nokia folder and not from a missing file.
    QTest::newRow("outside the workspace") << QStringLiteral("../087")
                                           << QStringLiteral("Маленькая иконка 42х29 папки «Музыка» (3-я): нет картинки номер «../087».");
    QTest::newRow("unreadable") << QStringLiteral("damaged")
                                << QStringLiteral("Маленькая иконка 42х29 папки «Музыка» (3-я): картинка номер «damaged» не читается.");
}

void TestForm1Flow::iconImportStopsAtAMissingNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, detail);
    writeIcons();
    writeNokia(QStringLiteral("../087"), icon(42, 29, qRgb(0, 0, 0)));  // in the program folder itself
    QVERIFY(writeFile(path(QStringLiteral("Nokia/damaged.bmp")), "BM not really"));
    QVERIFY(writeFile(path(QStringLiteral("Nokia/huge.bmp")), bmpHeadersOnly(9000, 9000)));
    control<QLineEdit>("Text8")->setText(number);
    form_->Timer3_Timer();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QCOMPARE(messages_.shown[0].title, errorTitle);
    QCOMPARE(messages_.shown[0].text, iconMissingText + QStringLiteral("\n\n") + detail);
    QCOMPARE(status_.shown.value(status_.shown.size() - 1), QStringLiteral("Иконки загружены не все: ") + detail);
    QVERIFY(!timer("Timer3")->isActive());
    QCOMPARE(rgb(box("FdM2").pixel(21, 14)), rgb(qRgb(10, 20, 30)));
    QCOMPARE(box("FdM3").pixel(21, 14), rgb(PictureBox::defaultFaceColor().rgb()));
    QCOMPARE(box("FdX1").pixel(22, 22), rgb(PictureBox::defaultFaceColor().rgb()));
}

// A load that stopped at a missing icon leaves slots empty or the theme's
// before: the save asks first, and a No writes nothing.
void TestForm1Flow::saveAfterAnIncompleteLoadAsksFirst()
{
    compose();
    writeIcons();
    control<QLineEdit>("Text8")->setText(QStringLiteral("999"));
    form_->Timer3_Timer();
    messages_.shown.clear();
    control<QLineEdit>("Text1")->setText(QStringLiteral("skin"));
    form_->Command3_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("question"));
    QVERIFY2(messages_.shown[0].text.startsWith(
                 QStringLiteral("Тема загружена не полностью: Маленькая иконка 42х29 папки «Музыка» (3-я): нет "
                                "картинки номер «999».")),
             qPrintable(messages_.shown[0].text));
    QVERIFY(runner_.runs.isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("skin.skin"))));
    QCOMPARE(status_.shown.last(), QStringLiteral("Скин не сохранён: тема загружена не полностью."));

    // Yes saves what there is; a load that goes through asks no more.
    messages_.answer = true;
    form_->Command3_Click();
    QVERIFY(!runner_.runs.isEmpty());
    for (qsizetype i = 0; i < runner_.runs.size(); ++i)
        runner_.finish(i, 0);
    runner_.runs.clear();
    messages_.shown.clear();
    messages_.answer = false;
    control<QLineEdit>("Text8")->setText(QStringLiteral("087"));
    form_->Timer3_Timer();
    form_->Command3_Click();
    QVERIFY(messages_.shown.isEmpty());
    QVERIFY(!runner_.runs.isEmpty());
}

void TestForm1Flow::largeIconFailureNamesItsSlot()
{
    writeIcons();
    // Text17 belongs to the sixth large icon; the unpadded "7" has no file.
    control<QLineEdit>("Text17")->setText(QStringLiteral("7"));
    form_->Timer3_Timer();
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY(messages_.shown[0].text.endsWith(
        QStringLiteral("Большая иконка 44х44 папки «Настройки» (6-я): нет картинки номер «7».")));
}

// ------------------------------------------------------------ save

void TestForm1Flow::saveRejectsBadSkinNames_data()
{
    // Each message says what is wrong; the too-short one in the window's own words.
    QTest::addColumn<QString>("name");
    // A fragment the message must contain. For a forbidden character it is the character itself,
    // so the user learns which one to remove.
    QTest::addColumn<QString>("says");
    QTest::newRow("empty") << QString() << skinNameText;
    QTest::newRow("one character") << QStringLiteral("a") << skinNameText;
    QTest::newRow("separator") << QStringLiteral("a/b") << QStringLiteral("символ «/»");
    // This name has both a separator and two dots; the separator is the one reported.
    QTest::newRow("parent folder") << QStringLiteral("../skin") << QStringLiteral("символ «/»");
    QTest::newRow("backslash") << QStringLiteral("sub\\skin") << QStringLiteral("символ «\\»");
    QTest::newRow("drive") << QStringLiteral("C:skin") << QStringLiteral("символ «:»");
    QTest::newRow("reserved character") << QStringLiteral("sk?n") << QStringLiteral("символ «?»");
    // A line feed cannot be shown in a message, so its code is given instead: 10 is U+000A.
    QTest::newRow("control character") << QStringLiteral("sk\nin") << QStringLiteral("управляющий символ (код U+000A)");
    QTest::newRow("dots") << QStringLiteral("my..skin") << QStringLiteral("«..»");
    // Mixed case on purpose: the device name is recognised however it is written, and it is quoted
    // back as typed.
    QTest::newRow("device") << QStringLiteral("Con") << QStringLiteral("«Con»");
    QTest::newRow("too long") << QString(200, QLatin1Char('s')) << QStringLiteral("не более 200");
}

void TestForm1Flow::saveRejectsBadSkinNames()
{
    QFETCH(QString, name);
    QFETCH(QString, says);
    compose();
    writeIcons();
    // Pictures and icons are all in place, so the name is the only thing that can stop the save.
    form_->Timer3_Timer();
    control<QLineEdit>("Text1")->setText(name);
    form_->Command3_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QCOMPARE(messages_.shown[0].title, errorTitle);
    QVERIFY2(messages_.shown[0].text.contains(says), qPrintable(messages_.shown[0].text));
    if (says != skinNameText)
        QVERIFY(!messages_.shown[0].text.contains(QStringLiteral("2х")));  // not told it is too short
    // The name is checked before anything else happens: no run is started, no menu picture or
    // command file is written, and the copy timer stays off.
    QVERIFY(runner_.runs.isEmpty());
    QVERIFY(QDir(path(QStringLiteral("Siemens/Menu"))).isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    QVERIFY(!timer("Timer2")->isActive());
}

// Skins/NAME keeps earlier skins: one this window did not save since the
// theme was loaded (another theme's, an earlier run's) is replaced only
// after a question; saving the same work again asks nothing.
void TestForm1Flow::saveOverAKeptSkinOfAnotherLoadAsksFirst()
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    QVERIFY(QDir().mkpath(path(QStringLiteral("Skins/abc"))));
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    messages_.answer = false;
    form_->Command3_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("question"));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("«abc»")));
    QVERIFY(runner_.runs.isEmpty());
    QCOMPARE(status_.shown.last(), QStringLiteral("Скин не сохранён: скин «abc» в папке Skins оставлен как есть."));

    messages_.answer = true;
    form_->Command3_Click();
    QCOMPARE(runner_.runs.size(), 4);
    writeWhatTheConverterPacks();
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, 0);
    QTRY_VERIFY(!timer("Timer2")->isActive());
    QVERIFY(QFileInfo::exists(path(QStringLiteral("Skins/abc/abc.skin"))));

    messages_.shown.clear();
    runner_.runs.clear();
    form_->Command3_Click();
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(runner_.runs.size(), 4);
}

void TestForm1Flow::aRefusedSkinNameTakesDownTheLastStatus()
{
    compose();
    status_.shown << QStringLiteral("Записаны в папку программы …");
    control<QLineEdit>("Text1")->setText(QStringLiteral("a\\b"));
    form_->Command3_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY(status_.shown.isEmpty());
}

void TestForm1Flow::saveRunsTheFourPackingsThenCopiesTheSkin()
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();

    const std::vector<PackCommand> expected = packCommands();
    QCOMPARE(runner_.runs.size(), qsizetype(expected.size()));
    for (qsizetype i = 0; i < runner_.runs.size(); ++i) {
        QCOMPARE(runner_.runs[i].arguments, expected[size_t(i)].arguments);
        QCOMPARE(runner_.runs[i].workingDir, programDir_);
    }
    QCOMPARE(readFile(path(QStringLiteral("PackMnu.txt"))), packMenuCommandFile());
    QCOMPARE(QDir(path(QStringLiteral("Siemens/Menu"))).entryList(QDir::Files).size(), 24);

    // The name typed after the click does not count.
    control<QLineEdit>("Text1")->setText(QStringLiteral("later"));
    writeWhatTheConverterPacks();
    for (qsizetype i = 0; i < 3; ++i)
        runner_.finish(i, 0);
    QVERIFY(!timer("Timer2")->isActive());  // not before the last run has ended
    runner_.finish(3, 0);
    QVERIFY(timer("Timer2")->isActive());
    QTRY_VERIFY(!timer("Timer2")->isActive());

    QCOMPARE(readFile(path(QStringLiteral("abc.skin"))), QByteArray("packed skin"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("later.skin"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Siemens/Kept"))));  // the last skin's, let go
    QVERIFY(messages_.shown.isEmpty());

    // Said where the four files went, and a copy of them kept for this skin.
    QCOMPARE(readFile(path(QStringLiteral("Skins/abc/abc.skin"))), QByteArray("packed skin"));
    QCOMPARE(readFile(path(QStringLiteral("Skins/abc/Menu_Folders.mbm"))), QByteArray("Menu_Folders.mbm"));
    QCOMPARE(status_.shown.size(), 1);
    const QString said = status_.shown[0];
    QVERIFY2(said.startsWith(QStringLiteral("Записаны в папку программы и в ") +
                             QDir::toNativeSeparators(QStringLiteral("Skins/abc"))),
             qPrintable(said));
    for (const char* file : {"EidPic.mbm", "Backgroundimage.mbm", "Menu_Folders.mbm", "abc.skin"})
        QVERIFY2(said.contains(QLatin1String(file)), file);
    QVERIFY(said.endsWith(QStringLiteral("(папка программы: ") + QDir::toNativeSeparators(programDir_) + ')'));
}

void TestForm1Flow::skinCopyFailureIsSaid()
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Temp.mbm")), "packed skin"));  // the .mbm files are missing
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, 0);
    // The slot is called directly, so the copy is done when it returns and the checks need no
    // waiting.
    form_->Timer2_Timer();
    QCOMPARE(readFile(path(QStringLiteral("abc.skin"))), QByteArray("packed skin"));
    // The copy for this skin is complete or absent: with the .mbm files missing, no folder is left
    // behind, although abc.skin itself was written.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Skins/abc"))));
    QCOMPARE(status_.shown.size(), 1);
    QVERIFY(status_.shown[0].contains(QStringLiteral("сделать не удалось")));

    // The skin file itself cannot be written: a message says which.
    QVERIFY(QFile::remove(path(QStringLiteral("abc.skin"))));
    // A folder with the name of the skin file makes writing that file fail on any platform.
    QVERIFY(QDir().mkpath(path(QStringLiteral("abc.skin"))));
    form_->Timer2_Timer();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QVERIFY(messages_.shown[0].text.contains(QDir::toNativeSeparators(path(QStringLiteral("abc.skin")))));
}

void TestForm1Flow::saveFailureNamesTheOutputAndCopiesNothing()
{
    // The last skin's files: the failed save puts them back as they were,
    // and takes away one the last skin did not have.
    composeOverTheLastSkin();
    QVERIFY(writeFile(path(QStringLiteral("Backgroundimage.mbm")), "last background"));
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();
    QCOMPARE(runner_.runs.size(), 4);
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Temp.mbm")), "stale skin"));
    writeWhatTheConverterPacks();  // the three runs that succeed wrote theirs
    runner_.finish(0, 0);
    runner_.finish(1, 0);
    runner_.finish(2, 0);
    runner_.finish(3, 3, QStringLiteral("BMCONV ERROR: Siemens\\Menu\\007.bmp: bad bitmap"));

    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QCOMPARE(messages_.shown[0].title, errorTitle);
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("Menu_Folders.mbm")));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("BMCONV ERROR: Siemens\\Menu\\007.bmp: bad bitmap")));
    QVERIFY(!timer("Timer2")->isActive());  // the skin copy's only way in
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("abc.skin"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    QCOMPARE(readFile(path(QStringLiteral("EidPic.mbm"))), QByteArray("last EidPic"));
    QCOMPARE(readFile(path(QStringLiteral("Backgroundimage.mbm"))), QByteArray("last background"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Menu_Folders.mbm"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Siemens/Kept"))));
}

// A picture the save cannot write (its folder is a file now) stops the
// press there, and says so: no run of that press will.
void TestForm1Flow::saveThatCannotWriteAPictureSaysWhich()
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    QVERIFY(QDir(path(QStringLiteral("Siemens/Menu"))).removeRecursively());
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Menu")), "a file where the icons go"));
    form_->Command3_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].title, errorTitle);
    QVERIFY2(messages_.shown[0].text.contains(QDir::toNativeSeparators(QStringLiteral("Siemens/Menu/"))),
             qPrintable(messages_.shown[0].text));
    for (qsizetype i = 0; i < runner_.runs.size(); ++i)
        runner_.finish(i, 0);
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("abc.skin"))));
}

// A press while a save's runs still go waits for them (they would write
// their files after its own), then does the skin whole: the first press's
// outcome, a failure here, is superseded.
void TestForm1Flow::aPressDuringASaveWaitsForItsRuns()
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();
    control<QLineEdit>("Text1")->setText(QStringLiteral("bbb"));
    form_->Command3_Click();
    QCOMPARE(runner_.runs.size(), 4);
    QCOMPARE(status_.shown.last(), QStringLiteral("Скин «bbb» будет записан, когда закончится запись, начатая раньше"));

    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, i == 3 ? 4 : 0);
    QCOMPARE(runner_.runs.size(), 8);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));  // the waiting press's
    QVERIFY(messages_.shown.isEmpty());

    writeWhatTheConverterPacks();
    for (qsizetype i = 4; i < 8; ++i)
        runner_.finish(i, 0);
    QTRY_VERIFY(!timer("Timer2")->isActive());
    QCOMPARE(readFile(path(QStringLiteral("bbb.skin"))), QByteArray("packed skin"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("abc.skin"))));
    QVERIFY(messages_.shown.isEmpty());
}

void TestForm1Flow::saveFailureAfterCloseStillRemovesTheCommandFile()
{
    compose();
    writeIcons();
    form_->Timer3_Timer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();
    QVERIFY(QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    form_.reset();  // no one is left to finish the save: its command file goes
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, i == 3 ? 4 : 0);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
}

// A press that waited for an earlier one's runs and then fails: the last
// skin's files go back as they were before both, and the command file the
// earlier press wrote goes (no run reads it).
void TestForm1Flow::aFailedSavePutsTheLastSkinBackOnceNoRunIsLeft()
{
    composeOverTheLastSkin();
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();
    QCOMPARE(runner_.runs.size(), 4);
    QVERIFY(QDir(path(QStringLiteral("Siemens/Menu"))).removeRecursively());
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Menu")), "a file where the icons go"));
    form_->Command3_Click();
    QCOMPARE(runner_.runs.size(), 4);
    QVERIFY(messages_.shown.isEmpty());  // it waits

    writeWhatTheConverterPacks();  // the first press's runs
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, 0);
    QCOMPARE(runner_.runs.size(), 4);  // the waiting press could not write a picture
    QCOMPARE(readFile(path(QStringLiteral("EidPic.mbm"))), QByteArray("last EidPic"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Menu_Folders.mbm"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("abc.skin"))));
    QCOMPARE(messages_.shown.size(), 1);
}

// A file that cannot go back (something stands in its place) is said, its
// copy stays in the workspace, and the close tries again.
void TestForm1Flow::filesThatCannotGoBackAreKeptAndTriedAgainAtTheClose()
{
    composeOverTheLastSkin();
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();
    QCOMPARE(runner_.runs.size(), 4);
    QVERIFY(QFile::remove(path(QStringLiteral("EidPic.mbm"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("EidPic.mbm/in the way"))));
    for (qsizetype i = 0; i < 4; ++i)
        runner_.finish(i, i == 3 ? 4 : 0);
    const auto said = std::find_if(messages_.shown.cbegin(), messages_.shown.cend(), [](const auto& shown) {
        return shown.text.startsWith(QStringLiteral("Не удалось вернуть прежние файлы скина"));
    });
    QVERIFY(said != messages_.shown.cend());
    QVERIFY(said->text.contains(QDir::toNativeSeparators(path(QStringLiteral("Siemens/Kept")))));
    QCOMPARE(readFile(path(QStringLiteral("Siemens/Kept/EidPic.mbm"))), QByteArray("last EidPic"));

    QVERIFY(QDir(path(QStringLiteral("EidPic.mbm"))).removeRecursively());
    form_.reset();
    QCOMPARE(readFile(path(QStringLiteral("EidPic.mbm"))), QByteArray("last EidPic"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Siemens"))));
}

// Where the last skin's files cannot be kept aside, a failed save could not
// put them back: the save does not start.
void TestForm1Flow::aSaveThatCannotKeepTheLastSkinIsNotStarted()
{
    composeOverTheLastSkin();
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Kept")), "a file where the copies go"));
    control<QLineEdit>("Text1")->setText(QStringLiteral("abc"));
    form_->Command3_Click();
    QCOMPARE(runner_.runs.size(), 0);
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY2(messages_.shown[0].text.startsWith(QStringLiteral("Скин не записан: не удалось сохранить копии")),
             qPrintable(messages_.shown[0].text));
    QCOMPARE(readFile(path(QStringLiteral("EidPic.mbm"))), QByteArray("last EidPic"));
}

// A window killed during a save leaves the last skin's files kept aside,
// their only copies: the next start puts them back and says so, where a
// later save deleted them.
void TestForm1Flow::whatAKilledSaveKeptGoesBackAtTheNextStart()
{
    form_.reset();
    // The killed save had made Backgroundimage.mbm anew, and its command file.
    QVERIFY(QDir().mkpath(path(QStringLiteral("Siemens/Kept"))));
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Kept/.names")), "EidPic.mbm\nBackgroundimage.mbm\nMenu_Folders.mbm\nabc.skin"));
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Kept/EidPic.mbm")), "last EidPic"));
    QVERIFY(writeFile(path(QStringLiteral("EidPic.mbm")), "half a save's"));
    QVERIFY(writeFile(path(QStringLiteral("Backgroundimage.mbm")), "half a save's"));
    QVERIFY(writeFile(path(QStringLiteral("PackMnu.txt")), "the killed save's"));
    // And its copy into Skins/abc had moved the old one aside.
    QVERIFY(QDir().mkpath(path(QStringLiteral("Skins/..skinbridge-copies/old/abc"))));
    QVERIFY(writeFile(path(QStringLiteral("Skins/..skinbridge-copies/old/abc/abc.skin")), "the kept skin"));
    makeForm();
    QCOMPARE(readFile(path(QStringLiteral("Skins/abc/abc.skin"))), QByteArray("the kept skin"));
    QCOMPARE(readFile(path(QStringLiteral("EidPic.mbm"))), QByteArray("last EidPic"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Backgroundimage.mbm"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("PackMnu.txt"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Siemens/Kept"))));
    QVERIFY2(!status_.shown.isEmpty() && status_.shown.last().contains(QStringLiteral("EidPic.mbm")),
             qPrintable(status_.shown.join(QLatin1Char('\n'))));

    // A copy that cannot go back (a folder of the user's in its place) is
    // said in a box, and the close keeps it: it is the only one.
    form_.reset();
    QVERIFY(QDir().mkpath(path(QStringLiteral("Siemens/Kept"))));
    QVERIFY(writeFile(path(QStringLiteral("Siemens/Kept/EidPic.mbm")), "last EidPic"));
    QVERIFY(QFile::remove(path(QStringLiteral("EidPic.mbm"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("EidPic.mbm/mine"))));
    messages_.shown.clear();
    makeForm();
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY(messages_.shown[0].text.startsWith(QStringLiteral("Не удалось вернуть прежние файлы скина")));
    form_.reset();
    QCOMPARE(readFile(path(QStringLiteral("Siemens/Kept/EidPic.mbm"))), QByteArray("last EidPic"));

    // A skin folder a killed copy moved aside that cannot go back (a file
    // of the user's has its name) is said in a box too.
    QVERIFY(QDir().mkpath(path(QStringLiteral("Skins/..skinbridge-copies/old/xyz"))));
    QVERIFY(writeFile(path(QStringLiteral("Skins/xyz")), "the user's"));
    messages_.shown.clear();
    makeForm();
    QVERIFY2(!messages_.shown.isEmpty() &&
                 messages_.shown.last().text.startsWith(QStringLiteral("Не удалось вернуть прежнюю копию скина")),
             qPrintable(messages_.shown.isEmpty() ? QString() : messages_.shown.last().text));
}

// Supplies main with the application object that the controls need. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestForm1Flow)
#include "tst_form1flow.moc"
