// SPDX-License-Identifier: GPL-3.0-or-later
// The theme's pictures in the window, on the sample theme loaded with the real
// converter: opening the gallery, assigning a picture by button and by
// context menu, picking by size, and never remaking over an edit unasked.
#include "support/qtfiles.h"
#include "e2esupport.h"
#include "support/fakes.h"

#include "app/form1.h"
#include "app/gallerywindow.h"
#include "converter/converterprogram.h"
#include "converter/processrunner.h"
#include "mbm/mbm.h"
#include "widgets/pictureboxwidget.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

class TestWindowGallery : public e2e::WindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void galleryShowsTheLoadedThemeAndTheFieldsPicture();
    void assigningRemakesOnlyThatRolesPicture();
    void theGallerysButtonAndMenuAssignToTheWindow();
    void anEditedPictureIsRemadeOnlyAfterYes();
    void pickingBySizeMendsWrongNumbersAndALoadSaysWhichDoNotFit();
    void aSmallerThemeIsNotComposedWithTheOnesBefore();
    void aThemeThatDoesNotUnpackListsNothing();
    void aThemeRefusedForItsSizeListsNothing();
    void aMissingNumberIsNoSizeThatDoesNotFit();
    void aPickAfterAnIncompleteLoadFinishesIt();

};

void TestWindowGallery::init()
{
    QVERIFY(openWindow());
}

void TestWindowGallery::cleanup()
{
    closeWindow();
}

void TestWindowGallery::galleryShowsTheLoadedThemeAndTheFieldsPicture()
{
    loadSample();
    // The sample's numbers fit their roles: nothing to say about sizes.
    for (const QString& shown : status_.shown)
        QVERIFY2(!shown.contains(QStringLiteral("Не подходят")), qPrintable(shown));
    // The double click opens the gallery on the number the field holds, 004, which the selection
    // check below relies on.
    QTest::mouseDClick(control<QLineEdit>("Text4"), Qt::LeftButton);
    GalleryWindow* gallery = form_->gallery();
    QVERIFY(gallery && gallery->isVisible());
    QCOMPARE(gallery->model().rowCount(), 140);
    QCOMPARE(gallery->selectedNumber(), QStringLiteral("004"));
}

void TestWindowGallery::assigningRemakesOnlyThatRolesPicture()
{
    loadSample();
    const QByteArray top = readFile(path(QStringLiteral("Siemens/EidPic.bmp")));
    const QByteArray back = readFile(path(QStringLiteral("Siemens/Back.bmp")));
    const QByteArray bar = readFile(path(QStringLiteral("Siemens/Skin.bmp")));
    form_->assignPicture(2, QStringLiteral("003"));  // a top area as the bottom bar
    QCOMPARE(control<QLineEdit>("Text5")->text(), QStringLiteral("003"));
    QVERIFY(readFile(path(QStringLiteral("Siemens/Skin.bmp"))) != bar);
    QCOMPARE(readFile(path(QStringLiteral("Siemens/EidPic.bmp"))), top);
    QCOMPARE(readFile(path(QStringLiteral("Siemens/Back.bmp"))), back);
    QCOMPARE(control<PictureBoxWidget>("WldSe")->box().image(), QImage(path(QStringLiteral("Siemens/Skin.bmp")))
                                                                    .convertToFormat(QImage::Format_RGB32));
    // 176 x 44 is no bottom bar's size: said, as a load says it.
    QCOMPARE(status_.shown.last(),
             QStringLiteral("Картинка 003 назначена: Нижняя панель 176×20. Её размер 176×44 не подходит"));
}

void TestWindowGallery::theGallerysButtonAndMenuAssignToTheWindow()
{
    loadSample();
    form_->showGallery(3);  // the first small icon's field
    GalleryWindow* gallery = form_->gallery();
    // Holding a QImage of its own keeps the old pixels, even after the box is redrawn.
    const QImage before = control<PictureBoxWidget>("FdM1")->box().image();
    gallery->showRole(3, QStringLiteral("055"));  // another small icon, selected
    // The button is found by its label. If no button carries that text the loop clicks nothing,
    // and the checks after it fail.
    for (QPushButton* button : gallery->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Назначить иконкой"))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(control<QLineEdit>("Text6")->text(), QStringLiteral("055"));
    QVERIFY(control<PictureBoxWidget>("FdM1")->box().image() != before);
    QCOMPARE(control<PictureBoxWidget>("FdM1")->box().image(), control<PictureBoxWidget>("FdM2")->box().image());

    gallery->showRole(0, QStringLiteral("004"));
    // The test owns the menu and triggers its action directly, so no popup opens and nothing waits
    // for a mouse.
    const std::unique_ptr<QMenu> menu = gallery->contextMenu();
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Верхушка 176×44"))
            action->trigger();
    }
    QCOMPARE(control<QLineEdit>("Text3")->text(), QStringLiteral("004"));
}

// Assigns the same picture twice over an edited file. The first time the question is answered no,
// which must leave both field and file alone; the second time it is answered yes, and both change.
void TestWindowGallery::anEditedPictureIsRemadeOnlyAfterYes()
{
    loadSample();
    // The user's editor changes the Siemens background.
    QImage edited(176, 132, QImage::Format_RGB32);
    edited.fill(Qt::magenta);
    QVERIFY(edited.save(path(QStringLiteral("Siemens/Back.bmp")), "BMP"));
    // As an editor saving a second later would leave it, whatever the file system's clock grain.
    QFile file(path(QStringLiteral("Siemens/Back.bmp")));
    // setFileTime needs an open file, and ReadWrite opens it without truncating the picture just
    // saved.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
    file.close();
    const QByteArray mine = readFile(path(QStringLiteral("Siemens/Back.bmp")));

    form_->assignPicture(1, QStringLiteral("003"));
    QCOMPARE(std::count_if(messages_.shown.cbegin(), messages_.shown.cend(),
                           [](const Message& m) { return m.kind == QStringLiteral("question"); }),
             1);
    QCOMPARE(control<QLineEdit>("Text4")->text(), QStringLiteral("004"));
    QCOMPARE(readFile(path(QStringLiteral("Siemens/Back.bmp"))), mine);

    messages_.answer = true;
    form_->assignPicture(1, QStringLiteral("003"));
    QCOMPARE(control<QLineEdit>("Text4")->text(), QStringLiteral("003"));
    QVERIFY(readFile(path(QStringLiteral("Siemens/Back.bmp"))) != mine);
}

void TestWindowGallery::pickingBySizeMendsWrongNumbersAndALoadSaysWhichDoNotFit()
{
    // The wrong number goes in before the load, because it is the load itself that must report it.
    control<QLineEdit>("Text4")->setText(QStringLiteral("005"));  // the bottom bar's picture as the background
    loadSample();
    // last() may not be called on an empty list, hence the isEmpty() test first. In the failure
    // message value() gives an empty string for index -1 instead.
    QVERIFY2(!status_.shown.isEmpty() && status_.shown.last().contains(QStringLiteral("Не подходят по размеру")) &&
                 status_.shown.last().contains(QStringLiteral("Фон 176×144 (005)")),
             qPrintable(status_.shown.value(status_.shown.size() - 1)));
    form_->pickPicturesBySize();
    QCOMPARE(control<QLineEdit>("Text4")->text(), QStringLiteral("004"));
    QVERIFY2(status_.shown.last().contains(QStringLiteral("Фон 176×144 — 004")), qPrintable(status_.shown.last()));
}

// A theme of three bitmaps loaded after the sample: nothing of the sample's
// bitmaps is left to compose it with, so the load stops at its background
// (004), and the gallery lists the three, not the sample's 140.
void TestWindowGallery::aSmallerThemeIsNotComposedWithTheOnesBefore()
{
    loadSample();
    form_->showGallery(-1);
    QCOMPARE(form_->gallery()->model().rowCount(), 140);
    std::vector<mbm::Bitmap> bitmaps;
    for (std::uint32_t k = 0; k < 3; ++k) {
        mbm::Image image;
        image.width = 8;
        image.height = 8;
        image.argb.assign(64, 0xFF000000u | (k * 0x404040u));
        bitmaps.push_back(mbm::fromImage(image, mbm::Mode::Color64K));
    }
    const std::vector<std::uint8_t> bytes = mbm::encodeFileStore(bitmaps, true);
    QVERIFY(writeFile(path(QStringLiteral("three.mbm")),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))));
    const QByteArray back = readFile(path(QStringLiteral("Siemens/Back.bmp")));
    control<QLineEdit>("Text2")->setText(QStringLiteral("three"));
    form_->Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(form_->gallery()->model().rowCount(), 3, e2e::slowStepMs);
    QTRY_VERIFY(!status_.shown.isEmpty() && status_.shown.last().contains(QStringLiteral("«004»")));
    QVERIFY(!QFile::exists(path(QStringLiteral("Nokia/004.bmp"))));
    QCOMPARE(readFile(path(QStringLiteral("Siemens/Back.bmp"))), back);
    QVERIFY(messages_.shown.isEmpty());
}

// A damaged theme: its unpack fails after the sample's bitmaps are gone, and
// the gallery lists nothing, not the sample's 140 it could no longer show.
void TestWindowGallery::aThemeThatDoesNotUnpackListsNothing()
{
    loadSample();
    form_->showGallery(-1);
    QCOMPARE(form_->gallery()->model().rowCount(), 140);
    QVERIFY(writeFile(path(QStringLiteral("broken.mbm")), readFile(path(QStringLiteral("sample.mbm"))).left(20000)));
    control<QLineEdit>("Text2")->setText(QStringLiteral("broken"));
    form_->Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), 1, e2e::slowStepMs);
    QCOMPARE(form_->gallery()->model().rowCount(), 0);
}

// A sound theme the converter refuses for a picture's size: its list is
// readable, but none of its bitmaps was unpacked, so the gallery lists none.
void TestWindowGallery::aThemeRefusedForItsSizeListsNothing()
{
    loadSample();
    form_->showGallery(-1);
    QCOMPARE(form_->gallery()->model().rowCount(), 140);
    mbm::Bitmap huge;
    huge.mode = mbm::Mode::Gray2;
    huge.width = 17000;
    huge.height = 17000;
    huge.data.assign(std::size_t{mbm::stride(huge.mode, huge.width)} * huge.height, 0);
    const std::vector<std::uint8_t> bytes = mbm::encodeFileStore(std::vector<mbm::Bitmap>{std::move(huge)}, true);
    QVERIFY(writeFile(path(QStringLiteral("huge.mbm")),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))));
    control<QLineEdit>("Text2")->setText(QStringLiteral("huge"));
    form_->Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), 1, e2e::slowStepMs);
    QVERIFY2(messages_.shown[0].text.contains(QStringLiteral("size limit exceeded")), qPrintable(messages_.shown[0].text));
    QCOMPARE(form_->gallery()->model().rowCount(), 0);
}

// A number the theme has no picture for is missing, which the icon import
// says; the note on sizes leaves it out.
void TestWindowGallery::aMissingNumberIsNoSizeThatDoesNotFit()
{
    control<QLineEdit>("Text4")->setText(QStringLiteral("005"));
    control<QLineEdit>("Text17")->setText(QStringLiteral("250"));
    control<QLineEdit>("Text2")->setText(QStringLiteral("sample"));
    form_->Command1_Click();
    QTRY_VERIFY_WITH_TIMEOUT(form_->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive(), e2e::slowStepMs);
    QVERIFY2(!status_.shown.isEmpty() && status_.shown.last().contains(QStringLiteral("Фон 176×144 (005)")) &&
                 !status_.shown.last().contains(QStringLiteral("250")),
             qPrintable(status_.shown.value(status_.shown.size() - 1)));
}

// A load that stopped at a missing icon is finished once the pick gives
// that slot a picture: every icon is made, and a save has nothing to ask.
void TestWindowGallery::aPickAfterAnIncompleteLoadFinishesIt()
{
    control<QLineEdit>("Text8")->setText(QStringLiteral("250"));  // the first small icon
    control<QLineEdit>("Text2")->setText(QStringLiteral("sample"));
    form_->Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), 1, e2e::slowStepMs);  // the icon import stopped
    auto image = [this](const char* slot) { return control<PictureBoxWidget>(slot)->box().image(); };
    const QImage blank = image("FdM6");
    form_->pickPicturesBySize();
    QVERIFY(control<QLineEdit>("Text8")->text() != QStringLiteral("250"));
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY(image("FdM6") != blank);  // made now, past the slot the load stopped at
    form_->Command3_Click();
    QCOMPARE(messages_.shown.size(), 1);  // no question
}

QTEST_MAIN(TestWindowGallery)
#include "tst_window_gallery.moc"
