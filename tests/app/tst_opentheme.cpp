// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a theme from wherever it is: dropped, chosen with Ctrl+O or named
// on the command line, copied into the program folder and loaded; a
// different file of the user's is replaced only after a yes; Enter in the
// name fields presses their buttons.
#include "support/qtfiles.h"
#include "support/fakes.h"

#include "app/form1.h"
#include "app/settings.h"
#include "app/themeargument.h"
#include "converter/unpackcommand.h"
#include "siswriter.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

// Drives a Form1 over two temporary folders, the program's own and one elsewhere, with fakes in
// place of the converter, the messages, the status line, the editor and the file chooser. init()
// makes new folders and a new window before each test, but the fakes live on and are only cleared.
// A typical test writes a file, opens it by call, event or key, then either passes through
// verifyLoading() or checks that a message was shown and runner_.runs stayed empty. The
// command-line tests call free functions and leave the window alone.
class TestOpenTheme : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openedThemeIsCopiedNamedAndLoaded();
    void sameFileAlreadyThereLoadsWithoutAsking();
    void differentFileIsReplacedOnlyAfterYes_data();
    void differentFileIsReplacedOnlyAfterYes();
    void filesThatCannotBeThemesAreRefused_data();
    void filesThatCannotBeThemesAreRefused();
    void aTooLargeThemeByNameIsRefusedUnread();
    void droppedThemeOpens();
    void damagedThemeIsNamedAsTheUserKnowsIt();
    void dialogStartsWhereTheLastThemeCameFrom();
    void commandLineNamesTheTheme_data();
    void commandLineNamesTheTheme();
    void argumentsTheWindowCannotTakeAreNamed_data();
    void argumentsTheWindowCannotTakeAreNamed();
    void nonUtf8ThemeNameIsNamedEscaped_data();
    void nonUtf8ThemeNameIsNamedEscaped();
    void enterPressesTheButtons();
    void typedExtensionIsLeftOff();
    void packageOpensItsTheme();
    void packageWithoutAThemeIsRefused();

private:
    // Finds a control by its object name and type, and gives null when there is no match. The
    // default type is enough for calls that any widget has, such as setEnabled().
    template <typename T = QWidget> T* control(const char* name)
    {
        return form_->findChild<T*>(QLatin1String(name));
    }
    // This and elsewhere() only join paths. They create nothing, so a test must write the file
    // itself before opening it.
    QString inProgram(const QString& relative) const { return programDir_ + QLatin1Char('/') + relative; }
    QString elsewhere(const QString& relative) const { return root_->path() + QStringLiteral("/elsewhere/") + relative; }
    void verifyLoading(const QString& name, const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> root_;
    QString programDir_;
    FakeRunner runner_;
    FakeMessages messages_;
    FakeStatus status_;
    FakeEditor editor_;
    FakeChooser chooser_;
    // Declared last so that it is destroyed first, before the fakes it was constructed with.
    std::unique_ptr<Form1> form_;
};

// Runs once, ahead of the first init(), which already writes a setting.
void TestOpenTheme::initTestCase()
{
    // The remembered folder goes to a test settings file, not the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void TestOpenTheme::init()
{
    // Forgets the folder an earlier test left behind; the dialog test expects no remembered folder
    // at its first Ctrl+O.
    writeSetting(lastThemeFolderSetting, QVariant());
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    programDir_ = root_->path() + QStringLiteral("/prog");
    QVERIFY(QDir().mkpath(programDir_));
    QVERIFY(QDir().mkpath(root_->path() + QStringLiteral("/elsewhere")));
    // The fakes are members shared by all tests, so records from the last test would upset the
    // exact counts checked in this one.
    runner_.runs.clear();
    messages_.shown.clear();
    // The standing answer is no, so a test that does not expect a question cannot have a file
    // replaced by accident.
    messages_.answer = false;
    status_.shown.clear();
    chooser_.folders.clear();
    chooser_.chosen.clear();
    form_ = std::make_unique<Form1>(programDir_, runner_, messages_, status_, editor_);
    form_->setFileChooser(chooser_);
}

void TestOpenTheme::cleanup()
{
    // The window goes before the temporary folder it works in; destroying QTemporaryDir deletes
    // the folder with its contents.
    form_.reset();
    root_.reset();
}

// The theme is in the program folder under `name`, Text2 shows it and the
// converter runs on its copy.
void TestOpenTheme::verifyLoading(const QString& name, const QByteArray& bytes)
{
    // A failed check returns from this helper only, and the calling test runs on to its next line.
    QCOMPARE(readFile(inProgram(name + QStringLiteral(".mbm"))), bytes);
    QCOMPARE(control<QLineEdit>("Text2")->text(), name);
    // Exactly one run is allowed, so a test that loads twice must clear runner_.runs in between.
    QCOMPARE(runner_.runs.size(), 1);
    QCOMPARE(runner_.runs[0].arguments, QStringList{QStringLiteral("Nokia\\un.txt")});
    // The converter is given a copy under a fixed name, which must hold the same bytes as the
    // theme.
    QCOMPARE(readFile(inProgram(QStringLiteral("Nokia/temp.mbm"))), bytes);
}

void TestOpenTheme::openedThemeIsCopiedNamedAndLoaded()
{
    QVERIFY(writeFile(elsewhere(QStringLiteral("Nature.mbm")), "nature theme"));
    form_->openThemeFile(elsewhere(QStringLiteral("Nature.mbm")));
    QVERIFY(messages_.shown.isEmpty());
    verifyLoading(QStringLiteral("Nature"), "nature theme");

    // A name the save writes is loaded under another, so a save cannot overwrite the theme.
    QVERIFY(writeFile(elsewhere(QStringLiteral("EidPic.mbm")), "eid theme"));
    // Without this the second verifyLoading() would count two runs.
    runner_.runs.clear();
    form_->openThemeFile(elsewhere(QStringLiteral("EidPic.mbm")));
    verifyLoading(QStringLiteral("EidPic-theme"), "eid theme");
    QVERIFY(!QFileInfo::exists(inProgram(QStringLiteral("EidPic.mbm"))));
}

// Source and destination are the same path here. A question would be answered no and stop the
// load, and a careless copy onto itself could empty the file, which verifyLoading() would notice
// by its bytes.
void TestOpenTheme::sameFileAlreadyThereLoadsWithoutAsking()
{
    QVERIFY(writeFile(inProgram(QStringLiteral("sample.mbm")), "sample theme"));
    form_->openThemeFile(inProgram(QStringLiteral("sample.mbm")));
    QVERIFY(messages_.shown.isEmpty());
    verifyLoading(QStringLiteral("sample"), "sample theme");
}

void TestOpenTheme::differentFileIsReplacedOnlyAfterYes_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestOpenTheme::differentFileIsReplacedOnlyAfterYes()
{
    QFETCH(bool, yes);
    // Same name, different bytes: this is what makes the window ask before copying.
    QVERIFY(writeFile(inProgram(QStringLiteral("Nature.mbm")), "the user's own file"));
    QVERIFY(writeFile(elsewhere(QStringLiteral("Nature.mbm")), "a newer theme"));
    messages_.answer = yes;
    // A value of the user's own in the field, to show that a no leaves it as it was, while a yes
    // replaces it with Nature.
    control<QLineEdit>("Text2")->setText(QStringLiteral("typed"));
    form_->openThemeFile(elsewhere(QStringLiteral("Nature.mbm")));

    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("question"));
    QVERIFY(messages_.shown[0].text.contains(QDir::toNativeSeparators(inProgram(QStringLiteral("Nature.mbm")))));
    // After a yes the theme loads as usual; the checks below this block are for the no alone.
    if (yes) {
        verifyLoading(QStringLiteral("Nature"), "a newer theme");
        return;
    }
    QCOMPARE(readFile(inProgram(QStringLiteral("Nature.mbm"))), QByteArray("the user's own file"));
    QCOMPARE(control<QLineEdit>("Text2")->text(), QStringLiteral("typed"));
    QVERIFY(runner_.runs.isEmpty());
    // The refusal is told in the status line, not in a second message: messages_ holds just the
    // question.
    QCOMPARE(status_.shown.size(), 1);
    QVERIFY(status_.shown[0].contains(QStringLiteral("не загружена")));
}

void TestOpenTheme::filesThatCannotBeThemesAreRefused_data()
{
    QTest::addColumn<QString>("file");
    // A text with %1 is completed with the file's path by the test; one without it is looked for
    // as it stands.
    QTest::addColumn<QString>("says");
    QTest::newRow("not a theme file") << QStringLiteral("notes.txt") << QStringLiteral(".mbm");
    // The cause in the window's language too.
    QTest::newRow("missing") << QStringLiteral("gone.mbm") << QStringLiteral("Не удалось прочитать файл %1: такого файла нет");
    // The folder's name ends in .mbm, so the extension alone cannot be what refuses it.
    QTest::newRow("a folder") << QStringLiteral("folder.mbm")
                              << QStringLiteral("Не удалось прочитать файл %1: это папка или устройство, а не файл");
    QTest::newRow("a damaged package") << QStringLiteral("cut.sis")
                                       << QStringLiteral("Из установочного пакета %1 не удалось взять тему: пакет");
    QTest::newRow("too large") << QStringLiteral("huge.mbm") << QStringLiteral("слишком большой");
}

// Every row gets the same set of files and opens one of them. No row creates gone.mbm, which is
// the missing file.
void TestOpenTheme::filesThatCannotBeThemesAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, says);
    QVERIFY(writeFile(elsewhere(QStringLiteral("notes.txt")), "text"));
    QVERIFY(QDir().mkpath(elsewhere(QStringLiteral("folder.mbm"))));
    siswriter::PackagePlan plan;
    plan.records = {siswriter::file(u"!:\\system\\skins\\x.mbm", siswriter::pattern(100))};
    // Half of a well-formed package is kept, so the file begins like a real one and breaks off
    // partway.
    siswriter::Bytes package = siswriter::write(plan).bytes;
    package.resize(package.size() / 2);
    QVERIFY(writeFile(elsewhere(QStringLiteral("cut.sis")),
                      QByteArray(reinterpret_cast<const char*>(package.data()), static_cast<qsizetype>(package.size()))));
    QFile huge(elsewhere(QStringLiteral("huge.mbm")));
    // 64 × 1,048,576 + 1 = 67,108,865 bytes, one more than 64 MiB. Resizing sets the length
    // without writing the data.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize((qint64(64) << 20) + 1));  // sparse
    huge.close();

    form_->openThemeFile(elsewhere(file));
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    const QString shown = QDir::toNativeSeparators(elsewhere(file));
    // The path is put in only where there is a %1, since arg() on a string without a place marker
    // prints a warning.
    QVERIFY2(messages_.shown[0].text.contains(says.contains(QLatin1String("%1")) ? says.arg(shown) : says),
             qPrintable(messages_.shown[0].text));
    QVERIFY(messages_.shown[0].text.contains(shown));
    QVERIFY(runner_.runs.isEmpty());
    // No file may be left in the program folder after a refusal. The filter lists files only, so
    // subfolders do not count.
    QCOMPARE(QDir(programDir_).entryList(QDir::Files), QStringList());
}

// Typed in the field, a theme file in the program folder is bounded as an
// opened one is: refused before it is copied or read.
void TestOpenTheme::aTooLargeThemeByNameIsRefusedUnread()
{
    QFile huge(inProgram(QStringLiteral("huge.mbm")));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize((qint64(64) << 20) + 1));  // sparse
    huge.close();
    control<QLineEdit>("Text2")->setText(QStringLiteral("huge"));
    // The button takes the name from Text2 and so does not pass through openThemeFile(); the size
    // has to be checked on this way too.
    form_->Command1_Click();
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY2(messages_.shown[0].text.contains(QStringLiteral("слишком большой")), qPrintable(messages_.shown[0].text));
    QVERIFY(runner_.runs.isEmpty());
    // The missing working copy shows that the refusal came before the copying.
    QVERIFY(!QFileInfo::exists(inProgram(QStringLiteral("Nokia/temp.mbm"))));
}

void TestOpenTheme::droppedThemeOpens()
{
    QVERIFY(writeFile(elsewhere(QStringLiteral("notes.txt")), "text"));
    QVERIFY(writeFile(elsewhere(QStringLiteral("Drop.MBM")), "dropped theme"));
    // The events keep only a pointer to the mime data, so it has to outlive them.
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(elsewhere(QStringLiteral("notes.txt")))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the window has already accepted or refused when the next
    // line looks.
    QApplication::sendEvent(form_.get(), &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData theme;
    // One theme among the dropped files is enough, even when it is not the first, and its
    // extension may be in capitals.
    theme.setUrls({QUrl::fromLocalFile(elsewhere(QStringLiteral("notes.txt"))),
                   QUrl::fromLocalFile(elsewhere(QStringLiteral("Drop.MBM")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &theme, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &theme, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    QVERIFY(drop.isAccepted());
    // The copy is expected as Drop.mbm: the name keeps its case and the extension becomes lower
    // case.
    verifyLoading(QStringLiteral("Drop"), "dropped theme");
}

void TestOpenTheme::damagedThemeIsNamedAsTheUserKnowsIt()
{
    // Loaded as "EidPic-theme", but the user chose EidPic.mbm.
    QVERIFY(writeFile(elsewhere(QStringLiteral("EidPic.mbm")), "not a theme"));
    form_->openThemeFile(elsewhere(QStringLiteral("EidPic.mbm")));
    QCOMPARE(runner_.runs.size(), 1);
    // The failure is known only once the fake run is finished here. The converter speaks of
    // Nokia\Temp.mbm, its working copy, and the message must put EidPic.mbm in that place.
    runner_.finish(0, 3, QStringLiteral("BMCONV ERROR: Nokia\\Temp.mbm: bad UID"));
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].text,
             QStringLiteral("Файл «EidPic.mbm» не является читаемой темой Nokia: он повреждён или это не файл .mbm."
                            "\n\nBMCONV ERROR: EidPic.mbm: bad UID"));
    // The copy this open made in the program folder goes again; the file
    // the user chose stays.
    QVERIFY(!QFileInfo::exists(inProgram(QStringLiteral("EidPic-theme.mbm"))));
    QVERIFY(QFileInfo::exists(elsewhere(QStringLiteral("EidPic.mbm"))));
}

void TestOpenTheme::dialogStartsWhereTheLastThemeCameFrom()
{
    form_->show();
    // The shortcut reaches the form only while its window is active, so the key presses have to
    // wait for that.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);  // cancelled
    // The cancelled dialog was still opened once, with no folder to start in.
    QCOMPARE(chooser_.folders, QStringList{QString()});
    QVERIFY(runner_.runs.isEmpty());

    QVERIFY(writeFile(elsewhere(QStringLiteral("Nature.mbm")), "nature theme"));
    chooser_.chosen = elsewhere(QStringLiteral("Nature.mbm"));
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    verifyLoading(QStringLiteral("Nature"), "nature theme");

    // Remembered beyond this window.
    form_ = std::make_unique<Form1>(programDir_, runner_, messages_, status_, editor_);
    // The chooser is not a constructor argument, so a newly made window has to be given it again.
    form_->setFileChooser(chooser_);
    chooser_.chosen.clear();
    // Called directly because this second window is not shown and could not receive Ctrl+O.
    form_->openThemeFromDialog();
    // The folder of the chosen file is remembered, without the file's name or a closing slash.
    QCOMPARE(chooser_.folders.last(), root_->path() + QStringLiteral("/elsewhere"));
}

void TestOpenTheme::commandLineNamesTheTheme_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("theme");
    // A relative name is expected to be completed from the current folder, so the expected value
    // is built from it at run time and not fixed.
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList{QStringLiteral("skinbridge")} << QString();
    QTest::newRow("absolute") << QStringList{QStringLiteral("skinbridge"), QStringLiteral("/t/Nature.mbm")}
                              << QStringLiteral("/t/Nature.mbm");
    QTest::newRow("relative") << QStringList{QStringLiteral("skinbridge"), QStringLiteral("themes/N.mbm")}
                              << here + QStringLiteral("/themes/N.mbm");
    QTest::newRow("after an option") << QStringList{QStringLiteral("skinbridge"), QStringLiteral("-x"),
                                                    QStringLiteral("/t/N.mbm")}
                                     << QStringLiteral("/t/N.mbm");
    // Without the -- this name would be read as an option, as -x is in the row above.
    QTest::newRow("named like an option after --")
        << QStringList{QStringLiteral("skinbridge"), QStringLiteral("--"), QStringLiteral("-dark.mbm")}
        << here + QStringLiteral("/-dark.mbm");
}

void TestOpenTheme::commandLineNamesTheTheme()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, theme);
    // Only the text of the arguments matters: none of the named files is created.
    QCOMPARE(themeFileArgument(arguments), theme);
}

// An empty problem means the arguments can be used; otherwise the text is compared in full, quotes
// included.
void TestOpenTheme::argumentsTheWindowCannotTakeAreNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    const QString program = QStringLiteral("skinbridge");
    QTest::newRow("none") << QStringList{program} << QString();
    QTest::newRow("one theme") << QStringList{program, QStringLiteral("t.mbm")} << QString();
    QTest::newRow("a theme named like an option after --")
        << QStringList{program, QStringLiteral("--"), QStringLiteral("-dark.mbm")} << QString();
    QTest::newRow("an unknown option") << QStringList{program, QStringLiteral("--bogus")}
                                       << QStringLiteral("unknown option \"--bogus\"");
    // A mistyped command looks like a file name, so it is counted along with the theme. The count
    // of 2 leaves out the program's own name.
    QTest::newRow("a mistyped command")
        << QStringList{program, QStringLiteral("conver"), QStringLiteral("t.mbm")}
        << QStringLiteral("the window takes one theme file, not 2 (\"conver\", \"t.mbm\"); the commands are "
                          "convert, list and sis");
}

void TestOpenTheme::argumentsTheWindowCannotTakeAreNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QCOMPARE(windowArgumentsProblem(arguments), problem);
}

void TestOpenTheme::nonUtf8ThemeNameIsNamedEscaped_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("none") << QByteArrayList{"skinbridge"} << QString();
    // C3 A9 is valid UTF-8 for é, so there is nothing to report. In the next row E9 stands alone:
    // it would need continuation bytes, but a full stop follows, so it is shown as the four
    // characters \xe9.
    QTest::newRow("UTF-8") << QByteArrayList{"skinbridge", "caf\xc3\xa9.mbm"} << QString();
    QTest::newRow("Latin-1") << QByteArrayList{"skinbridge", "caf\xe9.mbm"} << QStringLiteral("caf\\xe9.mbm");
    QTest::newRow("after an option") << QByteArrayList{"skinbridge", "-x", "\xff.mbm"}
                                     << QStringLiteral("\\xff.mbm");
    QTest::newRow("named like an option after --") << QByteArrayList{"skinbridge", "--", "-\xff.mbm"}
                                                   << QStringLiteral("-\\xff.mbm");
}

void TestOpenTheme::nonUtf8ThemeNameIsNamedEscaped()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QString, escaped);
    std::vector<char*> argv;
    // Taken by reference, so that the pointers lead into the test's own byte arrays and not into
    // loop copies that are gone after each step. The list must not change while argv is in use.
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    // This argv has no closing null pointer, unlike the one main() gets, so the function has to
    // keep to the count.
    QCOMPARE(nonUtf8ThemeArgument(int(argv.size()), argv.data()), escaped);
}

void TestOpenTheme::enterPressesTheButtons()
{
    QVERIFY(writeFile(inProgram(QStringLiteral("theme.mbm")), "theme"));
    auto* text2 = control<QLineEdit>("Text2");
    text2->setText(QStringLiteral("theme"));
    // Return here and Enter below are two different keys, the main one and the one on the number
    // pad.
    QTest::keyClick(text2, Qt::Key_Return);
    QCOMPARE(runner_.runs.size(), 1);

    // Saving is not possible yet: Enter in the skin name does nothing.
    auto* text1 = control<QLineEdit>("Text1");
    text1->setText(QStringLiteral("a"));
    // Command3 is still disabled, and the key must not get round that.
    QTest::keyClick(text1, Qt::Key_Enter);
    QVERIFY(messages_.shown.isEmpty());
    // Enabled by hand in place of a finished load. The same key now reaches the save, which stops
    // at the one-letter name.
    control("Command3")->setEnabled(true);
    QTest::keyClick(text1, Qt::Key_Enter);
    QCOMPARE(messages_.shown.size(), 1);  // the save's own check of the name
    QCOMPARE(messages_.shown[0].text,
             QStringLiteral("Введите имя Скина для WildSkinz,должно состоять из 2х и более символов"));
}

// The extension is dropped whatever its case: theme.MBM becomes theme, and theme.mbm is the file
// loaded.
void TestOpenTheme::typedExtensionIsLeftOff()
{
    QVERIFY(writeFile(inProgram(QStringLiteral("theme.mbm")), "theme"));
    control<QLineEdit>("Text2")->setText(QStringLiteral("theme.MBM"));
    form_->Command1_Click();
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(runner_.runs.size(), 1);
    QCOMPARE(readFile(inProgram(QStringLiteral("Nokia/temp.mbm"))), QByteArray("theme"));

    // "a.mbm" is the name "a": too short.
    control<QLineEdit>("Text2")->setText(QStringLiteral("a.mbm"));
    form_->Command1_Click();
    QCOMPARE(messages_.shown.size(), 1);
    // A name that is too short gives a plain notice, not the warning used for files that cannot be
    // opened.
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("information"));
}


namespace {

// Builds a package of two files: first a 5,000-byte .mbm under an application's folder, then the
// theme at the given destination. The bytes are copied into the result, so the local buffer may
// go.
QByteArray packageHolding(const QByteArray& theme, const std::u16string& destination)
{
    siswriter::PackagePlan plan;
    plan.records = {siswriter::file(u"!:\\system\\apps\\x\\icons.mbm", siswriter::pattern(5000)),
                    siswriter::file(destination, siswriter::Bytes(theme.begin(), theme.end()))};
    const siswriter::Bytes bytes = siswriter::write(plan).bytes;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// The theme is 12 bytes against 5,000 and comes second, so neither size nor order can explain the
// choice. The path is written with capitals and has a further folder below Skins.
void TestOpenTheme::packageOpensItsTheme()
{
    // The theme under \system\skins\ wins over a larger .mbm elsewhere in the package.
    QVERIFY(writeFile(elsewhere(QStringLiteral("Nature.sis")),
                      packageHolding("nature theme", u"!:\\System\\Skins\\1020\\nature.mbm")));
    form_->openThemeFile(elsewhere(QStringLiteral("Nature.sis")));
    QVERIFY(messages_.shown.isEmpty());
    // The name comes from the package, Nature.sis, not from nature.mbm inside it.
    verifyLoading(QStringLiteral("Nature"), "nature theme");
    // Since the two names may differ, the status line gives both.
    QVERIFY2(!status_.shown.isEmpty() && status_.shown[0].contains(QStringLiteral("Nature.sis")) &&
                 status_.shown[0].contains(QStringLiteral("nature.mbm")),
             qPrintable(status_.shown.value(0)));
    // The next load's notes are its own: the package's is taken down.
    control<QLineEdit>("Text2")->setText(QStringLiteral("Nature"));
    // A load by name of the copy just made, with no package involved.
    form_->Command1_Click();
    QVERIFY2(status_.shown.isEmpty(), qPrintable(status_.shown.value(0)));
}

void TestOpenTheme::packageWithoutAThemeIsRefused()
{
    siswriter::PackagePlan plan;
    // The package is whole this time and simply holds no theme, so the message names what was
    // found in it instead of calling it damaged.
    plan.records = {siswriter::file(u"!:\\system\\apps\\x\\x.app", siswriter::pattern(100))};
    const siswriter::Bytes bytes = siswriter::write(plan).bytes;
    QVERIFY(writeFile(elsewhere(QStringLiteral("App.sis")),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))));
    form_->openThemeFile(elsewhere(QStringLiteral("App.sis")));
    QCOMPARE(messages_.shown.size(), 1);
    QVERIFY2(messages_.shown[0].text.contains(QStringLiteral("Из установочного пакета")) &&
                 messages_.shown[0].text.contains(QStringLiteral("x.app")),
             qPrintable(messages_.shown[0].text));
    QVERIFY(runner_.runs.isEmpty());
    QCOMPARE(QDir(programDir_).entryList(QDir::Files), QStringList());
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestOpenTheme)
#include "tst_opentheme.moc"
