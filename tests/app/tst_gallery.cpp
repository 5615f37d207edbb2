// SPDX-License-Identifier: GPL-3.0-or-later
// The theme's pictures window: thumbnails, role marks, and assigning a
// picture to a role by button and by context menu.
#include "app/gallerywindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks the gallery with solid-colour pictures that a loader hands to the model by number, so no
// theme file is needed. The first tests call makeThumbnail() and GalleryModel directly for sizes,
// labels and loading on demand. The rest fill a GalleryWindow's model, call showRole() to select a
// picture, then read the labels or watch assignRequested, which carries the role slot and the
// picture number. Each test builds its own model or window, so no state passes between them.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A small theme: a top area, a grey mask of the background's size, an icon.
std::vector<GalleryEntry> smallTheme()
{
    // The second entry has the background's exact size but is marked grey, so only that flag can
    // keep it from being given the role.
    return {{QStringLiteral("001"), {176, 44}, 16, true, QStringLiteral("RLE")},
            {QStringLiteral("002"), {176, 144}, 1, false, {}},
            {QStringLiteral("003"), {42, 29}, 12, true, {}}};
}

// The lambda keeps its own copy of the entries, so a caller may pass a temporary such as
// smallTheme(). The counter is held as a bare pointer and must outlive the loader's use. It also
// counts calls for unknown numbers, which yield nullopt.
GalleryModel::PictureLoader loaderFor(const std::vector<GalleryEntry>& entries, int* calls = nullptr)
{
    return [entries, calls](const QString& number) -> std::optional<QImage> {
        if (calls)
            ++*calls;
        for (const GalleryEntry& entry : entries) {
            if (entry.number == number)
                return solid(entry.size, Qt::red);
        }
        return std::nullopt;
    };
}

}  // namespace

class GalleryTest : public QObject {
    Q_OBJECT
private slots:
    void thumbnailsFitAndTinyOnesGrowAtMostTwice_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("drawn");
        // 144 × 64 / 176 is 52.4, drawn as 52. The 10×8 icon stops at double size, while 44×44
        // needs only about 1.45 times to fill the square. The strip's height works out at 0.09 and
        // must still be drawn as one pixel.
        QTest::newRow("wide background") << QSize(176, 144) << QSize(64, 52);
        QTest::newRow("tiny icon") << QSize(10, 8) << QSize(20, 16);
        QTest::newRow("icon grows to fit") << QSize(44, 44) << QSize(64, 64);
        QTest::newRow("strip") << QSize(8232, 12) << QSize(64, 1);
    }
    void thumbnailsFitAndTinyOnesGrowAtMostTwice()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, drawn);
        const QImage thumb = makeThumbnail(solid(picture, Qt::blue), 64, false);
        QCOMPARE(thumb.size(), QSize(64, 64));
        int opaqueWidth = 0;
        int opaqueHeight = 0;
        // The drawn area is measured by counting pixels that are not fully transparent along the
        // middle. A line one pixel high cannot be centred exactly in 64 rows, so both middle rows
        // are looked at.
        for (int x = 0; x < 64; ++x)
            opaqueWidth += qAlpha(thumb.pixel(x, 32)) > 0 || qAlpha(thumb.pixel(x, 31)) > 0 ? 1 : 0;
        for (int y = 0; y < 64; ++y)
            opaqueHeight += qAlpha(thumb.pixel(32, y)) > 0 ? 1 : 0;
        QCOMPARE(QSize(opaqueWidth, opaqueHeight), drawn);
    }

    void masksAreDimmedAndSizesCarryTheirRole()
    {
        QVERIFY(qAlpha(makeThumbnail(solid({44, 44}, Qt::white), 64, true).pixel(32, 32)) < 128);
        GalleryModel model;
        model.setEntries(smallTheme(), loaderFor(smallTheme()));
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("001\n176×44\n[верх]"));
        // A grey bitmap is a mask: it fits no role even at the background's size.
        QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("002\n176×144"));
        QVERIFY(!model.data(model.index(1), GalleryModel::FitsRole).toBool());
        QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("003\n42×29\n[иконка 42×29]"));
    }

    void thumbnailsAreMadeOnlyWhenAskedForAndKept()
    {
        std::vector<GalleryEntry> many;
        // The field width of 3 is a minimum: k = 0 gives 001, and k = 1038 gives the four digits
        // 1039. A number is thus one more than its row.
        for (int k = 0; k < 1039; ++k)
            many.push_back({QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0')), {42, 29}, 12, true, {}});
        int loads = 0;
        GalleryModel model;
        model.setEntries(many, loaderFor(many, &loads));
        // Setting the entries loads nothing; of the two requests for row 500, only the first may
        // reach the loader.
        QCOMPARE(loads, 0);
        model.data(model.index(500), Qt::DecorationRole);
        model.data(model.index(500), Qt::DecorationRole);
        QCOMPARE(loads, 1);
        QCOMPARE(model.rowOfNumber(QStringLiteral("1039")), 1038);
    }

    void selectingShowsTheLargerPictureAndItsFacts()
    {
        GalleryWindow window;
        window.model().setEntries(smallTheme(), loaderFor(smallTheme()));
        window.showRole(0, QStringLiteral("001"));
        const auto* details = window.findChild<QLabel*>(QStringLiteral("details"));
        QVERIFY(details->text().contains(QStringLiteral("Картинка 001")));
        QVERIFY(details->text().contains(QStringLiteral("176×44, 16 бит")));
        const auto* preview = window.findChild<QLabel*>(QStringLiteral("preview"));
        // 200 / 176 × 44 = 50, so the proportions are kept.
        QCOMPARE(preview->pixmap().size(), QSize(200, 50));  // scaled to fill the 200-pixel view
    }

    // A picture with no preview says why: too large to read, or unreadable.
    void aPictureWithoutAPreviewSaysWhy()
    {
        const std::vector<GalleryEntry> entries{{QStringLiteral("001"), {9000, 9000}, 1, true, {}},
                                                {QStringLiteral("002"), {176, 44}, 16, true, {}}};
        GalleryWindow window;
        // The loader fails for both pictures, so the different texts must come from the sizes in
        // the entries.
        window.model().setEntries(entries, [](const QString&) { return std::optional<QImage>(); });
        const auto* preview = window.findChild<QLabel*>(QStringLiteral("preview"));
        window.showRole(0, QStringLiteral("001"));
        QCOMPARE(preview->text(), QStringLiteral("слишком велика (9000 x 9000)"));
        window.showRole(0, QStringLiteral("002"));
        QCOMPARE(preview->text(), QStringLiteral("не читается"));
    }

    void buttonsAndTheContextMenuAssignTheSelectedPicture()
    {
        GalleryWindow window;
        window.model().setEntries(smallTheme(), loaderFor(smallTheme()));
        QSignalSpy assigned(&window, &GalleryWindow::assignRequested);

        // Opened from an icon field: that slot is preselected for the icon button.
        window.showRole(3 + 6 + 2, QStringLiteral("003"));
        const auto buttons = window.findChildren<QPushButton*>();
        // The null is cast because both returns of the lambda must have the same type for it to be
        // deduced.
        auto button = [&](const QString& caption) {
            for (QPushButton* b : buttons) {
                if (b->text() == caption)
                    return b;
            }
            return static_cast<QPushButton*>(nullptr);
        };
        QTest::mouseClick(button(QStringLiteral("Назначить иконкой")), Qt::LeftButton);
        QCOMPARE(assigned.size(), 1);
        // 3 + 6 + 2 = 11: the icon button sends the slot that showRole() was given.
        QCOMPARE(assigned.at(0).at(0).toInt(), 11);
        QCOMPARE(assigned.at(0).at(1).toString(), QStringLiteral("003"));

        window.showRole(0, QStringLiteral("001"));
        QTest::mouseClick(button(QStringLiteral("Верхушка 176×44")), Qt::LeftButton);
        QCOMPARE(assigned.at(1).at(0).toInt(), 0);
        QCOMPARE(assigned.at(1).at(1).toString(), QStringLiteral("001"));

        // The caller owns the menu and keeps it to the end of the test, so its actions are still
        // there to be triggered.
        const std::unique_ptr<QMenu> menu = window.contextMenu();
        const QList<QAction*> actions = menu->actions();
        const auto background = std::find_if(actions.begin(), actions.end(), [](QAction* action) {
            return action->text() == QStringLiteral("Фон 176×144");
        });
        QVERIFY(background != actions.end());
        (*background)->trigger();
        // The window was opened for role 0, but the action sends its own role, 1. Picture 001 is
        // 176×44, not the background's size, and the request is made all the same.
        QCOMPARE(assigned.at(2).at(0).toInt(), 1);
        QCOMPARE(assigned.at(2).at(1).toString(), QStringLiteral("001"));
    }

    void nothingSelectedNothingToAssign()
    {
        GalleryWindow window;
        QSignalSpy assigned(&window, &GalleryWindow::assignRequested);
        // Called directly, past the disabled buttons, to show that assignSelected() itself emits
        // nothing without a selection.
        window.assignSelected(0);
        QCOMPARE(assigned.size(), 0);
        for (QPushButton* b : window.findChildren<QPushButton*>())
            QVERIFY(!b->isEnabled());
    }
};

QTEST_MAIN(GalleryTest)
#include "tst_gallery.moc"
