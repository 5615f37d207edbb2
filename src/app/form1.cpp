// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"

#include "app/captionframe.h"
#include "app/editorlauncher.h"
#include "app/filechooser.h"
#include "app/gallerywindow.h"
#include "app/messages.h"
#include "app/messagesink.h"
#include "app/notelabel.h"
#include "app/quitonsignal.h"
#include "app/settings.h"
#include "app/statussink.h"
#include "app/windowfonts.h"
#include "app/wrappingbutton.h"
#include "converter/converterprogram.h"
#include "converter/converterrunner.h"
#include "converter/programpaths.h"
#include "export/packaging.h"
#include "export/skinfolder.h"
#include "import/banner.h"
#include "import/compose.h"
#include "import/icons.h"
#include "import/nokiapicture.h"
#include "import/remake.h"
#include "import/themelisting.h"
#include "import/themefile.h"
#include "import/themeopen.h"
#include "import/unpack.h"
#include "import/workspace.h"
#include "skin/picturenumbers.h"
#include "widgets/handcursor.h"
#include "widgets/pictureboxwidget.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

#include <initializer_list>

namespace {

// The pages' client area, as laid out at 96 dpi; the status bar goes below.
constexpr int pagesWidth = 569;
constexpr int pagesHeight = 328;

const QColor captionBlue(0, 0, 255);
const QColor labelOrange(255, 128, 0);

void setTextColor(QWidget* widget, QColor color)
{
    // Works on a copy of the palette. setColor() without a group sets the colour for the active,
    // inactive and disabled states alike.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// A frame with a coloured, larger caption passes colour and font on to its
// children; these keep the window's own, in every state: a disabled button
// must look disabled.
void keepWindowLook(QWidget* child, const QPalette& windowPalette)
{
    // Starts from an empty palette, so that just the three roles set below are fixed on the child
    // and its other colours are still inherited.
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, windowPalette.color(group, role));
    }
    child->setPalette(palette);
    child->setFont(windowFont());
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* box = new CaptionFrame(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

QLabel* autoSizeLabel(QWidget* parent, const char* name, const QString& text, QPoint position)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(position);
    // The size fits the font the label has at this moment. A caller that changes the font
    // afterwards has to call adjustSize() again, as the build methods below do.
    label->adjustSize();
    return label;
}

// Centred on the screen and no larger than it: where the window manager put
// the theme's pictures window, its lower part could lie below the screen.
// The frame is taken to be as thick as `framedLike`'s, a window the same
// window manager has framed already.
void showWhole(QWidget& window, const QWidget& framedLike)
{
    const QScreen* screen = framedLike.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = framedLike.frameGeometry().size() - framedLike.geometry().size();
    window.resize(window.size().boundedTo(available.size() - frame));
    QRect placed(QPoint(0, 0), window.size() + frame);
    placed.moveCenter(available.center());
    window.move(placed.topLeft());
}

QLineEdit* textBox(QWidget* parent, const QString& name, const QString& text, QRect geometry)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

PictureBoxWidget* pictureBox(QWidget* parent, const QString& name, QRect geometry,
                             QColor backColor = PictureBox::defaultFaceColor())
{
    auto* box = new PictureBoxWidget(geometry.width(), geometry.height(), backColor, parent);
    box->setObjectName(name);
    box->move(geometry.topLeft());
    return box;
}

// Whether the picture a load step failed on is there but unreadable, rather
// than missing, and whether it is too large to be read (its header says
// so); a number that would reach outside the workspace names none.
PictureFileState pictureFileState(const StepResult& step)
{
    PictureFileState file;
    file.exists = isPlainFileName(step.number) && QFileInfo(step.path).isFile();
    if (file.exists) {
        const QSize size = QImageReader(step.path).size();
        if (size.isValid() && PictureBox::isTooLargeToLoad(size))
            file.tooLarge = size;
    }
    return file;
}

// The first local file a drag carries that the window opens as a theme.
QString droppedThemeFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && isOpenableThemeFile(url.toLocalFile()))
            return url.toLocalFile();
    }
    return {};
}

QTimer* timer(QObject* parent, const char* name, int intervalMs, bool singleShot)
{
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(intervalMs);
    t->setSingleShot(singleShot);
    return t;
}

}  // namespace

Form1::Form1(QString programDir, ConverterRunner& runner, MessageSink& messages, StatusSink& status,
             EditorLauncher& editor, QWidget* parent)
    : QWidget(parent), programDir_(std::move(programDir)), runner_(runner), messages_(messages), editor_(editor),
      status_(status), ownChooser_(std::make_unique<ThemeFileDialog>()), fileChooser_(ownChooser_.get())
{
    converterProgram_ = ::converterProgram(programDir_);
    // The widgets must exist before Form_Load() runs, because it moves FrSe onto the place of
    // Frame3.
    buildWindow();
    Form_Load();
}

Form1::~Form1()
{
    // Covers a window that is destroyed without having been closed. After a close, unloaded_ is
    // already set and this call returns at once.
    Form_Unload();
}

void Form1::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // A first size for the pages alone; buildStatusBar() fixes it again with the bar's height
    // added. The build order below matters: buildPreviewFiles() stores pointers to preview boxes
    // made with the Siemens page, and buildGalleryAccess() adds to tool tips the pages have set.
    // updateActions() comes last because it touches widgets of several steps.
    setFixedSize(pagesWidth, pagesHeight);
    setFont(windowFont());
    buildTabStrip();
    buildNokiaPage();
    buildSiemensPage();
    buildHiddenBoxes();
    buildTimers();
    buildPreviewFiles();
    buildStatusBar();
    setAcceptDrops(true);
    auto* open = new QShortcut(QKeySequence::Open, this);
    open->setObjectName(QStringLiteral("openShortcut"));
    connect(open, &QShortcut::activated, this, [this] { openThemeFromDialog(); });
    buildGalleryAccess();
    updateActions();
}

void Form1::buildTabStrip()
{
    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    // The strip's rectangle covers the whole page area. The page frames are siblings created after
    // it and therefore lie above it, which lets their controls receive the mouse.
    TabStrip1->setGeometry(0, 0, 569, 329);
    TabStrip1->setExpanding(false);
    TabStrip1->setDrawBase(false);
    const int nokia = TabStrip1->addTab(QStringLiteral("Nokia ( image )"));
    TabStrip1->setTabData(nokia, QStringLiteral("n"));
    const int siemens = TabStrip1->addTab(QStringLiteral("Siemens( image )"));
    TabStrip1->setTabData(siemens, QStringLiteral("s"));
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
}

void Form1::buildNokiaPage()
{
    Frame3 = frame(this, "Frame3", QString(), QRect(8, 24, 553, 297));
    FrN = frame(Frame3, "FrN", QStringLiteral("Nokia :"), QRect(16, 24, 190, 241));
    // The three boxes stack without a gap: the first ends at row 20 + 44 = 64 and the second at 64
    // + 144 = 208, each where the next one starts. Together they show one picture of 176x208.
    EidPicNok = pictureBox(FrN, QStringLiteral("EidPicNok"), QRect(7, 20, 176, 44));
    BacNok = pictureBox(FrN, QStringLiteral("BacNok"), QRect(7, 64, 176, 144));
    WildNok = pictureBox(FrN, QStringLiteral("WildNok"), QRect(7, 208, 176, 20));
    buildLoadFrame();
}

void Form1::buildLoadFrame()
{
    // This is the window's palette, not the frame's, so it does not carry the blue that Frame2
    // gets below and can be used to undo it on the children.
    const QPalette windowPalette = palette();
    Frame2 = frame(Frame3, "Frame2", QStringLiteral("Загрузить"), QRect(376, 24, 169, 241));
    setTextColor(Frame2, captionBlue);
    Frame2->setFont(captionFont());

    Label5 = autoSizeLabel(Frame2, "Label5", QStringLiteral("176x44 :    176x144 :    176x20 :"), {8, 24});
    const PictureNumbers& defaults = defaultPictureNumbers();
    Text3 = textBox(Frame2, QStringLiteral("Text3"), defaults.top, {8, 40, 41, 19});
    Text4 = textBox(Frame2, QStringLiteral("Text4"), defaults.background, {64, 40, 41, 19});
    Text5 = textBox(Frame2, QStringLiteral("Text5"), defaults.bottom, {120, 40, 41, 19});

    Label9 = new QLabel(QStringLiteral("Ширина картинки для Siemens Sx1"), Frame2);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setGeometry(8, 64, 153, 33);
    Label9->setWordWrap(true);
    Label9->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Option1 = new QRadioButton(QStringLiteral("176"), Frame2);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setGeometry(8, 104, 41, 17);
    // setChecked() emits no clicked signal, so Option1_Click() does not run here. Form_Load() sets
    // picWidth_ to 176 itself, and the button checked here has to agree with that value.
    Option1->setChecked(true);
    Option2 = new QRadioButton(QStringLiteral("175"), Frame2);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option2->setGeometry(56, 104, 41, 17);
    connect(Option1, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Option2_Click(); });

    Label2 = autoSizeLabel(Frame2, "Label2", QStringLiteral("Имя файла без расширения:"), {8, 160});
    Text2 = textBox(Frame2, QStringLiteral("Text2"), QString(), {8, 176, 153, 19});
    Command1 = new WrappingButton(QStringLiteral("Загрузить Нокиевский mbm"), Frame2);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(8, 208, 153, 20);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Text2, &QLineEdit::returnPressed, Command1, &QPushButton::click);

    // Label9 is not in this list, so it keeps the colour and font it inherits from the frame.
    for (QWidget* child : std::initializer_list<QWidget*>{Label5, Text3, Text4, Text5, Option1, Option2, Label2, Text2,
                                                         Command1})
        keepWindowLook(child, windowPalette);
    // Both labels were sized while they still inherited the frame's caption font. With the
    // window's font restored they need measuring again.
    Label5->adjustSize();
    Label2->adjustSize();

    Text2->setToolTip(themeNameTip);
    Text3->setToolTip(topNumberTip);
    Text4->setToolTip(backgroundNumberTip);
    Text5->setToolTip(bottomNumberTip);
    Option1->setToolTip(width176Tip);
    Option2->setToolTip(width175Tip);
}

void Form1::buildSiemensPage()
{
    // This position lies below the 328 rows of the pages. Form_Load() moves the frame to where
    // Frame3 is, and the tabs then show one of the two at a time.
    FrSe = frame(this, "FrSe", QStringLiteral("Siemens Sx1:"), QRect(160, 344, 553, 289));
    FrSe->hide();

    // As on the Nokia page the boxes join up: 24 + 68 = 92 and 92 + 132 = 224. The Siemens screen
    // is thus 176x220, 12 rows taller than the Nokia one.
    EidPicSe = pictureBox(FrSe, QStringLiteral("EidPicSe"), QRect(8, 24, 176, 68));
    Label4 = autoSizeLabel(FrSe, "Label4", QStringLiteral("<<176x68"), {186, 24});
    BacSe = pictureBox(FrSe, QStringLiteral("BacSe"), QRect(8, 92, 176, 132));
    Label6 = autoSizeLabel(FrSe, "Label6", QStringLiteral("<<176x132"), {186, 92});
    WldSe = pictureBox(FrSe, QStringLiteral("WldSe"), QRect(8, 224, 176, 20));
    Label7 = autoSizeLabel(FrSe, "Label7", QStringLiteral("<<176x20"), {186, 224});
    for (QLabel* label : {Label4, Label6, Label7})
        setTextColor(label, labelOrange);
    Label8 = autoSizeLabel(FrSe, "Label8", QStringLiteral("Верхушка при загрузке"), {8, 248});

    Topt = pictureBox(FrSe, QStringLiteral("Topt"), QRect(8, 264, 176, 12), Qt::white);
    Topt->box().setAutoSize(true);
    Topt->box().setPicture(bootBanner());
    Topt->sync();

    for (PictureBoxWidget* preview : {EidPicSe, BacSe, WldSe, Topt})
        preview->setCursor(handPointer());
    connect(EidPicSe, &PictureBoxWidget::clicked, this, [this] { EidPicSe_Click(); });
    connect(BacSe, &PictureBoxWidget::clicked, this, [this] { BacSe_Click(); });
    connect(WldSe, &PictureBoxWidget::clicked, this, [this] { WldSe_Click(); });
    connect(Topt, &PictureBoxWidget::clicked, this, [this] { Topt_Click(); });

    buildIconFrames();

    Label3 = autoSizeLabel(FrSe, "Label3", QStringLiteral(" Камера Органай. Музыка  Игры   Прочее  Настр."), {248, 200});
    Label3->setFont(captionFont());
    Label3->adjustSize();

    buildSaveFrame();
}

void Form1::buildIconFrames()
{
    const PictureNumbers& defaults = defaultPictureNumbers();
    Frame4 = frame(FrSe, "Frame4", QStringLiteral("Иконки 42х29"), QRect(248, 16, 297, 81));
    Frame5 = frame(FrSe, "Frame5", QStringLiteral("Иконки 44х44"), QRect(248, 104, 297, 89));
    // Each pass builds one column: a small icon and a large one, each with its number field. The
    // columns are 48 pixels apart, so the sixth starts at 8 + 48 * 5 = 248 and its 44 pixel box
    // ends at 292, inside the 297 pixel frame. The number fields are named on from the other text
    // boxes: Text6 to Text11 for the small icons, Text12 to Text17 for the large ones.
    for (int k = 0; k < 6; ++k) {
        const int x = 8 + 48 * k;
        const auto index = static_cast<size_t>(k);
        FdM[index] = pictureBox(Frame4, QStringLiteral("FdM%1").arg(k + 1), QRect(x, 16, 42, 29));
        FdMNumber[index] = textBox(Frame4, QStringLiteral("Text%1").arg(k + 6), defaults.smallIcons.at(k), {x, 56, 41, 19});
        FdX[index] = pictureBox(Frame5, QStringLiteral("FdX%1").arg(k + 1), QRect(x, 16, 44, 44));
        FdXNumber[index] = textBox(Frame5, QStringLiteral("Text%1").arg(k + 12), defaults.largeIcons.at(k), {x, 64, 41, 19});
        FdM[index]->box().setAutoSize(true);
        FdX[index]->box().setAutoSize(true);
        FdMNumber[index]->setToolTip(smallIconNumberTip.arg(menuFolderNames().at(k)));
        FdXNumber[index]->setToolTip(largeIconNumberTip.arg(menuFolderNames().at(k)));
    }
}

void Form1::buildSaveFrame()
{
    const QPalette windowPalette = palette();
    Frame1 = frame(FrSe, "Frame1", QStringLiteral("Сохранить"), QRect(248, 216, 297, 65));
    setTextColor(Frame1, captionBlue);
    Frame1->setFont(captionFont());
    Label1 = autoSizeLabel(Frame1, "Label1", QStringLiteral("Имя скина для WildSkin"), {8, 24});
    Text1 = textBox(Frame1, QStringLiteral("Text1"), QString(), {8, 40, 161, 19});
    Command3 = new WrappingButton(QStringLiteral("Сохранить mbm для Sx1"), Frame1);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(176, 24, 113, 36);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // A disabled button ignores the click: Enter saves only once saving can.
    connect(Text1, &QLineEdit::returnPressed, Command3, &QPushButton::click);
    // The frame's blue and its caption font would otherwise reach these children too. Label1 is
    // measured again afterwards because its font changes here.
    for (QWidget* child : std::initializer_list<QWidget*>{Label1, Text1, Command3})
        keepWindowLook(child, windowPalette);
    Label1->adjustSize();
    Text1->setToolTip(skinNameTip);
}

void Form1::buildHiddenBoxes()
{
    // Both boxes stay hidden and serve as working space: bd is handed to importIcons() and
    // remakeRole(), bd1 to packSkin(). They size themselves to the picture put in them.
    bd = pictureBox(this, QStringLiteral("bd"), QRect(16, 456, 73, 25), QColor(255, 224, 192));
    bd->box().setAutoSize(true);
    bd->hide();
    bd1 = pictureBox(this, QStringLiteral("bd1"), QRect(24, 504, 81, 33), Qt::white);
    bd1->box().setAutoSize(true);
    bd1->hide();
}

void Form1::buildTimers()
{
    // A finished unpacking starts loadPic, which composes the screens 50 ms later. A successful
    // composition starts Timer3, which imports the icons after 150 ms, and Timer1, which rereads
    // the preview files every 50 ms. Timer2 belongs to saving: it completes the skin 250 ms after
    // a packing without failures. Timer1 alone repeats.
    loadPic = timer(this, "loadPic", 50, true);
    Timer1 = timer(this, "Timer1", 50, false);
    Timer2 = timer(this, "Timer2", 250, true);
    Timer3 = timer(this, "Timer3", 150, true);
    connect(loadPic, &QTimer::timeout, this, [this] { loadPic_Timer(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3_Timer(); });
}

// The window grows by the bar's height; nothing above it moves.
void Form1::buildStatusBar()
{
    statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setSizeGripEnabled(false);  // the window has a fixed size
    folderLabel = new QLabel(statusBar);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    folderLabel->setTextFormat(Qt::RichText);
    folderLabel->setText(QStringLiteral("<a href=\"folder\">%1</a>").arg(QDir(programDir_).dirName().toHtmlEscaped()));
    folderLabel->setToolTip(programFolderTip.arg(QDir::toNativeSeparators(programDir_)));
    connect(folderLabel, &QLabel::linkActivated, this, [this] { openProgramFolder(); });
    folderLabel->setContentsMargins(0, 0, 4, 0);
    statusBar->addPermanentWidget(folderLabel);
    // A note as long as a save's list of files takes two lines beside the
    // folder's link; one line cut the skin's name off.
    auto* statusText = new NoteLabel(2, statusBar);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusBar->addWidget(statusText, 1);
    const int height = statusBar->sizeHint().height();
    statusBar->setGeometry(0, pagesHeight, pagesWidth, height);
    setFixedSize(pagesWidth, pagesHeight + height);
}

void Form1::setFolderOpener(std::function<void(const QUrl&)> opener)
{
    folderOpener_ = std::move(opener);
}

void Form1::openProgramFolder()
{
    const QUrl folder = QUrl::fromLocalFile(programDir_);
    // An opener set through setFolderOpener() takes the place of the desktop's own handling.
    if (folderOpener_)
        folderOpener_(folder);
    else
        QDesktopServices::openUrl(folder);
}

void Form1::buildPreviewFiles()
{
    // Ties each Siemens preview to the file it shows. Reloading, the question about edits and
    // rememberPreviewsAsOurs() all walk this list, so a file without an entry here is neither
    // refreshed on screen nor checked for the user's changes.
    previews_.push_back({EidPicSe, PreviewFile(siemensTopAreaPath(programDir_))});
    previews_.push_back({BacSe, PreviewFile(siemensBackgroundPath(programDir_))});
    previews_.push_back({WldSe, PreviewFile(siemensBottomBarPath(programDir_))});
    previews_.push_back({Topt, PreviewFile(siemensBannerPath(programDir_))});
}

// ---------------------------------------------------------------- load, unload

void Form1::Form_Load()
{
    FrSe->move(Frame3->pos());
    picWidth_ = 176;
    setWindowTitle(QDir::toNativeSeparators(programDir_));
    painter_ = editor_.editorCommand();
    mkdr();
    createNokiaFolder(programDir_);
    putBackWhatAnEndedSaveKept();
    if (!settleSkinFolders(programDir_))
        messages_.warning(this, errorTitle,
                          skinCopyNotPutBack.arg(QDir::toNativeSeparators(skinFoldersAsidePath(programDir_))));
}

// In a box, not on the status bar: a theme loaded at start would clear it.
void Form1::sayKeptCopiesStay()
{
    messages_.warning(this, errorTitle, lastSkinNotPutBack.arg(QDir::toNativeSeparators(keptOutputsFolder(programDir_))));
}

// A window killed during a save, or one that could not put them back at its
// close, left the last skin's files kept aside in the workspace.
bool Form1::putBackWhatAnEndedSaveKept()
{
    // Its command file too: no run will read it.
    removePackMenuCommand(programDir_);
    const std::optional<QStringList> putBack = restoreLeftOutputs(programDir_);
    if (!putBack) {
        sayKeptCopiesStay();
        return false;
    }
    if (!putBack->isEmpty())
        status_.showStatus(this, lastSkinPutBack.arg(putBack->join(QStringLiteral(", "))));
    return true;
}

void Form1::mkdr()
{
    createSiemensFolder(programDir_);
    mkdrMnu();
}

void Form1::mkdrMnu()
{
    createMenuFolder(programDir_);
}

void Form1::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    // A save under way will not be finished: the last skin's files go back
    // now (the converter runs end with the window). Those that cannot are
    // left in the workspace, which then stays.
    const bool allBack = keptOutputs_ ? restoreOutputs(programDir_, *keptOutputs_)
                                      : restoreLeftOutputs(programDir_).has_value();
    if (allBack)
        removeWorkspace(programDir_);
    // A save still under way has no one to finish it: its command file goes.
    removePackMenuCommand(programDir_);
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (!stopSignalReceived() && !mayCloseOverEdits()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centring is done at the first show, so a window the user has moved stays where it is when it
    // is hidden and shown again.
    if (centred_)
        return;
    centred_ = true;
    if (const QScreen* screen = this->screen()) {
        // frameGeometry() includes the title bar and borders, and move() places the frame's
        // corner, so the two belong together. geometry() would put the window off centre by the
        // size of its decoration.
        QRect frameRect = frameGeometry();
        frameRect.moveCenter(screen->availableGeometry().center());
        move(frameRect.topLeft());
    }
}

// ---------------------------------------------------------------- pages

void Form1::TabStrip1_Click()
{
    // The page is chosen by the letter stored with the tab, not by its position or caption, so
    // either can change without touching this method. With no current tab the key is empty and
    // both pages stay as they are.
    const QString key = TabStrip1->tabData(TabStrip1->currentIndex()).toString();
    if (key == QLatin1String("n")) {
        Frame3->show();
        FrSe->hide();
    } else if (key == QLatin1String("s")) {
        Frame3->hide();
        FrSe->show();
    }
}

void Form1::Option1_Click()
{
    // The width is used by the next load or by the next picture made again from the gallery.
    // Pictures already composed do not change when it is switched.
    picWidth_ = 176;
}

void Form1::Option2_Click()
{
    picWidth_ = 175;
}

// ---------------------------------------------------------------- opening a theme

void Form1::setFileChooser(FileChooser& chooser)
{
    // The address alone is kept, so the chooser has to outlive its use by this window. The
    // built-in dialog in ownChooser_ stays allocated but is no longer asked.
    fileChooser_ = &chooser;
}

void Form1::openThemeFromDialog()
{
    const QString chosen = fileChooser_->chooseTheme(this, readSetting(lastThemeFolderSetting).toString());
    if (chosen.isEmpty())
        return;
    // The folder is remembered as soon as a file has been chosen, even if that file then turns out
    // to be unreadable or the user declines to load it.
    writeSetting(lastThemeFolderSetting, QFileInfo(chosen).absolutePath());
    openThemeFile(chosen);
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag without a usable file is left unaccepted, so the window does not offer itself as a
    // target for it.
    if (!droppedThemeFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event)
{
    const QString file = droppedThemeFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    openThemeFile(file);
}

void Form1::openThemeFile(const QString& path)
{
    status_.clearStatus(this);
    const QString shown = QDir::toNativeSeparators(path);
    if (!isOpenableThemeFile(path)) {
        messages_.warning(this, errorTitle, notAThemeFile.arg(shown));
        return;
    }
    const ThemeFile read = readThemeFile(path);
    switch (read.failed) {
    case ThemeFile::Failure::None:
        break;
    case ThemeFile::Failure::TooLarge:
        messages_.warning(this, errorTitle, themeFileTooLarge(shown, read.size, maxThemeFileSize));
        return;
    case ThemeFile::Failure::BadPackage:
        messages_.warning(this, errorTitle, packageWithoutTheme.arg(shown, themeFileProblem(read)));
        return;
    default:
        messages_.warning(this, errorTitle, themeFileUnreadable.arg(shown, themeFileProblem(read)));
        return;
    }
    if (read.fromPackage)
        status_.showStatus(this, themeFromPackageNote.arg(QFileInfo(path).fileName(), read.packagePath));
    openThemeBytes(path, read.bytes);
}

void Form1::openThemeBytes(const QString& fileName, const QByteArray& bytes)
{
    if (!mayLoadOverEdits())
        return;
    const ThemeOpenPlan plan = planThemeOpen(programDir_, fileName, bytes);
    const QString target = QDir::toNativeSeparators(plan.target);
    if (plan.action == ThemeOpenPlan::Action::AskBeforeReplace &&
        !messages_.question(this, openThemeTitle, replaceThemeQuestion.arg(target, QFileInfo(fileName).fileName()))) {
        status_.showStatus(this, themeNotReplaced.arg(QFileInfo(fileName).fileName(), target));
        return;
    }
    if (plan.action != ThemeOpenPlan::Action::AlreadyThere) {
        const QString error = writeOpenedTheme(plan, bytes);
        if (!error.isEmpty()) {
            messages_.warning(this, errorTitle, themeNotCopied.arg(target, error));
            return;
        }
    }
    openedName_ = plan.name;
    openedFile_ = QFileInfo(fileName).fileName();
    openedCopy_ = plan.action == ThemeOpenPlan::Action::Copy ? plan.target : QString();
    Text2->setText(plan.name);
    loadNamedTheme(plan.name);
}

// ---------------------------------------------------------------- unpacking

void Form1::setThemeName(const QString& name)
{
    Text2->setText(name);
}

void Form1::Command1_Click()
{
    // The note of an earlier load (which package a theme came from, say)
    // is not this load's.
    status_.clearStatus(this);
    const QString name = typedThemeName(Text2->text());
    if (!isThemeNameLongEnough(name)) {
        messages_.information(this, errorTitle, themeNameTooShort);
        return;
    }
    if (!mayLoadOverEdits())
        return;
    loadNamedTheme(name);
}

QStringList Form1::previewPaths() const
{
    QStringList all;
    for (const Preview& preview : previews_)
        all << preview.file.path();
    return all;
}

bool Form1::mayLoadOverEdits()
{
    return mayOverwriteEdits(previewPaths(), loadThemeTitle, loadOverEditsQuestion, loadOverEditsDeclined);
}

bool Form1::mayCloseOverEdits()
{
    return mayOverwriteEdits(previewPaths(), closeWindowTitle, closeOverEditsQuestion, closeOverEditsDeclined);
}

bool Form1::mayOverwriteEdits(const QStringList& files, const QString& title, const QString& question,
                              const QString& declined)
{
    const QStringList edited = editedAmong(files);
    if (edited.isEmpty())
        return true;
    if (messages_.question(this, title, question.arg(edited.join(QStringLiteral(", ")))))
        return true;
    // A save may have ended while the question was up, taking the edits
    // along: its note stays then, and no edit is said to be left.
    if (const QStringList left = editedAmong(files); !left.isEmpty())
        status_.showStatus(this, declined.arg(left.join(QStringLiteral(", "))));
    return false;
}

// The names of `files` changed in the editor and not saved into a skin; an
// edit a save under way took along is at stake until that save ends.
QStringList Form1::editedAmong(const QStringList& files) const
{
    QStringList edited;
    for (const Preview& preview : previews_) {
        if (files.contains(preview.file.path()) &&
            (preview.file.changedSinceOurs() || editsInSave_.contains(preview.file.path())))
            edited << QFileInfo(preview.file.path()).fileName();
    }
    return edited;
}

void Form1::takeEditsIntoSave()
{
    for (const Preview& preview : previews_) {
        if (preview.file.changedSinceOurs() && !editsInSave_.contains(preview.file.path()))
            editsInSave_ << preview.file.path();
    }
}

void Form1::saveFailed()
{
    for (Preview& preview : previews_) {
        if (editsInSave_.contains(preview.file.path()))
            preview.file.markUnsaved();
    }
    editsInSave_.clear();
    putBackKeptOutputs();
    status_.clearStatus(this);  // the last save's note is not this one's
}

void Form1::putBackKeptOutputs()
{
    if (!keptOutputs_)
        return;
    if (!restoreOutputs(programDir_, *keptOutputs_)) {
        // Kept, and tried again at the next failure and at the close.
        sayKeptCopiesStay();
        return;
    }
    keptOutputs_.reset();
}

// Files were just rewritten by a load, as the user agreed (a load asks
// first): the first refresh reads them all, and an edit is what changes
// them from now on. A load that stopped part-way rewrote some of them.
void Form1::takePicturesAsMade()
{
    for (Preview& preview : previews_)
        preview.file.forget();
    rememberPreviewsAsOurs();
    editsInSave_.clear();
}

void Form1::rememberPreviewsAsOurs()
{
    for (Preview& preview : previews_)
        preview.file.rememberAsOurs();
}

void Form1::loadNamedTheme(const QString& name)
{
    if (!isThemeNameSafe(name)) {
        unpackingFailed(QString());
        return;
    }
    // Bounded as an opened file is, before it is copied or read: a file of
    // gigabytes took as much memory and a copy in the workspace.
    const QFileInfo source(themeSourcePath(programDir_, name));
    if (source.isFile() && source.size() > maxThemeFileSize) {
        messages_.warning(this, errorTitle, themeFileTooLarge(QDir::toNativeSeparators(source.fileName()),
                                                              source.size(), maxThemeFileSize));
        return;
    }
    startUnpacking(name);
}

void Form1::startUnpacking(const QString& name)
{
    // Only the latest run may arm the composition: an earlier one still
    // running would finish on bitmaps the new theme is replacing. A press
    // that fails before its converter starts supersedes nothing.
    const int superseded = unpackRun_;
    const int run = ++unpackRun_;
    QPointer<Form1> self(this);
    const UnpackResult started = unpackTheme(
        runner_, converterProgram_, programDir_, themeSourcePath(programDir_, name),
        [self, run, name](const UnpackResult& result) {
            if (self)
                self->unpackingFinished(run, name, result);
        },
        [this, &name] {
            setWindowTitle(QDir::toNativeSeparators(programDir_ + QLatin1Char('/') + name + QStringLiteral(".mbm")));
        });
    if (!started.ok()) {
        unpackRun_ = superseded;
        // "Not found" only for a theme that is not there: one that is, but
        // is a folder or may not be read, is said to be so.
        const QString source = themeSourcePath(programDir_, name);
        if (QFileInfo::exists(source)) {
            if (const ThemeFile read = readThemeFile(source); !read.ok()) {
                setWindowTitle(QDir::toNativeSeparators(programDir_));
                messages_.warning(this, errorTitle,
                                  themeFileUnreadable.arg(QDir::toNativeSeparators(source), themeFileProblem(read)));
                return;
            }
        }
        unpackingFailed(QString());
    }
}

void Form1::unpackingFinished(int run, const QString& name, const UnpackResult& result)
{
    if (run != unpackRun_ || unloaded_)
        return;
    if (!result.ok()) {
        if (result.converter.started)
            themeUnreadable(name, result.converter);
        else
            unpackingFailed(converterFailureText(result.converter));
        return;
    }
    if (name == openedName_)
        openedCopy_.clear();  // a theme now, the user's to keep
    composingName_ = name;
    loadPic->start();
}

void Form1::unpackingFailed(const QString& converterError)
{
    setWindowTitle(QDir::toNativeSeparators(programDir_));
    // The unpack may have cleared the workspace's bitmaps before it failed.
    listLoadedTheme();
    QString text = themeNotFound;
    if (!converterError.isEmpty())
        text += QStringLiteral("\n\n") + converterError;
    messages_.warning(this, errorTitle, text);
}

QString Form1::userThemeFile(const QString& name) const
{
    // This compares names, so a name typed by hand that equals the last opened one is reported as
    // that opened file too. The check for an empty openedName_ keeps an empty name from matching
    // before any file has been opened.
    if (!openedName_.isEmpty() && name == openedName_)
        return openedFile_;
    return QFileInfo(themeSourcePath(programDir_, name)).fileName();
}

void Form1::themeUnreadable(const QString& name, const ConverterResult& converter)
{
    setWindowTitle(QDir::toNativeSeparators(programDir_));
    // The earlier theme's bitmaps went before the unpack, and the refused
    // theme left none: the gallery shows no pictures, not the refused
    // theme's list without them.
    loadedEntries_.clear();
    fillGallery();
    const QString file = userThemeFile(name);
    const QString reason = withUserThemeName(converterFailureText(converter), themeWorkspacePath(programDir_), file);
    // Copied here by this open and refused: it does not stay among the
    // user's themes.
    if (!openedCopy_.isEmpty() && name == openedName_)
        QFile::remove(openedCopy_);
    openedCopy_.clear();
    // A picture past the converter's bound is no sign of a damaged file.
    const bool tooLarge = converter.started && !converter.crashed &&
                          converter.errorLine.contains(QLatin1String("size limit exceeded"));
    const QString lead = (tooLarge ? themeTooLarge : themeNotReadable).arg(file);
    messages_.warning(this, errorTitle, lead + QStringLiteral("\n\n") + reason);
}

// ---------------------------------------------------------------- composition

ScreenBoxes Form1::screenBoxes()
{
    // The boxes are given by position: the three Nokia parts from top to bottom, the three Siemens
    // parts in the same order, then the boot strip. The fields of ScreenBoxes have to keep this
    // order.
    return {EidPicNok->box(), BacNok->box(), WildNok->box(), EidPicSe->box(),
            BacSe->box(), WldSe->box(), Topt->box()};
}

IconSlots Form1::iconSlots()
{
    // Slots 0 to 5 take the small icons and 6 to 11 the large ones: k = 2 puts FdM[2] in slot 2
    // and FdX[2] in slot 8.
    IconSlots boxes{};
    for (size_t k = 0; k < 6; ++k) {
        boxes[k] = &FdM[k]->box();
        boxes[k + 6] = &FdX[k]->box();
    }
    return boxes;
}

void Form1::syncScreenWidgets()
{
    for (PictureBoxWidget* widget : {EidPicNok, BacNok, WildNok, EidPicSe, BacSe, WldSe, Topt})
        widget->sync();
}

void Form1::loadPic_Timer()
{
    loadPic->stop();
    // The workspace holds the bitmaps of the theme just unpacked, whether
    // its composition succeeds or not: the gallery shows those, never the
    // sizes and numbers of the theme before.
    listLoadedTheme();
    const ComposeResult result = composeScreens(screenBoxes(), programDir_, Text3->text(), Text4->text(),
                                                Text5->text(), picWidth_);
    syncScreenWidgets();
    if (!result.backgroundLabel.isEmpty()) {
        Label6->setText(result.backgroundLabel);
        Label6->adjustSize();
    }
    if (!result.ok()) {
        // The user corrects the number and loads again.
        const QString why = compositionStopped(result.step, pictureFileState(result.step));
        // Pictures composed before the failing one are the new theme's already.
        incompleteLoad_ = why;
        incompleteAtIcons_ = false;
        takePicturesAsMade();
        status_.showStatus(this, why);
        return;
    }

    // Only now are the Siemens pictures the new theme's: a failed load must
    // not have the next save write the old pictures under the new name.
    if (!composingName_.isEmpty()) {
        Text1->setText(composingName_);
        composingName_.clear();
        keptSinceLoad_.clear();
    }
    Timer3->start();
    composed_ = true;
    updateActions();
    takePicturesAsMade();
    reportUnfittingRoles();
    Timer1->start();
}

// ---------------------------------------------------------------- previews

void Form1::setReloadOnlyChanged(bool on)
{
    for (Preview& preview : previews_)
        preview.file.setReloadOnlyChanged(on);
}

bool Form1::refreshPreview(Preview& preview)
{
    // Besides the two states tested below, a reload can find nothing new to show. The box is then
    // left alone and the refresh still counts as a success.
    const PreviewFile::Reload reload = preview.file.reload();
    if (reload.state == PreviewFile::Reload::State::Unreadable)
        return false;  // being written, or gone: keep what the box shows
    if (reload.state == PreviewFile::Reload::State::Loaded) {
        preview.widget->box().setPicture(reload.picture);
        preview.widget->sync();
    }
    return true;
}

void Form1::Timer1_Timer()
{
    // A load that fails (the editor may be halfway through writing the file)
    // keeps that box as it was; the next tick tries again.
    bool allLoaded = true;
    // refreshPreview() stands to the left of &&, so it runs for each preview even after an earlier
    // one has failed. The other way round, one unreadable file would stop the previews after it
    // from being refreshed in that tick.
    for (Preview& preview : previews_)
        allLoaded = refreshPreview(preview) && allLoaded;
    // Set on the first complete refresh and not cleared by a later failure, so the save button
    // does not flicker while an editor is writing a file.
    if (allLoaded)
        allPreviewsLoaded_ = true;
    updateActions();
}

void Form1::updateActions()
{
    // Until a composition the three previews are disabled and the boot strip
    // hidden; saving waits for a refresh that found all four files.
    for (PictureBoxWidget* preview : {EidPicSe, BacSe, WldSe})
        preview->setEnabled(composed_);
    Topt->setVisible(composed_);
    Command3->setEnabled(allPreviewsLoaded_);
}

void Form1::openInEditor(PictureBoxWidget* preview, const QString& path)
{
    // Until a composition has succeeded, updateActions() keeps the previews disabled or hidden,
    // and a click on them must not start the editor.
    if (!preview->isEnabled() || preview->isHidden())
        return;
    if (!editor_.launch(painter_, path)) {
        messages_.warning(this, errorTitle, editorNotStarted(painter_, knownEditors(), settingsFilePath()));
        return;
    }
    // The desktop's opener may pick a viewer, or nothing: say how to choose.
    if (painter_ == desktopOpener())
        status_.showStatus(this, noEditorFound(painter_, knownEditors(), settingsFilePath()));
}

void Form1::EidPicSe_Click()
{
    // This is the path that buildPreviewFiles() tied to the box, so what the editor saves there
    // appears in the preview at a later tick of Timer1. The three handlers below work the same
    // way.
    openInEditor(EidPicSe, siemensTopAreaPath(programDir_));
}

void Form1::BacSe_Click()
{
    openInEditor(BacSe, siemensBackgroundPath(programDir_));
}

void Form1::WldSe_Click()
{
    openInEditor(WldSe, siemensBottomBarPath(programDir_));
}

void Form1::Topt_Click()
{
    openInEditor(Topt, siemensBannerPath(programDir_));
}

// ---------------------------------------------------------------- icons

void Form1::Timer3_Timer()
{
    Timer3->stop();
    const StepResult result = importIcons(iconSlots(), bd->box(), programDir_, fieldNumbers().iconNumbers());
    for (size_t k = 0; k < 6; ++k) {
        FdM[k]->sync();
        FdX[k]->sync();
    }
    bd->sync();
    if (!result.ok()) {
        const QString detail = iconFailureDetail(result, pictureFileState(result));
        incompleteLoad_ = detail;
        incompleteAtIcons_ = true;
        // Stays when the box is gone, as the screens' note does.
        status_.showStatus(this, iconsIncompleteNote.arg(detail));
        messages_.warning(this, errorTitle, iconMissing + QStringLiteral("\n\n") + detail);
        return;
    }
    incompleteLoad_.clear();
}

// ---------------------------------------------------------------- saving the skin

void Form1::Command3_Click()
{
    const QString skinName = Text1->text();
    if (const SkinNameCheck check = checkSkinName(skinName); !check.ok()) {
        status_.clearStatus(this);  // the last save's note is not this press's
        messages_.warning(this, errorTitle, skinNameProblemText(check));
        return;
    }
    if (!incompleteLoad_.isEmpty() &&
        !messages_.question(this, saveIncompleteTitle, saveIncompleteQuestion.arg(incompleteLoad_))) {
        status_.showStatus(this, saveIncompleteDeclined);
        return;
    }
    // Only a skin folder is replaced; anything else there is left, and the
    // save says it could not keep the skin's copy.
    if (isReplaceableSkinFolder(programDir_, skinName) && !keptSinceLoad_.contains(skinName) &&
        !messages_.question(this, saveIncompleteTitle, replaceKeptSkinQuestion.arg(skinName))) {
        status_.showStatus(this, replaceKeptSkinDeclined.arg(skinName));
        return;
    }
    // The runs of a save under way would write their files after this
    // one's: it starts once they have ended, and does the skin whole.
    if (pressesUnderWay_ > 0) {
        waitingSave_ = skinName;
        status_.showStatus(this, saveWaits.arg(skinName));
        return;
    }
    startSave(skinName);
}

void Form1::startSave(const QString& skinName)
{
    // Copies an earlier failure could not put back go back first; while they
    // cannot, no save starts (it would keep the skin there now over them).
    if (!keptOutputs_ && !putBackWhatAnEndedSaveKept())
        return;
    // What a failed save puts back; a save whose copy of the skin was left
    // undone kept it already, as it was before either. A save that could
    // not put it back is not started: it could leave two skins' files mixed.
    if (!keptOutputs_ && !(keptOutputs_ = keepOutputs(programDir_, skinName))) {
        status_.clearStatus(this);
        messages_.warning(this, errorTitle, lastSkinNotKept.arg(QDir::toNativeSeparators(keptOutputsFolder(programDir_))));
        return;
    }
    takeEditsIntoSave();
    // A later press supersedes a copy of the skin still to come.
    const int run = ++packRun_;
    Timer2->stop();
    QPointer<Form1> self(this);
    // A picture that cannot be written ends the click there, before any
    // run starts: the message says so here.
    // The saves rewrite the Siemens pictures with what the previews show:
    // edits made so far go into this skin and are no longer at stake.
    ++pressesUnderWay_;  // until its runs have ended (packingFinished)
    const StepResult saved = packSkin(runner_, converterProgram_, programDir_, screenBoxes(), iconSlots(), bd1->box(),
             [self, run, skinName, programDir = programDir_](const std::vector<PackFailure>& failures) {
                 if (self)
                     self->packingFinished(run, skinName, failures);
                 else if (!failures.empty())
                     removePackMenuCommand(programDir);  // no newer press can come
             });
    if (saved.ok())
        rememberPreviewsAsOurs();
    else
        --pressesUnderWay_;  // no run started, none will end
    bd1->sync();
    if (!saved.ok()) {
        removePackMenuCommand(programDir_);  // an earlier save's, which no run reads now
        saveFailed();
        messages_.warning(this, errorTitle, skinNotWritten(saved));
    }
}

void Form1::packingFinished(int run, const QString& skinName, const std::vector<PackFailure>& failures)
{
    const bool newest = run == packRun_;
    --pressesUnderWay_;
    // Nothing will copy this skin, so its command file must not linger;
    // but a newer press has rewritten it for its own converter.
    if (!failures.empty() && newest)
        removePackMenuCommand(programDir_);
    if (!newest || unloaded_)
        return;
    // A press that came meanwhile does the skin again, whole.
    if (waitingSave_) {
        startSave(*std::exchange(waitingSave_, std::nullopt));
        return;
    }
    if (!failures.empty()) {
        saveFailed();
        QStringList lines;
        for (const PackFailure& failure : failures)
            lines << describePackFailure(failure);
        messages_.warning(this, errorTitle, lines.join(QLatin1Char('\n')));
        return;
    }
    skinName_ = skinName;
    Timer2->start();
}

void Form1::Timer2_Timer()
{
    Timer2->stop();
    const StepResult copied = finishSkin(programDir_, skinName_);
    // A command file that would not go leaves the skin written all the same.
    if (!copied.ok() && copied.failed != Step::RemoveCommandFile) {
        saveFailed();
        messages_.warning(this, errorTitle, skinNotWritten(copied));
        return;
    }
    editsInSave_.clear();  // in the skin now
    discardOutputs(programDir_);
    keptOutputs_.reset();
    if (!copied.ok())
        messages_.warning(this, errorTitle, skinNotWritten(copied));
    const StepResult kept = keepSkinFolder(programDir_, skinName_);
    if (kept.ok() && !keptSinceLoad_.contains(skinName_))
        keptSinceLoad_ << skinName_;
    status_.showStatus(this, skinSaved(programDir_, skinFileNames(skinName_), skinFolderPath(programDir_, skinName_),
                                       kept.ok(), kept.reason));
}

// ---------------------------------------------------------------- the theme's pictures

void Form1::buildGalleryAccess()
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    shortcut->setObjectName(QStringLiteral("galleryShortcut"));
    connect(shortcut, &QShortcut::activated, this, [this] { showGallery(); });
    // Each number field reports its events to eventFilter(), which opens the gallery on a double
    // click. The hint is added as a further line to the tool tip, so the pages must have set
    // theirs before this runs.
    for (int role = 0; role < roleCount; ++role) {
        QLineEdit* field = numberField(role);
        field->installEventFilter(this);
        field->setToolTip(field->toolTip() + QStringLiteral("\n") + galleryFieldHint);
    }
}

QLineEdit* Form1::numberField(int role) const
{
    // Roles 0 to 2 are the three screen parts. After them come folderCount small icons and then as
    // many large ones. With six folders, role 4 gives 4 - 3 = 1 and so FdMNumber[1], while role 10
    // gives 10 - 3 = 7, which is past the small icons and leaves 7 % 6 = 1, so FdXNumber[1].
    // Callers must pass a role from 0 to roleCount - 1.
    switch (role) {
    case 0: return Text3;
    case 1: return Text4;
    case 2: return Text5;
    default: break;
    }
    const auto folder = static_cast<size_t>((role - 3) % folderCount);
    return role - 3 < folderCount ? FdMNumber[folder] : FdXNumber[folder];
}

PictureNumbers Form1::fieldNumbers() const
{
    // Gathered afresh from the fields at each call, so a number typed by hand counts even if no
    // load has used it yet.
    PictureNumbers numbers;
    for (int role = 0; role < roleCount; ++role)
        setNumberOfRole(numbers, role, numberField(role)->text());
    return numbers;
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int role = 0; role < roleCount; ++role) {
            if (watched == numberField(role)) {
                // Returning true afterwards ends the event here, so the field does not also select
                // the word under the pointer.
                showGallery(role);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::listLoadedTheme()
{
    QFile copy(themeWorkspacePath(programDir_));
    const bool readable = copy.open(QIODevice::ReadOnly) && copy.size() <= maxThemeFileSize;
    const ThemeListing listing = readable ? listTheme(copy.readAll()) : ThemeListing{{}, QStringLiteral("unreadable")};
    loadedEntries_.clear();
    for (const ThemeListing::Entry& entry : listing.entries)
        loadedEntries_.push_back({entry.number, QSize(entry.width, entry.height), entry.depth, entry.colour,
                                  entry.compression});
    fillGallery();
}

void Form1::fillGallery()
{
    // Without a gallery there is nothing to update; showGallery() calls this method again when it
    // creates the window, and the entries kept in loadedEntries_ reach it then.
    if (!gallery_)
        return;
    // The loading function holds its own copy of the folder and no pointer to this window.
    gallery_->model().setEntries(loadedEntries_, [dir = programDir_](const QString& number) {
        return loadNokiaPicture(dir, number);
    });
}

void Form1::reportUnfittingRoles()
{
    if (loadedEntries_.empty())
        return;  // nothing known of the theme's bitmaps, nothing to say of their sizes
    QStringList unfit;
    const PictureNumbers numbers = fieldNumbers();
    const std::vector<BitmapShape> shapes = shapesOf(loadedEntries_);
    for (int role = 0; role < roleCount; ++role) {
        // A number that names no bitmap is no size that does not fit: the
        // load says it is missing.
        const std::optional<int> index = pictureIndex(numberOfRole(numbers, role));
        if (!index || *index >= static_cast<int>(shapes.size()))
            continue;
        if (!roleFits(shapes, numbers, role))
            unfit << QStringLiteral("%1 (%2)").arg(GalleryWindow::roleTitle(role), numberOfRole(numbers, role));
    }
    if (!unfit.isEmpty())
        status_.showStatus(this, unfittingRolesNote.arg(unfit.join(QStringLiteral(", "))));
}

void Form1::showGallery(int role)
{
    if (!gallery_) {
        gallery_ = new GalleryWindow(this);
        connect(gallery_, &GalleryWindow::assignRequested, this,
                [this](int assigned, const QString& number) { assignPicture(assigned, number); });
        connect(gallery_, &GalleryWindow::pickBySizeRequested, this, [this] { pickPicturesBySize(); });
        fillGallery();
        showWhole(*gallery_, *this);
    }
    gallery_->show();
    gallery_->raise();
    gallery_->activateWindow();
    if (role >= 0)
        gallery_->showRole(role, numberField(role)->text());
}


// Makes the role's Siemens picture again from `number`, as a load would.
bool Form1::remakeAssigned(int role, const QString& number)
{
    const RemakeResult result =
        remakeRole(screenBoxes(), iconSlots(), bd->box(), programDir_, role, number, picWidth_);
    syncScreenWidgets();
    for (size_t k = 0; k < 6; ++k) {
        FdM[k]->sync();
        FdX[k]->sync();
    }
    bd->sync();
    if (!result.backgroundLabel.isEmpty()) {
        Label6->setText(result.backgroundLabel);
        Label6->adjustSize();
    }
    if (!result.ok()) {
        status_.showStatus(this, compositionStopped(result.step, pictureFileState(result.step)));
        return false;
    }
    const QStringList remade = filesRemadeBy(programDir_, role);
    for (Preview& preview : previews_) {
        if (remade.contains(preview.file.path())) {
            preview.file.forget();
            preview.file.rememberAsOurs();
            editsInSave_.removeAll(preview.file.path());
        }
    }
    return true;
}

void Form1::assignPicture(int role, const QString& number)
{
    if (role < 0 || role >= roleCount)
        return;
    if (!mayOverwriteEdits(filesRemadeByAssigning({role}), galleryTitle, remakeOverEditsQuestion,
                           assignOverEditsDeclined))
        return;
    numberField(role)->setText(number);
    if (composed_ && !remakeAssigned(role, number))
        return;
    status_.showStatus(this, pictureAssignedNote.arg(number, GalleryWindow::roleTitle(role)) +
                                 unfitSizeNote(role, number));
    finishIncompleteLoad();
}

// As a load says of the numbers it was given: empty when the picture fits.
QString Form1::unfitSizeNote(int role, const QString& number) const
{
    const std::vector<BitmapShape> shapes = shapesOf(loadedEntries_);
    const std::optional<int> index = pictureIndex(number);
    if (!index || *index >= static_cast<int>(shapes.size()) || roleFits(shapes, fieldNumbers(), role))
        return {};
    const QSize size = shapes[static_cast<size_t>(*index)].size;
    return pictureAssignedUnfitNote.arg(size.width()).arg(size.height());
}

// The files giving `roles` other pictures rewrites: theirs, and after a load
// that stopped at a screen's number, every screen picture, since the rest
// of that load is done then too.
QStringList Form1::filesRemadeByAssigning(const std::vector<int>& roles) const
{
    if (roles.empty())
        return {};
    if (!incompleteLoad_.isEmpty() && !incompleteAtIcons_)
        return previewPaths();
    if (!composed_)
        return {};  // nothing is made again before a load has made it
    QStringList files;
    for (int role : roles)
        files << filesRemadeBy(programDir_, role);
    return files;
}

// A load that stopped at a number made none of the pictures after it; once
// the user has given other numbers, the rest of it is done, and says what
// is still missing, if anything.
void Form1::finishIncompleteLoad()
{
    if (incompleteLoad_.isEmpty())
        return;
    if (incompleteAtIcons_)
        Timer3_Timer();
    else
        loadPic_Timer();
}

void Form1::pickPicturesBySize()
{
    const PickResult picked = pickBySize(shapesOf(loadedEntries_), fieldNumbers());
    if (!mayOverwriteEdits(filesRemadeByAssigning(picked.changedRoles), galleryTitle, remakeOverEditsQuestion,
                           assignOverEditsDeclined))
        return;
    QStringList changed;
    for (int role : picked.changedRoles) {
        const QString number = numberOfRole(picked.numbers, role);
        numberField(role)->setText(number);
        if (composed_ && !remakeAssigned(role, number))
            return;
        changed << QStringLiteral("%1 — %2").arg(GalleryWindow::roleTitle(role), number);
    }
    QStringList unfilled;
    for (int role : picked.unfilledRoles)
        unfilled << GalleryWindow::roleTitle(role);
    status_.showStatus(this, pickedBySizeNote(changed, unfilled));
    if (!picked.changedRoles.empty())
        finishIncompleteLoad();
}
