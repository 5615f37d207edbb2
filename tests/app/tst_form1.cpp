// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a temporary program folder with fake seams: its controls at
// their defaults, the pages, the workspace folders and loading a theme.
#include "support/qtfiles.h"
#include "support/fakes.h"

#include "app/captionframe.h"
#include "app/form1.h"
#include "app/windowfonts.h"
#include "converter/unpackcommand.h"
#include "import/banner.h"
#include "widgets/handcursor.h"
#include "widgets/pictureboxwidget.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Drives a Form1 on a temporary program folder, with fakes for the converter, messages, status
// notes and editor. A test first puts the files it needs on disk, then calls makeForm(), because
// building the window already creates the workspace. It then works the controls, found by object
// name, and checks the fakes' records, the files and the window title. A converter run ends only
// when the test calls finish() or end() on the fake runner, so the state in between can be checked
// too.
const QString errorTitle = QStringLiteral("Ошибка");
const QString tooShortText = QStringLiteral("Введите имя файла, имя должно состоять из 2х и более символов");
// Expected for more than a missing theme: refused names, a converter that cannot start and a
// command file that cannot be written show this text as well.
const QString notFoundText = QStringLiteral("Файл не найден,файл должен находится в директории с программой");

// Reads a control's visible text through whichever of four Qt classes it belongs to. Picture boxes
// and the tab bar match none of them and give an empty string, which is what their rows in
// controls_data() expect.
QString controlText(const QWidget* widget)
{
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

}  // namespace

// Qt Test runs the private slots as tests, except init(), cleanup() and the _data() slots, which
// supply rows. One object serves the whole run, so its members outlive a single test and have to
// be reset between tests.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void captionsColoursAndFonts_data();
    void captionsColoursAndFonts();
    void captionsFitTheirControls();
    void disabledControlsLookDisabled();
    void frameBordersRunThroughTheCaptionLine();
    void inputsSayWhatTheyAreFor();
    void windowTabsAndTimers();
    void statusBarBelowThePages();
    void statusSinkWritesToTheBar();
    void previewsPointAndBanner();

    void tabsSwitchPages();
    void optionsChooseWidth();
    void siemensPageBeforeAnyLoad();

    void loadCreatesWorkspace();
    void loadKeepsExistingFoldersAndCreatesMissingMenu();
    void unloadRemovesWorkspace();
    void unloadStopsWhenNokiaIsGone();

    void shortNameOnlyInforms_data();
    void shortNameOnlyInforms();
    void missingOrUnsafeNameWarns_data();
    void missingOrUnsafeNameWarns();
    void aThemeThatIsThereButNoFileIsNotCalledMissing();
    void loadCopiesWritesAndStartsConverter();
    void converterSuccessArmsComposition_data();
    void converterSuccessArmsComposition();
    void converterFailureWarnsWithItsError_data();
    void converterFailureWarnsWithItsError();
    void onlyTheLatestRunArmsComposition();
    void failedLoadSupersedesNoRun();
    void commandFileFailureWarnsAndLeavesTheSkinName();

private:
    Form1& form() { return *form_; }
    // Searches the whole window, not just its direct children. The result is null when no control
    // has both this object name and type T, so callers that use it directly depend on the name
    // being right.
    template <typename T = QWidget> T* control(const char* name)
    {
        return form_->findChild<T*>(QLatin1String(name));
    }
    QString programPath(const QString& relative) const { return root_->path() + QStringLiteral("/prog/") + relative; }
    void makeForm();

    // Members are destroyed in reverse order, so form_ stands last: the window goes before the
    // fakes and the folder it was built with.
    std::unique_ptr<QTemporaryDir> root_;
    FakeRunner runner_;
    FakeMessages messages_;
    FakeStatus status_;
    FakeEditor editor_;
    std::unique_ptr<Form1> form_;
};

// Runs before each test and each data row. The program folder is one level below the temporary
// root, which leaves room for files outside it that a theme name must not reach. The fakes'
// records are cleared because checks such as "exactly one message" would otherwise count those of
// earlier tests. The window is not built here, so a test can still prepare the disk.
void TestForm1::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    QVERIFY(QDir(root_->path()).mkdir(QStringLiteral("prog")));
    runner_.runs.clear();
    messages_.shown.clear();
    status_.shown.clear();
    editor_.launches.clear();
}

// The window goes first, while the folder it works in still exists; releasing root_ then deletes
// the folder with its contents.
void TestForm1::cleanup()
{
    form_.reset();
    root_.reset();
}

// Call this after preparing the disk. Files written later are not there when the window sets up
// its workspace.
void TestForm1::makeForm()
{
    form_ = std::make_unique<Form1>(root_->path() + QStringLiteral("/prog"), runner_, messages_, status_, editor_);
}

// ------------------------------------------------------------ the controls

void TestForm1::controls_data()
{
    // The columns must stay in the order in which the row helper below streams its values, since
    // Qt Test matches them by position and type.
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");  // width -1: auto-sized, only the position counts
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("container");

    // The row's tag doubles as the object name that controls() looks up. Qt Test copies the tag,
    // so the names built in the loop below may be temporary.
    auto row = [](const char* name, const char* cls, QRect geometry, const QString& text, bool enabled, bool shown,
                  const char* container) {
        QTest::newRow(name) << QString::fromLatin1(cls) << geometry << text << enabled << shown
                            << QString::fromLatin1(container);
    };
    const char* group = "CaptionFrame";  // a QGroupBox whose border runs through its caption
    const char* picture = "PictureBoxWidget";
    const char* label = "QLabel";
    const char* edit = "QLineEdit";
    // For labels whose width depends on the font. The width of -1 makes controls() compare the
    // position alone and check that the text is not clipped.
    auto autoSized = [](int x, int y) { return QRect(x, y, -1, -1); };

    // Positions are relative to the container in the last column. EidPicNok at (7, 20) in FrN at
    // (16, 24) in Frame3 at (8, 24) therefore lies at (31, 68) in the window.
    row("TabStrip1", "QTabBar", {0, 0, 569, 329}, {}, true, true, "Form1");
    row("Frame3", group, {8, 24, 553, 297}, {}, true, true, "Form1");
    row("FrN", group, {16, 24, 190, 241}, QStringLiteral("Nokia :"), true, true, "Frame3");
    row("EidPicNok", picture, {7, 20, 176, 44}, {}, true, true, "FrN");
    row("BacNok", picture, {7, 64, 176, 144}, {}, true, true, "FrN");
    row("WildNok", picture, {7, 208, 176, 20}, {}, true, true, "FrN");
    row("Frame2", group, {376, 24, 169, 241}, QStringLiteral("Загрузить"), true, true, "Frame3");
    row("Label5", label, autoSized(8, 24), QStringLiteral("176x44 :    176x144 :    176x20 :"), true, true, "Frame2");
    row("Text3", edit, {8, 40, 41, 19}, QStringLiteral("003"), true, true, "Frame2");
    row("Text4", edit, {64, 40, 41, 19}, QStringLiteral("004"), true, true, "Frame2");
    row("Text5", edit, {120, 40, 41, 19}, QStringLiteral("005"), true, true, "Frame2");
    row("Label9", label, {8, 64, 153, 33}, QStringLiteral("Ширина картинки для Siemens Sx1"), true, true, "Frame2");
    row("Option1", "QRadioButton", {8, 104, 41, 17}, QStringLiteral("176"), true, true, "Frame2");
    row("Option2", "QRadioButton", {56, 104, 41, 17}, QStringLiteral("175"), true, true, "Frame2");
    row("Label2", label, autoSized(8, 160), QStringLiteral("Имя файла без расширения:"), true, true, "Frame2");
    row("Text2", edit, {8, 176, 153, 19}, {}, true, true, "Frame2");
    row("Command1", "WrappingButton", {8, 208, 153, 20}, QStringLiteral("Загрузить Нокиевский mbm"), true, true, "Frame2");
    // The Siemens page is moved onto the Nokia page's place at load.
    row("FrSe", group, {8, 24, 553, 289}, QStringLiteral("Siemens Sx1:"), true, false, "Form1");
    // The Siemens previews start disabled but not hidden. The "shown" column is about the
    // control's own flag, so it is true here although the page around them is hidden.
    row("EidPicSe", picture, {8, 24, 176, 68}, {}, false, true, "FrSe");
    row("Label4", label, autoSized(186, 24), QStringLiteral("<<176x68"), true, true, "FrSe");
    row("BacSe", picture, {8, 92, 176, 132}, {}, false, true, "FrSe");
    row("Label6", label, autoSized(186, 92), QStringLiteral("<<176x132"), true, true, "FrSe");
    row("WldSe", picture, {8, 224, 176, 20}, {}, false, true, "FrSe");
    row("Label7", label, autoSized(186, 224), QStringLiteral("<<176x20"), true, true, "FrSe");
    row("Label8", label, autoSized(8, 248), QStringLiteral("Верхушка при загрузке"), true, true, "FrSe");
    // The boot strip is the other way round: enabled, but hidden at first.
    row("Topt", picture, {8, 264, 176, 12}, {}, true, false, "FrSe");
    row("Frame4", group, {248, 16, 297, 81}, QStringLiteral("Иконки 42х29"), true, true, "FrSe");
    row("Frame5", group, {248, 104, 297, 89}, QStringLiteral("Иконки 44х44"), true, true, "FrSe");
    // Written out again rather than taken from the program's defaults, so that a changed default
    // makes the test fail.
    static const char* const smallNumbers[] = {"025", "055", "087", "079", "123", "099"};
    static const char* const largeNumbers[] = {"027", "057", "089", "081", "125", "101"};
    // One pass covers a folder's column in both frames. For k = 2, x is 104, the boxes are FdM3
    // and FdX3, and the inputs are Text8 with "087" and Text14 with "089".
    for (int k = 0; k < 6; ++k) {
        const int x = 8 + 48 * k;
        const QByteArray fdm = "FdM" + QByteArray::number(k + 1);
        const QByteArray fdx = "FdX" + QByteArray::number(k + 1);
        const QByteArray small = "Text" + QByteArray::number(k + 6);
        const QByteArray large = "Text" + QByteArray::number(k + 12);
        row(fdm.constData(), picture, {x, 16, 42, 29}, {}, true, true, "Frame4");
        row(small.constData(), edit, {x, 56, 41, 19}, QLatin1String(smallNumbers[k]), true, true, "Frame4");
        row(fdx.constData(), picture, {x, 16, 44, 44}, {}, true, true, "Frame5");
        row(large.constData(), edit, {x, 64, 41, 19}, QLatin1String(largeNumbers[k]), true, true, "Frame5");
    }
    row("Label3", label, autoSized(248, 200), QStringLiteral(" Камера Органай. Музыка  Игры   Прочее  Настр."), true,
        true, "FrSe");
    row("Frame1", group, {248, 216, 297, 65}, QStringLiteral("Сохранить"), true, true, "FrSe");
    row("Label1", label, autoSized(8, 24), QStringLiteral("Имя скина для WildSkin"), true, true, "Frame1");
    row("Text1", edit, {8, 40, 161, 19}, {}, true, true, "Frame1");
    row("Command3", "WrappingButton", {176, 24, 113, 36}, QStringLiteral("Сохранить mbm для Sx1"), false, true, "Frame1");
    // The two working canvases are children of the window but stay hidden. Their sizes, 73 x 25
    // and 81 x 33, are the ones IconBoxSet uses when there is no window.
    row("bd", picture, {16, 456, 73, 25}, {}, true, false, "Form1");
    row("bd1", picture, {24, 504, 81, 33}, {}, true, false, "Form1");
}

void TestForm1::controls()
{
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, shown);
    QFETCH(QString, container);
    makeForm();

    // The tag of the current row is the control's object name.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* widget = form().findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), container);
    if (geometry.width() < 0) {
        QCOMPARE(widget->pos(), geometry.topLeft());
        QVERIFY(widget->width() >= widget->sizeHint().width());  // auto-size: nothing clipped
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
    QCOMPARE(controlText(widget), text);
    QCOMPARE(widget->isEnabled(), enabled);
    // isHidden() asks for the control's own flag. isVisible() would be false for each control
    // here, because the window itself is never shown in this test.
    QCOMPARE(!widget->isHidden(), shown);
}

void TestForm1::captionsColoursAndFonts_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("caption");  // the caption font, else the window's
    const QColor blue(0, 0, 255);
    const QColor orange(255, 128, 0);
    // Taken from the application's palette, not written as black, so the rows also hold on a
    // system with another text colour.
    const QColor plain = QPalette().color(QPalette::WindowText);
    QTest::newRow("Frame2") << blue << true;
    QTest::newRow("Label9") << blue << true;
    QTest::newRow("Frame1") << blue << true;
    QTest::newRow("Label3") << plain << true;
    QTest::newRow("Label4") << orange << false;
    QTest::newRow("Label6") << orange << false;
    QTest::newRow("Label7") << orange << false;
    // Inside the blue frames only the caption is blue.
    QTest::newRow("Label5") << plain << false;
    QTest::newRow("Label2") << plain << false;
    QTest::newRow("Label1") << plain << false;
    QTest::newRow("Option1") << plain << false;
}

void TestForm1::captionsColoursAndFonts()
{
    QFETCH(QColor, colour);
    QFETCH(bool, caption);
    makeForm();
    auto* widget = form().findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(widget->palette().color(QPalette::WindowText), colour);
    // Only family and point size are compared, so a difference in another font attribute does not
    // fail the test.
    const QFont expected = caption ? captionFont() : windowFont();
    QCOMPARE(widget->font().family(), expected.family());
    QCOMPARE(widget->font().pointSizeF(), expected.pointSizeF());
}

void TestForm1::captionsFitTheirControls()
{
    makeForm();
    // Labels lie inside their frames.
    for (const char* name : {"Label5", "Label2", "Label1", "Label4", "Label6", "Label7", "Label8", "Label3"}) {
        auto* label = control<QLabel>(name);
        // right() is the last column inside the label, so it has to be less than the parent's
        // width. A label that exactly reaches the edge still passes.
        QVERIFY2(label->geometry().right() < label->parentWidget()->width(), name);
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), name);
    }
    // Fixed-size captions fit, wrapped where the control wraps.
    struct Fixed { const char* name; bool wraps; };
    for (const Fixed& row : {Fixed{"Label9", true}, Fixed{"Command1", true}, Fixed{"Command3", true},
                             Fixed{"Option1", false}, Fixed{"Option2", false}}) {
        QWidget* widget = control(row.name);
        if (row.wraps) {
            // The text gets three pixels of margin on either side, which the check below takes off
            // again as 6. Command3 is 113 x 36, so its caption must wrap into 107 x 36.
            // boundingRect() may come out wider than asked when a single word does not fit, which
            // is why the width is checked as well as the height.
            const QRect needed = widget->fontMetrics().boundingRect(widget->rect().adjusted(3, 0, -3, 0),
                                                                      Qt::TextWordWrap, controlText(widget));
            QVERIFY2(needed.width() <= widget->width() - 6 && needed.height() <= widget->height(), row.name);
        } else {
            // A radio button also needs room for its circle and the gap before the text. Both
            // depend on the style, so they are asked for; together with "176" they must fit into
            // 41 pixels.
            const int indicator = widget->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                  widget->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
            QVERIFY2(indicator + widget->fontMetrics().horizontalAdvance(controlText(widget)) <= widget->width(),
                     row.name);
        }
    }
}

void TestForm1::disabledControlsLookDisabled()
{
    makeForm();
    auto* save = control<QAbstractButton>("Command3");
    QVERIFY(!save->isEnabled());
    const QPalette window = form().palette();
    // A colour set on a palette without naming a group also replaces the disabled one, and a
    // disabled control would then look enabled. Comparing with the window's disabled colours
    // catches that.
    QCOMPARE(save->palette().color(QPalette::Disabled, QPalette::ButtonText),
             window.color(QPalette::Disabled, QPalette::ButtonText));
    QCOMPARE(control("Label1")->palette().color(QPalette::Disabled, QPalette::WindowText),
             window.color(QPalette::Disabled, QPalette::WindowText));

    // What is drawn: the caption is as dark as the text colour only when enabled.
    auto darkest = [](const QImage& image) {
        int least = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    // Has to be grabbed before the button is enabled, since both pictures come from the same
    // control.
    const int disabledInk = darkest(save->grab().toImage());
    save->setEnabled(true);
    const int enabledInk = darkest(save->grab().toImage());
    // A gap of more than 40 grey levels is needed, so the difference can be seen and is not just
    // smoothing of the letters. Values of 120 and 0 pass; 30 and 0 do not.
    QVERIFY2(disabledInk > enabledInk + 40, qPrintable(QStringLiteral("%1 %2").arg(disabledInk).arg(enabledInk)));
}

void TestForm1::frameBordersRunThroughTheCaptionLine()
{
    makeForm();
    const QList<CaptionFrame*> frames = form().findChildren<CaptionFrame*>();
    // Frame3, FrN, Frame2, FrSe, Frame4, Frame5 and Frame1. A new frame changes this number.
    QCOMPARE(frames.size(), 7);
    for (CaptionFrame* frame : frames) {
        const QByteArray name = frame->objectName().toLatin1();
        const QRect caption = frame->captionRect();
        // Frame3 has no title. Without a caption to run through, its border lies at the very top,
        // and the checks below would have nothing to measure.
        if (frame->title().isEmpty()) {
            QCOMPARE(frame->borderTop(), 0);
            continue;
        }
        // The border's row must fall within the caption's rows, at its top row at the earliest and
        // above its last one.
        QVERIFY2(caption.top() <= frame->borderTop() && frame->borderTop() < caption.bottom(), name);
        // Everything inside the frame lies below its border, nothing covers it.
        for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(child->y() > frame->borderTop() + 1, name + ' ' + child->objectName().toLatin1());
        // grab() draws the frame into a picture without the window being shown.
        const QImage drawn = frame->grab().toImage();
        // Four pixels right of the caption the border must be visible as a dark pixel. Four rows
        // further down the dark colour must be gone, which shows that a line was drawn and not a
        // filled area.
        QCOMPARE(drawn.pixel(caption.right() + 4, frame->borderTop()), frame->palette().color(QPalette::Dark).rgb());
        QVERIFY2(drawn.pixel(caption.right() + 4, frame->borderTop() + 4) != frame->palette().color(QPalette::Dark).rgb(),
                 name);
    }
}

void TestForm1::inputsSayWhatTheyAreFor()
{
    makeForm();
    struct Row { const char* name; const char* says; };
    // Each row gives a fragment that must occur in the tooltip, not the whole text, so the wording
    // around it can change.
    const Row rows[] = {
        {"Text2", "Ctrl+O"},      {"Text3", "176x44"},        {"Text4", "176x144"},     {"Text5", "176x20"},
        {"Option1", "176"},       {"Option2", "без первого"}, {"Text1", ".skin"},
        {"Text6", "42х29 папки «Камера»"},    {"Text11", "42х29 папки «Настройки»"},
        {"Text12", "44х44 папки «Камера»"},   {"Text14", "44х44 папки «Музыка»"},
    };
    // Collects the tooltips already met, so that two inputs in this table cannot share one. The
    // loop over Text6 to Text17 asks only that a tooltip exists.
    QSet<QString> seen;
    for (const Row& row : rows) {
        const QString tip = control(row.name)->toolTip();
        QVERIFY2(tip.contains(QString::fromUtf8(row.says)), row.name);
        QVERIFY2(!seen.contains(tip), row.name);
        seen.insert(tip);
    }
    for (int k = 6; k <= 17; ++k)
        QVERIFY(!form().findChild<QWidget*>(QStringLiteral("Text%1").arg(k))->toolTip().isEmpty());
}

void TestForm1::windowTabsAndTimers()
{
    makeForm();
    QCOMPARE(form().width(), 569);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(form().minimumSize(), form().maximumSize());
    QVERIFY(!(form().windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Until a theme has been loaded the title is the program folder, with the separators of the
    // system. Later tests use this to tell that a load did not go through.
    QCOMPARE(form().windowTitle(), QDir::toNativeSeparators(form().programDir()));

    auto* tabs = control<QTabBar>("TabStrip1");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Nokia ( image )"));
    QCOMPARE(tabs->tabData(0).toString(), QStringLiteral("n"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Siemens( image )"));
    QCOMPARE(tabs->tabData(1).toString(), QStringLiteral("s"));
    // Beneath the two page frames.
    const QObjectList stack = form().children();
    // Among siblings, a later child is painted over an earlier one. The tab strip covers 569 x 329
    // pixels, including the area of both pages, so it has to come first or it would hide them and
    // take their clicks.
    QVERIFY(stack.indexOf(tabs) < stack.indexOf(control("Frame3")));
    QVERIFY(stack.indexOf(tabs) < stack.indexOf(control("FrSe")));

    struct TimerRow { const char* name; int interval; bool singleShot; };
    // Timer1 is the only one of the four that repeats. None may run at the start: they are armed
    // by later events, such as a converter that has finished.
    for (const TimerRow& row : {TimerRow{"loadPic", 50, true}, TimerRow{"Timer1", 50, false},
                                TimerRow{"Timer2", 250, true}, TimerRow{"Timer3", 150, true}}) {
        auto* timer = form().findChild<QTimer*>(QLatin1String(row.name));
        QVERIFY2(timer, row.name);
        QCOMPARE(timer->interval(), row.interval);
        QCOMPARE(timer->isSingleShot(), row.singleShot);
        QVERIFY2(!timer->isActive(), row.name);
    }
    QCOMPARE(form().picWidth(), 176);
    QCOMPARE(form().painter(), QStringLiteral("stand-in-editor"));
}

void TestForm1::previewsPointAndBanner()
{
    makeForm();
    // BitmapCursor tells our own drawing from the system's hand, which would report another shape.
    for (const char* name : {"EidPicSe", "BacSe", "WldSe", "Topt"}) {
        const QCursor cursor = control(name)->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
        QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
    }
    const QImage hand = handPointerImage();
    // The outline's tip is at y = 1.5 and the hot spot at y = 1. The pixel one row below the hot
    // spot is therefore sure to be within the finger.
    QVERIFY(qAlpha(hand.pixel(12, 2)) > 0);   // the finger tip is under the hot spot
    QCOMPARE(qAlpha(hand.pixel(0, 0)), 0);

    const PictureBox& topt = control<PictureBoxWidget>("Topt")->box();
    QCOMPARE(topt.backColor(), QColor(Qt::white));
    QVERIFY(topt.autoSize());
    // Images of different formats never compare equal, so the banner is first converted to the
    // format the box holds.
    QCOMPARE(topt.image(), bootBanner().convertToFormat(topt.image().format()));
    QCOMPARE(topt.size(), QSize(176, 12));
    // qRgb() sets the alpha byte to 0xFF, while the box reports a colour without it, hence the
    // mask.
    QCOMPARE(topt.pixel(0, 0), qRgb(192, 192, 192) & 0xFFFFFFu);
    // Counts the clearly dark pixels among the 2112 of the strip. The grey of the corner, 192, is
    // far above the limit of 96, so more than 20 hits show that something is drawn on it.
    int dark = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 176; ++x)
            dark += qGray(topt.pixel(x, y)) < 96;
    QVERIFY(dark > 20);
    QCOMPARE(bootBanner(), bootBanner());  // the same strip every time

    QCOMPARE(control<PictureBoxWidget>("bd")->box().backColor(), QColor(255, 224, 192));
    QCOMPARE(control<PictureBoxWidget>("bd1")->box().backColor(), QColor(Qt::white));
    QCOMPARE(control<PictureBoxWidget>("BacSe")->box().backColor(), PictureBox::defaultFaceColor());
}

void TestForm1::statusBarBelowThePages()
{
    makeForm();
    auto* bar = control<QStatusBar>("statusBar");
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), &form());
    QVERIFY(!bar->isHidden());
    // The bar's height depends on the font and style, so it is measured and not fixed. A bar of 22
    // pixels, for example, makes a window of 569 x 350.
    const int height = bar->sizeHint().height();
    QVERIFY(height > 0);
    // The pages keep the client area they are laid out for (every control's
    // place is checked in controls()); the window grows by the bar alone.
    QCOMPARE(bar->geometry(), QRect(0, 328, 569, height));
    QCOMPARE(form().size(), QSize(569, 328 + height));
    // Frame3 ends at row 320 and FrSe at row 312, both above the bar's first row, 328.
    for (const char* page : {"Frame3", "FrSe"})
        QVERIFY2(control(page)->geometry().bottom() < 328, page);
    QVERIFY(!bar->isSizeGripEnabled());
    QVERIFY(bar->currentMessage().isEmpty());
    QVERIFY(status_.shown.isEmpty());  // nothing to report yet
}

void TestForm1::statusSinkWritesToTheBar()
{
    makeForm();
    // This test uses the real sink instead of the fake that the window was given, because the
    // writing into the bar is what it checks.
    StatusBarSink sink;
    const QString note = QStringLiteral("Скин сохранён");
    sink.showStatus(&form(), note);
    auto* text = control<QLabel>("statusText");
    QCOMPARE(text->text(), note);
    QCOMPARE(control<QStatusBar>("statusBar")->toolTip(), note);  // all of a note the bar cuts off
    sink.showStatus(&form(), QString());
    QVERIFY(text->text().isEmpty());
    // The note is put back first; otherwise clearStatus() would be tried on a bar that is already
    // empty.
    sink.showStatus(&form(), note);
    sink.clearStatus(&form());
    QVERIFY(text->text().isEmpty());
    // A save's note, names and all, fits in the bar beside the folder's link.
    form().show();
    sink.showStatus(&form(), QStringLiteral("Записаны в папку программы и в Skins/sample: EidPic.mbm, "
                                            "Backgroundimage.mbm, Menu_Folders.mbm, sample.skin"));
    // The window must really be on screen here. Before that the label has not been given its final
    // size, and isVisible() would be false.
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
    // heightForWidth() tells how tall the wrapped note is at the label's width. If that is no more
    // than the label's height, no line is lost.
    QVERIFY2(text->heightForWidth(text->width()) <= text->height(),
             qPrintable(QStringLiteral("%1 for %2").arg(text->heightForWidth(text->width())).arg(text->height())));
    QVERIFY(text->isVisible());
    QVERIFY(control<QLabel>("folderLabel")->isVisible());
    // One too long for two lines is cut with "…"; the tooltip has all of it.
    const QString longNote = QStringLiteral("Записаны в папку программы и в Skins/") + QString(150, QChar(0x0436)) +
                             QStringLiteral(": EidPic.mbm, Backgroundimage.mbm, Menu_Folders.mbm, конец");
    // The 150 letters in a row form one word without a break, so this also tries a name that is
    // wider than the label.
    sink.showStatus(&form(), longNote);
    // Measures the text the label now shows, not the full note. The height of 10000 leaves the
    // width as the only limit, so the result is the height the text really needs.
    const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->contentsRect().width(), 10000),
                                                          Qt::TextWordWrap, text->text());
    QVERIFY(needed.width() <= text->contentsRect().width() && needed.height() <= text->contentsRect().height());
    // The text without its last character must be the beginning of the note. This shows that the
    // cut happens at the end and that nothing but the "…" was added.
    QVERIFY2(text->text().endsWith(QChar(0x2026)) && longNote.startsWith(text->text().chopped(1)), qPrintable(text->text()));
    QCOMPARE(control<QStatusBar>("statusBar")->toolTip(), longNote);
    QWidget barless;
    // There is nothing to compare for a window without a bar or for no window at all. The calls
    // pass if they return.
    sink.showStatus(&barless, note);
    sink.showStatus(nullptr, note);
}

// ------------------------------------------------------------ pages and options

void TestForm1::tabsSwitchPages()
{
    makeForm();
    auto* tabs = control<QTabBar>("TabStrip1");
    // Selecting a tab in code sends the same signal as a click, so the page switch runs as it
    // would for the user.
    tabs->setCurrentIndex(1);
    QVERIFY(control("Frame3")->isHidden());
    QVERIFY(!control("FrSe")->isHidden());
    tabs->setCurrentIndex(0);
    QVERIFY(!control("Frame3")->isHidden());
    QVERIFY(control("FrSe")->isHidden());
}

void TestForm1::optionsChooseWidth()
{
    makeForm();
    // Option2 goes first because 176 is the width at the start. Pressing Option1 straight away
    // would pass even if the buttons did nothing.
    control<QAbstractButton>("Option2")->click();
    QCOMPARE(form().picWidth(), 175);
    QVERIFY(!control<QAbstractButton>("Option1")->isChecked());
    control<QAbstractButton>("Option1")->click();
    QCOMPARE(form().picWidth(), 176);
    QVERIFY(!control<QAbstractButton>("Option2")->isChecked());
}

void TestForm1::siemensPageBeforeAnyLoad()
{
    makeForm();
    control<QTabBar>("TabStrip1")->setCurrentIndex(1);
    for (const char* name : {"EidPicSe", "BacSe", "WldSe"}) {
        auto* box = control<PictureBoxWidget>(name);
        QVERIFY2(!box->isEnabled(), name);
        QVERIFY(box->box().picture().isNull());
        // A box without a picture reads as its face colour. The mask removes the alpha byte of
        // rgb(), which the box does not report.
        QCOMPARE(box->box().pixel(5, 5), PictureBox::defaultFaceColor().rgb() & 0xFFFFFFu);
    }
    QVERIFY(control("Topt")->isHidden());
    QVERIFY(!control("Command3")->isEnabled());
}

// ------------------------------------------------------------ the workspace

void TestForm1::loadCreatesWorkspace()
{
    makeForm();
    // No button is pressed before this: building the window is enough to create the folders.
    for (const char* folder : {"Nokia", "Siemens", "Siemens/Menu"})
        QVERIFY2(QFileInfo(programPath(QLatin1String(folder))).isDir(), folder);
}

void TestForm1::loadKeepsExistingFoldersAndCreatesMissingMenu()
{
    // The folder exists before the window does, and only its Menu folder is missing. The file in
    // it shows that the existing folder is used as it is and not emptied or made anew.
    QVERIFY(QDir().mkpath(programPath(QStringLiteral("Siemens"))));
    QVERIFY(writeFile(programPath(QStringLiteral("Siemens/old.bmp")), "kept"));
    makeForm();
    QVERIFY(QFileInfo(programPath(QStringLiteral("Siemens/Menu"))).isDir());
    QCOMPARE(readFile(programPath(QStringLiteral("Siemens/old.bmp"))), QByteArray("kept"));
}

void TestForm1::unloadRemovesWorkspace()
{
    makeForm();
    // Files inside the folders matter here, since a plain removal of a folder works only when it
    // is empty.
    QVERIFY(writeFile(programPath(QStringLiteral("Siemens/Menu/001.bmp")), "x"));
    QVERIFY(writeFile(programPath(QStringLiteral("Nokia/001.bmp")), "x"));
    QVERIFY(writeFile(programPath(QStringLiteral("theme.mbm")), "stays"));
    // Goes through the window's close event, while the next test calls Form_Unload() directly.
    form().close();
    QVERIFY(!QFileInfo::exists(programPath(QStringLiteral("Nokia"))));
    QVERIFY(!QFileInfo::exists(programPath(QStringLiteral("Siemens"))));
    QVERIFY(QFileInfo::exists(programPath(QStringLiteral("theme.mbm"))));
}

void TestForm1::unloadStopsWhenNokiaIsGone()
{
    makeForm();
    // The Nokia folder disappears while the window is open. The clean-up then ends at that point
    // and leaves the Siemens folder, down to its Menu folder, in place.
    QVERIFY(QDir(programPath(QStringLiteral("Nokia"))).removeRecursively());
    form().Form_Unload();
    QVERIFY(QFileInfo(programPath(QStringLiteral("Siemens/Menu"))).isDir());
}

// ------------------------------------------------------------ loading a theme

void TestForm1::shortNameOnlyInforms_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << QStringLiteral("a");
}

void TestForm1::shortNameOnlyInforms()
{
    QFETCH(QString, name);
    // A theme with this one-letter name does exist, so "a" is turned down for its length and not
    // because no file is found.
    QVERIFY(writeFile(programPath(QStringLiteral("a.mbm")), "theme"));
    makeForm();
    const QString caption = form().windowTitle();
    control<QLineEdit>("Text2")->setText(name);
    control<QAbstractButton>("Command1")->click();

    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("information"));
    QCOMPARE(messages_.shown[0].title, errorTitle);
    QCOMPARE(messages_.shown[0].text, tooShortText);
    // From here on the checks show that the press had no further effect: the title and the skin
    // name stay, no converter starts, and nothing is written to the Nokia folder.
    QCOMPARE(form().windowTitle(), caption);
    QVERIFY(control<QLineEdit>("Text1")->text().isEmpty());
    QVERIFY(runner_.runs.isEmpty());
    QVERIFY(!QFileInfo::exists(programPath(QStringLiteral("Nokia/temp.mbm"))));
    QVERIFY(!QFileInfo::exists(programPath(QStringLiteral("Nokia/un.txt"))));
}

void TestForm1::missingOrUnsafeNameWarns_data()
{
    // Each unsafe name would reach a real file outside the program folder.
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("nosuchtheme");
    QTest::newRow("parent folder") << QStringLiteral("../outside");
    QTest::newRow("sub folder") << QStringLiteral("sub/inner");
    QTest::newRow("backslash") << QStringLiteral("sub\\inner");
    // The rows are made before init() has created the folder, so its path is not known yet. The
    // test puts it in place of "<root>".
    QTest::newRow("absolute") << QStringLiteral("<root>/outside");
    QTest::newRow("drive prefix") << QStringLiteral("C:outside");
    QTest::newRow("control character") << QStringLiteral("out\tside");
}

void TestForm1::missingOrUnsafeNameWarns()
{
    QFETCH(QString, name);
    name.replace(QStringLiteral("<root>"), root_->path());
    // The targets really exist. If a name such as "../outside" got past the check, the theme would
    // be found and the expected warning would not appear.
    QVERIFY(writeFile(root_->path() + QStringLiteral("/outside.mbm"), "outside"));
    QVERIFY(QDir().mkpath(programPath(QStringLiteral("sub"))));
    QVERIFY(writeFile(programPath(QStringLiteral("sub/inner.mbm")), "inner"));
    makeForm();
    control<QLineEdit>("Text2")->setText(name);
    form().Command1_Click();

    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QCOMPARE(messages_.shown[0].title, errorTitle);
    QCOMPARE(messages_.shown[0].text, notFoundText);
    QCOMPARE(form().windowTitle(), QDir::toNativeSeparators(form().programDir()));
    QVERIFY(runner_.runs.isEmpty());
    QVERIFY(!QFileInfo::exists(programPath(QStringLiteral("Nokia/temp.mbm"))));
    // loadPic starts the composition, so an idle timer shows that no pictures are going to be
    // loaded.
    QVERIFY(!form().findChild<QTimer*>(QStringLiteral("loadPic"))->isActive());
}

void TestForm1::aThemeThatIsThereButNoFileIsNotCalledMissing()
{
    // A folder that is named like a theme: the name is found, but it cannot be read as a file.
    QVERIFY(QDir().mkpath(programPath(QStringLiteral("folder.mbm"))));
    makeForm();
    control<QLineEdit>("Text2")->setText(QStringLiteral("folder"));
    form().Command1_Click();
    QCOMPARE(messages_.shown.size(), 1);
    // The text must name the file and say that it could not be read. To call it missing would send
    // the user looking for something that is there.
    QVERIFY2(messages_.shown[0].text.startsWith(QStringLiteral("Не удалось прочитать файл ")) &&
                 messages_.shown[0].text.contains(QStringLiteral("folder.mbm")) &&
                 messages_.shown[0].text != notFoundText,
             qPrintable(messages_.shown[0].text));
    QVERIFY(runner_.runs.isEmpty());
}

void TestForm1::loadCopiesWritesAndStartsConverter()
{
    // Typed in another case than the file on disk: names match without case.
    QVERIFY(writeFile(programPath(QStringLiteral("Theme.mbm")), "the theme bytes"));
    // The file left from before has 27 bytes and the new theme 15. If it were overwritten without
    // being cut, the old end would remain and the comparison of the contents below would fail.
    QVERIFY(QDir().mkpath(programPath(QStringLiteral("Nokia"))));
    QVERIFY(writeFile(programPath(QStringLiteral("Nokia/temp.mbm")), "an older, longer theme file"));
    makeForm();
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form().Command1_Click();

    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(readFile(programPath(QStringLiteral("Nokia/temp.mbm"))), QByteArray("the theme bytes"));
    // Compared with the program's own text for the command file, so this checks that it is written
    // in full, not what it says.
    QCOMPARE(readFile(programPath(QStringLiteral("Nokia/un.txt"))), unpackCommandFile());
    QVERIFY(control<QLineEdit>("Text1")->text().isEmpty());  // the skin name waits for the composition
    QCOMPARE(runner_.runs.size(), 1);
#ifdef Q_OS_WIN
    QCOMPARE(runner_.runs[0].program, form().programDir() + QStringLiteral("/bmconv.exe"));
#else
    QCOMPARE(runner_.runs[0].program, form().programDir() + QStringLiteral("/bmconv"));
#endif
    // The argument keeps its backslash on other systems too. It is relative, so it fits only
    // together with the working folder checked in the next line.
    QCOMPARE(runner_.runs[0].arguments, QStringList{QStringLiteral("Nokia\\un.txt")});
    QCOMPARE(runner_.runs[0].workingDir, form().programDir());
    // Not before the converter has finished.
    QVERIFY(!form().findChild<QTimer*>(QStringLiteral("loadPic"))->isActive());
}

void TestForm1::converterSuccessArmsComposition_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::newRow("every name used") << 0;
    // Exit code 7 counts as success here: the converter had more names than pictures, and the
    // pictures it wrote can be used.
    QTest::newRow("surplus names") << 7;
}

void TestForm1::converterSuccessArmsComposition()
{
    QFETCH(int, exitCode);
    QVERIFY(writeFile(programPath(QStringLiteral("theme.mbm")), "theme"));
    makeForm();
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form().Command1_Click();
    QCOMPARE(runner_.runs.size(), 1);
    // Ends the first run, index 0. An error line is passed along even with exit code 0, to show
    // that a successful run does not put it before the user.
    runner_.finish(0, exitCode, QStringLiteral("Number of sources/targets mismatch."));

    QVERIFY(messages_.shown.isEmpty());
    // Checked straight away, before the event loop runs. loadPic is a single shot of 50 ms and
    // would be inactive again once it had fired.
    QVERIFY(form().findChild<QTimer*>(QStringLiteral("loadPic"))->isActive());
    QCOMPARE(form().windowTitle(), QDir::toNativeSeparators(form().programDir() + QStringLiteral("/theme.mbm")));
}

void TestForm1::converterFailureWarnsWithItsError_data()
{
    // A converter that ran and failed could not read the theme: the message
    // names the user's file, also inside the converter's own words.
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("reason");
    const QString unreadable =
        QStringLiteral("Файл «Theme.mbm» не является читаемой темой Nokia: он повреждён или это не файл .mbm.");
    // The converter knows only the copy in the Nokia folder. Its name is replaced by the user's
    // file name in the quoted line, so "Nokia\Temp.mbm: bad UID" becomes "Theme.mbm: bad UID".
    QTest::newRow("error exit") << true << false << 3 << QStringLiteral("BMCONV ERROR: Nokia\\Temp.mbm: bad UID")
                                << unreadable << QStringLiteral("BMCONV ERROR: Theme.mbm: bad UID");
    // The same replacement with a forward slash and other capitals: neither may keep the internal
    // name in the message.
    QTest::newRow("another case") << true << false << 3 << QStringLiteral("nokia/temp.MBM is not a bitmap file")
                                  << unreadable << QStringLiteral("Theme.mbm is not a bitmap file");
    // Exit code 4 has an opening of its own: the theme is not called damaged, only too large to
    // unpack.
    QTest::newRow("a picture too large")
        << true << false << 4
        << QStringLiteral("bmconv: Nokia/Temp.mbm: bitmap 3: size limit exceeded (16384 x 16384 is 768 MiB of pixels, "
                          "more than the 256 MiB allowed for one bitmap)")
        << QStringLiteral("Тема «Theme.mbm» не открыта: в ней есть картинка больше, чем программа может распаковать.")
        << QStringLiteral("bmconv: Theme.mbm: bitmap 3: size limit exceeded (16384 x 16384 is 768 MiB of pixels, "
                          "more than the 256 MiB allowed for one bitmap)");
    QTest::newRow("crash") << true << true << -1 << QStringLiteral("Segmentation fault") << unreadable
                           << QStringLiteral("Segmentation fault");
    // When the converter never started, nothing is known about the theme, so the message does not
    // call it unreadable.
    QTest::newRow("cannot start") << false << false << -1 << QStringLiteral("No such file or directory")
                                  << notFoundText << QStringLiteral("No such file or directory");
}

void TestForm1::converterFailureWarnsWithItsError()
{
    QFETCH(bool, started);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QString, errorLine);
    QFETCH(QString, starts);
    QFETCH(QString, reason);
    // The file is stored as "Theme.mbm" but typed as "theme". The expected messages use the
    // spelling on disk.
    QVERIFY(writeFile(programPath(QStringLiteral("Theme.mbm")), "theme"));
    makeForm();
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form().Command1_Click();
    QCOMPARE(runner_.runs.size(), 1);
    // The result is filled in by hand because these rows also vary `started` and `crashed`, which
    // the calls to finish() in the other tests do not pass.
    ConverterResult result;
    result.started = started;
    result.crashed = crashed;
    result.exitCode = exitCode;
    result.errorLine = errorLine;
    runner_.end(0, result);

    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QCOMPARE(messages_.shown[0].title, errorTitle);
    QVERIFY2(messages_.shown[0].text.startsWith(starts), qPrintable(messages_.shown[0].text));
    // The message has two parts: an explanation for the user at the start and, after an empty
    // line, the converter's own words at the end.
    QVERIFY2(messages_.shown[0].text.endsWith(QStringLiteral("\n\n") + reason), qPrintable(messages_.shown[0].text));
    // Looks for what is left of the internal file name in any case. "Theme.mbm" does not contain
    // these letters in a row, so the user's own file does not set it off.
    QVERIFY(!messages_.shown[0].text.contains(QStringLiteral("emp.mbm"), Qt::CaseInsensitive));
    QCOMPARE(form().windowTitle(), QDir::toNativeSeparators(form().programDir()));
    QVERIFY(!form().findChild<QTimer*>(QStringLiteral("loadPic"))->isActive());
    // A failed load leaves the skin name; the command file stays written.
    QVERIFY(control<QLineEdit>("Text1")->text().isEmpty());
    QCOMPARE(readFile(programPath(QStringLiteral("Nokia/un.txt"))), unpackCommandFile());
}

void TestForm1::onlyTheLatestRunArmsComposition()
{
    QVERIFY(writeFile(programPath(QStringLiteral("theme.mbm")), "theme"));
    makeForm();
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form().Command1_Click();
    // The second press comes while the first run is still open, so run 1 replaces run 0 as the one
    // that counts.
    form().Command1_Click();
    QCOMPARE(runner_.runs.size(), 2);
    auto* loadPic = form().findChild<QTimer*>(QStringLiteral("loadPic"));
    // Exit code 3 would normally bring up a warning. For a run that has been replaced it must
    // neither show a message nor start the composition.
    runner_.finish(0, 3, QStringLiteral("stale"));
    QVERIFY(messages_.shown.isEmpty());
    QVERIFY(!loadPic->isActive());
    // The second run still works after the first has reported, and its exit code 7 is a success.
    runner_.finish(1, 7);
    QVERIFY(loadPic->isActive());
}

void TestForm1::failedLoadSupersedesNoRun()
{
    QVERIFY(writeFile(programPath(QStringLiteral("theme.mbm")), "theme"));
    makeForm();
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form().Command1_Click();
    // This load fails before it reaches the converter. No new run takes the place of the first, so
    // the run list stays at one entry.
    control<QLineEdit>("Text2")->setText(QStringLiteral("missing"));
    form().Command1_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(runner_.runs.size(), 1);
    // The running unpack of the first press still arms the composition.
    runner_.finish(0, 0);
    QVERIFY(form().findChild<QTimer*>(QStringLiteral("loadPic"))->isActive());
}

void TestForm1::commandFileFailureWarnsAndLeavesTheSkinName()
{
    QVERIFY(writeFile(programPath(QStringLiteral("theme.mbm")), "theme"));
    makeForm();
    // A folder in the place of the command file makes writing it fail on any system, without
    // changing access rights.
    QVERIFY(QDir().mkpath(programPath(QStringLiteral("Nokia/un.txt"))));
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme"));
    form().Command1_Click();

    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].text, notFoundText);
    QCOMPARE(form().windowTitle(), QDir::toNativeSeparators(form().programDir()));
    // The converter must not start without its command file, as that file is its only argument.
    QVERIFY(runner_.runs.isEmpty());
    // The copy was done before the command file failed, and stays done.
    QVERIFY(control<QLineEdit>("Text1")->text().isEmpty());
    QCOMPARE(readFile(programPath(QStringLiteral("Nokia/temp.mbm"))), QByteArray("theme"));
}

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
