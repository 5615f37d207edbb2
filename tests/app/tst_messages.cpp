// SPDX-License-Identifier: GPL-3.0-or-later
// The window's words for a failed converter run: the converter's own error
// line when it wrote one, else what happened to the run; and for a file of
// the save that could not be written.
#include "app/messages.h"
#include "converter/converterrunner.h"
#include "export/packaging.h"

#include <QTest>

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void packFailureLines_data();
    void packFailureLines();
    void unwrittenFilesSayWhatAndWhy();
};

// Each row describes one outcome of a run together with the full sentence the user should read.
// The column names must match the QFETCH names in the test function.
void TestMessages::packFailureLines_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<QString>("line");

    // The converter's own words win over exit code 4, which is not mentioned. The surrounding
    // spaces and line break are removed so the sentence stays on one line.
    QTest::newRow("its own error line, trimmed")
        << true << false << 4 << QStringLiteral("  Bad source file(s).\n")
        << QStringLiteral("Не удалось создать Backgroundimage.mbm: Bad source file(s).");
    QTest::newRow("exit code") << true << false << 7 << QString()
                               << QStringLiteral("Не удалось создать Backgroundimage.mbm: конвертер завершился с кодом 7");
    QTest::newRow("blank error line counts as none")
        << true << false << 3 << QStringLiteral(" \t")
        << QStringLiteral("Не удалось создать Backgroundimage.mbm: конвертер завершился с кодом 3");
    // A run that did not start has no meaningful exit code, so the -1 must not appear in the text.
    // The crash row below holds to the same rule.
    QTest::newRow("could not start") << false << false << -1 << QString()
                                     << QStringLiteral("Не удалось создать Backgroundimage.mbm: конвертер не удалось запустить");
    QTest::newRow("crash") << true << true << -1 << QString()
                           << QStringLiteral("Не удалось создать Backgroundimage.mbm: конвертер завершился аварийно");
}

void TestMessages::packFailureLines()
{
    QFETCH(bool, started);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QString, errorLine);
    QFETCH(QString, line);

    // The failure is built by hand, so no converter runs: only the file name and the four result
    // fields decide the wording.
    PackFailure failure{QStringLiteral("Backgroundimage.mbm"), {}};
    failure.result.started = started;
    failure.result.crashed = crashed;
    failure.result.exitCode = exitCode;
    failure.result.errorLine = errorLine;
    QCOMPARE(describePackFailure(failure), line);
}

// A working picture is not called a skin file (nothing of the skin was
// written then), and the system's reason is told when there is one.
void TestMessages::unwrittenFilesSayWhatAndWhy()
{
    StepResult picture = StepResult::failure(Step::SaveIcon, QStringLiteral("/p/Siemens/Menu/011.bmp"));
    picture.reason = QStringLiteral("No space left on device");
    QCOMPARE(skinNotWritten(picture),
             QStringLiteral("Скин не записан: не удалось записать картинку /p/Siemens/Menu/011.bmp (No space left on device)"));
    const StepResult skin = StepResult::failure(Step::CopySkin, QStringLiteral("/p/a.skin"));
    QCOMPARE(skinNotWritten(skin), QStringLiteral("Не удалось записать файл скина /p/a.skin"));
}

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
