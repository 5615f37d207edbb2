// SPDX-License-Identifier: GPL-3.0-or-later
// The one window: the Nokia page (choose and load a theme) and the Siemens
// page (previews, icons, save), the four timers that chain the steps, and the
// workspace folders it creates at load and removes at unload.
//
// Everything from outside comes through the constructor: the program folder,
// the converter runner, the message and status sinks and the editor launcher,
// so a test builds the window on a temporary folder with fakes and calls its
// handlers. The file dialog is a seam too (setFileChooser).
//
// A theme can be opened from wherever it is (dropped on the window, Ctrl+O,
// the command line): it is copied into the program folder under its name,
// Text2 shows that name and the load runs as if typed.
#pragma once

#include "export/keptoutputs.h"
#include "picture/previewfile.h"
#include "skin/picturenumbers.h"
#include "skin/roles.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConverterRunner;
class EditorLauncher;
class FileChooser;
class MessageSink;
class PictureBoxWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabBar;
class QTimer;
class QUrl;
class GalleryWindow;
struct GalleryEntry;
class StatusSink;
struct ConverterResult;
struct PackFailure;
struct ScreenBoxes;
struct UnpackResult;
using IconSlots = std::array<class PictureBox*, 12>;

class Form1 : public QWidget {
    Q_OBJECT
public:
    Form1(QString programDir, ConverterRunner& runner, MessageSink& messages, StatusSink& status,
          EditorLauncher& editor, QWidget* parent = nullptr);
    ~Form1() override;

    const QString& programDir() const { return programDir_; }
    int picWidth() const { return picWidth_; }
    const QString& painter() const { return painter_; }

    // The converter to run; by default the bmconv in the program folder. An
    // installed copy runs the one installed beside its executable instead.
    void setConverterProgram(QString program) { converterProgram_ = std::move(program); }
    const QString& converterProgram() const { return converterProgram_; }
    // Fills in the theme name, as if typed (a theme opened from the desktop).
    void setThemeName(const QString& name);

    // The previews reload a file only when its size or modification time
    // changed; off, they decode all four files on every tick.
    void setReloadOnlyChanged(bool on);

    // The program folder in the file manager, as the folder's name on the
    // status bar opens it; tests replace what opens it.
    void openProgramFolder();
    void setFolderOpener(std::function<void(const QUrl&)> opener);

    // Replaces the file dialog Ctrl+O opens (the window owns a real one).
    void setFileChooser(FileChooser& chooser);

    // Opens the theme file at `path` (dropped, chosen or given on the command
    // line): read, copied into the program folder, then loaded.
    void openThemeFile(const QString& path);
    // Opens a theme given as its .mbm bytes and the name of the file the user
    // chose (a package reader hands over the .mbm it found inside).
    void openThemeBytes(const QString& fileName, const QByteArray& bytes);
    // Ctrl+O: the file dialog, starting in the folder a theme was last
    // opened from.
    void openThemeFromDialog();

    // The theme's pictures (Ctrl+G, or a double click on a picture-number
    // field, which selects that field's picture): a window of its own,
    // made when first shown. `role` 0 ... 14 as in skin/roles.h, -1 for none.
    void showGallery(int role = -1);
    GalleryWindow* gallery() const { return gallery_; }
    // Gives `role` the theme's bitmap `number`: the field takes the number
    // and, after a load, that role's Siemens picture is made again from it
    // (asking first when the editor changed it since).
    void assignPicture(int role, const QString& number);
    // Every role whose picture does not have its size takes the first free
    // one that has, as "Подобрать по размеру" in the gallery does.
    void pickPicturesBySize();

    // Event handlers, named for the event they answer.
    void Form_Load();
    void Form_Unload();
    void TabStrip1_Click();
    void Option1_Click();
    void Option2_Click();
    void Command1_Click();
    void loadPic_Timer();
    void Timer1_Timer();
    void Timer3_Timer();
    void EidPicSe_Click();
    void BacSe_Click();
    void WldSe_Click();
    void Topt_Click();
    void Command3_Click();
    void Timer2_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildTabStrip();
    void buildNokiaPage();
    void buildLoadFrame();
    void buildSiemensPage();
    void buildIconFrames();
    void buildSaveFrame();
    void buildHiddenBoxes();
    void buildTimers();
    void buildPreviewFiles();
    void buildStatusBar();

    void mkdr();
    void mkdrMnu();

    void loadNamedTheme(const QString& name);
    // Loading rewrites the Siemens pictures: asks first when one was changed
    // (in the editor) since we last wrote it; false when the user said no.
    bool mayLoadOverEdits();
    QStringList previewPaths() const;
    // Closing removes the workspace: asks first about pictures changed in
    // the editor and not saved into a skin since; false when the user said no.
    bool mayCloseOverEdits();
    // Asks before `files` changed in the editor are overwritten; false, with
    // `declined` on the status line, when the user said no.
    bool mayOverwriteEdits(const QStringList& files, const QString& title, const QString& question,
                           const QString& declined);
    QStringList editedAmong(const QStringList& files) const;
    // A save takes along the edits made so far; when it fails they are at
    // stake again, and the last save's status note goes.
    void takeEditsIntoSave();
    void saveFailed();
    void putBackKeptOutputs();
    void startSave(const QString& skinName);
    bool putBackWhatAnEndedSaveKept();
    void sayKeptCopiesStay();
    void rememberPreviewsAsOurs();
    void takePicturesAsMade();
    QStringList filesRemadeByAssigning(const std::vector<int>& roles) const;
    void startUnpacking(const QString& name);
    void unpackingFinished(int run, const QString& name, const UnpackResult& result);
    void unpackingFailed(const QString& converterError);
    // The converter ran but could not read the theme loaded as `name`.
    void themeUnreadable(const QString& name, const ConverterResult& converter);
    // The file the user knows the theme loaded as `name` by.
    QString userThemeFile(const QString& name) const;

    ScreenBoxes screenBoxes();
    IconSlots iconSlots();
    void syncScreenWidgets();
    void openInEditor(PictureBoxWidget* preview, const QString& path);

    // A Siemens preview and the workspace file it follows.
    struct Preview {
        PictureBoxWidget* widget;
        PreviewFile file;
    };
    static bool refreshPreview(Preview& preview);

    void packingFinished(int run, const QString& skinName, const std::vector<PackFailure>& failures);

    // The one place that decides what can be used, from the state below.
    void updateActions();

    QString programDir_;
    QString converterProgram_;
    ConverterRunner& runner_;
    MessageSink& messages_;
    EditorLauncher& editor_;

    QString painter_;
    int picWidth_ = 176;
    bool unloaded_ = false;
    bool centred_ = false;
    int unpackRun_ = 0;
    int packRun_ = 0;
    QString skinName_;  // Text1 as it was when save was pressed
    // The skins saved into Skins since the theme now shown was loaded: saving
    // one again continues that work; any other folder there is asked about.
    QStringList keptSinceLoad_;
    // The pictures changed in the editor that a save under way takes into
    // the skin: changed again (asked about) if the save fails.
    QStringList editsInSave_;
    // The program folder's skin files as the saves under way found them: a
    // save that fails puts them back.
    std::optional<KeptOutputs> keptOutputs_;
    int pressesUnderWay_ = 0;  // saves whose converter runs have not all ended (one at most)
    std::optional<QString> waitingSave_;  // the skin name of a press that waits for them
    // The theme whose bitmaps the armed composition takes; it becomes the
    // skin name (Text1) once that composition succeeded.
    QString composingName_;

    QTabBar* TabStrip1 = nullptr;

    QGroupBox* Frame3 = nullptr;
    QGroupBox* FrN = nullptr;
    PictureBoxWidget* EidPicNok = nullptr;
    PictureBoxWidget* BacNok = nullptr;
    PictureBoxWidget* WildNok = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLabel* Label9 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;

    QGroupBox* FrSe = nullptr;
    PictureBoxWidget* EidPicSe = nullptr;
    QLabel* Label4 = nullptr;
    PictureBoxWidget* BacSe = nullptr;
    QLabel* Label6 = nullptr;
    PictureBoxWidget* WldSe = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    PictureBoxWidget* Topt = nullptr;
    QGroupBox* Frame4 = nullptr;
    std::array<PictureBoxWidget*, 6> FdM{};   // FdM1 ... FdM6
    std::array<QLineEdit*, 6> FdMNumber{};    // Text6 ... Text11
    QGroupBox* Frame5 = nullptr;
    std::array<PictureBoxWidget*, 6> FdX{};   // FdX1 ... FdX6
    std::array<QLineEdit*, 6> FdXNumber{};    // Text12 ... Text17
    QLabel* Label3 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command3 = nullptr;

    PictureBoxWidget* bd = nullptr;
    PictureBoxWidget* bd1 = nullptr;

    QTimer* loadPic = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

    std::vector<Preview> previews_;  // EidPicSe, BacSe, WldSe, Topt

    // The theme's pictures, as the last successful load unpacked them.
    void buildGalleryAccess();
    void listLoadedTheme();
    void fillGallery();
    void reportUnfittingRoles();
    QLineEdit* numberField(int role) const;
    PictureNumbers fieldNumbers() const;
    QString unfitSizeNote(int role, const QString& number) const;
    bool remakeAssigned(int role, const QString& number);
    std::vector<GalleryEntry> loadedEntries_;  // the last successful load's bitmaps
    GalleryWindow* gallery_ = nullptr;
    QLabel* folderLabel = nullptr;
    std::function<void(const QUrl&)> folderOpener_;
    // Once true, never false again: a later composition or a failed refresh
    // takes nothing back.
    bool composed_ = false;           // a composition succeeded: the previews open the editor
    bool allPreviewsLoaded_ = false;  // a refresh read all four files: the skin can be saved
    // Why the last load left the Siemens pictures part new, part empty or
    // the theme's before (a picture number it lacks); empty after one that
    // went through. A save then asks first.
    QString incompleteLoad_;
    bool incompleteAtIcons_ = false;  // the load stopped importing icons, its screens made
    void finishIncompleteLoad();
    // The theme file an open copied into the program folder where none was,
    // until its unpack succeeds: one refused as a theme is taken out again.
    QString openedCopy_;

    StatusSink& status_;
    QStatusBar* statusBar = nullptr;  // below the pages, which keep their place

    std::unique_ptr<FileChooser> ownChooser_;
    FileChooser* fileChooser_ = nullptr;
    // The last theme opened from elsewhere: the name it was loaded under and
    // the file the user chose, which messages about it name.
    QString openedName_;
    QString openedFile_;
};
