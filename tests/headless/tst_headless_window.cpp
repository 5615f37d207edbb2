// SPDX-License-Identifier: GPL-3.0-or-later
// The proof that the command line and the window make the same skin: the
// sample theme goes through Form1 (driven handler by handler, the real
// converter library in-process) and through the `skinbridge convert`
// program, started on its own without a display, with the same choices; the
// four files must match byte for byte. The command line has no screen, so
// anything the window took from its screen (its dots per inch, say) would
// show here; ctest also runs this at a desktop of other than 96 dpi.
#include "support/qtfiles.h"
#include "headlesstestsupport.h"

#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/messagesink.h"
#include "app/statussink.h"
#include "converter/inprocessrunner.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

using namespace headlesstest;

namespace {

// A modal box would wait for a click nobody makes: the messages are kept.
class RecordedMessages : public MessageSink {
public:
    void information(QWidget*, const QString&, const QString& text) override { shown << text; }
    void warning(QWidget*, const QString&, const QString& text) override { shown << text; }
    bool question(QWidget*, const QString&, const QString& text) override
    {
        shown << text;
        return false;
    }
    QStringList shown;
};

class RecordedStatus : public StatusSink {
public:
    void showStatus(QWidget*, const QString& text) override { shown << text; }
    QStringList shown;
};

class NoEditor : public EditorLauncher {
public:
    QString editorCommand() const override { return QStringLiteral("no-editor"); }
    bool launch(const QString&, const QString&) override { return false; }
};

// Runs the real program as a user without a display would; its exit code,
// or -1 when it did not end normally, and what it printed.
std::pair<int, QString> runProgramWithoutDisplay(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SKINBRIDGE_EXECUTABLE), arguments);
    const bool finished = program.waitForFinished(60000);
    const QString output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    return {finished && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1, output};
}

}  // namespace

class TestHeadlessMatchesWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameBytesAsTheWindow_data();
    void sameBytesAsTheWindow();

private:
    // Loads, composes, imports and saves as a user would, one handler per
    // event, checking that each step arms the next as the window's timers do.
    void convertInWindow(Form1& form, const QString& skinName, bool narrow, const QStringList& numbers);
};

void TestHeadlessMatchesWindow::initTestCase()
{
    // The desktop this run asks for is the one the window gets, or the run
    // would not show what it claims to.
    const int wanted = qEnvironmentVariableIntValue("QT_FONT_DPI");
    if (wanted > 0)
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX()), wanted);
}

void TestHeadlessMatchesWindow::sameBytesAsTheWindow_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QString>("skinName");
    // Text3 ... Text17: top area, background, bottom bar, six small, six large.
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("window defaults")
        << false << QStringLiteral("sample")
        << QStringList{QStringLiteral("003"), QStringLiteral("004"), QStringLiteral("005"), QStringLiteral("025"),
                       QStringLiteral("055"), QStringLiteral("087"), QStringLiteral("079"), QStringLiteral("123"),
                       QStringLiteral("099"), QStringLiteral("027"), QStringLiteral("057"), QStringLiteral("089"),
                       QStringLiteral("081"), QStringLiteral("125"), QStringLiteral("101")};
    QTest::newRow("175 wide, other pictures, own name")
        << true << QStringLiteral("Night Sky")
        << QStringList{QStringLiteral("004"), QStringLiteral("003"), QStringLiteral("005"), QStringLiteral("027"),
                       QStringLiteral("057"), QStringLiteral("089"), QStringLiteral("081"), QStringLiteral("125"),
                       QStringLiteral("101"), QStringLiteral("025"), QStringLiteral("055"), QStringLiteral("087"),
                       QStringLiteral("079"), QStringLiteral("123"), QStringLiteral("099")};
}

void TestHeadlessMatchesWindow::convertInWindow(Form1& form, const QString& skinName, bool narrow,
                                                const QStringList& numbers)
{
    for (int i = 0; i < numbers.size(); ++i) {
        auto* edit = form.findChild<QLineEdit*>(QStringLiteral("Text%1").arg(i + 3));
        QVERIFY(edit);
        edit->setText(numbers[i]);
    }
    if (narrow)
        form.Option2_Click();
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("sample"));
    auto* loadPic = form.findChild<QTimer*>(QStringLiteral("loadPic"));
    auto* timer1 = form.findChild<QTimer*>(QStringLiteral("Timer1"));
    auto* timer2 = form.findChild<QTimer*>(QStringLiteral("Timer2"));
    auto* timer3 = form.findChild<QTimer*>(QStringLiteral("Timer3"));
    QVERIFY(loadPic && timer1 && timer2 && timer3);

    form.Command1_Click();
    QVERIFY(loadPic->isActive());
    form.loadPic_Timer();
    QVERIFY(timer3->isActive() && timer1->isActive());
    form.Timer3_Timer();
    form.Timer1_Timer();
    QVERIFY(form.findChild<QAbstractButton*>(QStringLiteral("Command3"))->isEnabled());

    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(skinName);
    form.Command3_Click();
    QVERIFY(timer2->isActive());
    form.Timer2_Timer();
}

void TestHeadlessMatchesWindow::sameBytesAsTheWindow()
{
    QVERIFY2(haveSample(), qPrintable(QStringLiteral("sample theme not built: ") + samplePath()));
    QFETCH(bool, narrow);
    QFETCH(QString, skinName);
    QFETCH(QStringList, numbers);

    QTemporaryDir root;
    const QString programDir = root.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programDir));
    QVERIFY(QFile::copy(samplePath(), QDir(programDir).filePath(QStringLiteral("sample.mbm"))));
    InProcessRunner runner;
    RecordedMessages messages;
    RecordedStatus status;
    NoEditor editor;
    {
        Form1 form(programDir, runner, messages, status, editor);
        convertInWindow(form, skinName, narrow, numbers);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.join(QLatin1Char('\n'))));

    const QString out = root.filePath(QStringLiteral("out"));
    QStringList arguments{QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), out,
                          QStringLiteral("--skin-name"), skinName,
                          QStringLiteral("--width"), narrow ? QStringLiteral("175") : QStringLiteral("176"),
                          QStringLiteral("--top"), numbers[0], QStringLiteral("--background"), numbers[1],
                          QStringLiteral("--bottom"), numbers[2],
                          QStringLiteral("--small-icons"), numbers.mid(3, 6).join(QLatin1Char(',')),
                          QStringLiteral("--large-icons"), numbers.mid(9, 6).join(QLatin1Char(','))};
    const auto [code, output] = runProgramWithoutDisplay(arguments);
    QVERIFY2(code == exitAllConverted, qPrintable(output));

    QStringList differing;
    for (const QString& name : {QStringLiteral("EidPic.mbm"), QStringLiteral("Backgroundimage.mbm"),
                                QStringLiteral("Menu_Folders.mbm"), skinName + QStringLiteral(".skin")}) {
        const QByteArray fromWindow = readFile(QDir(programDir).filePath(name));
        QVERIFY2(!fromWindow.isEmpty(), qPrintable(name + QStringLiteral(" not written by the window")));
        if (readFile(QDir(out).filePath(name)) != fromWindow)
            differing << name;
    }
    QVERIFY2(differing.isEmpty(), qPrintable(QStringLiteral("differ: ") + differing.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestHeadlessMatchesWindow)
#include "tst_headless_window.moc"
