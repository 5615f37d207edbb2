// SPDX-License-Identifier: GPL-3.0-or-later
// The real converter runner against small stand-in scripts: what it passes
// on, and what it reports back for each way a run can end.
#include "converter/processrunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Runs the process runner on shell scripts written on the spot and checks what reaches the script
// and what is reported back. writeScript() puts a script into the temporary folder the tests
// share, and runToEnd() turns the runner's callback into a return value. An empty optional from it
// means that the run timed out or did not report exactly once, so the tests check it before they
// read the result. The ways a run can end are table driven: a row pairs a script body with the
// outcome it must give.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    // Closing flushes the text, and Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

std::optional<ConverterResult> runToEnd(ProcessRunner& runner, const QString& program,
                                        const QStringList& arguments, const QString& workingDir)
{
    std::optional<ConverterResult> outcome;
    int calls = 0;
    // The callback only records and counts, so it makes no difference whether it comes from inside
    // start() or later from the event loop: qWaitFor tests its condition before it waits.
    runner.start(program, arguments, workingDir, [&](const ConverterResult& result) {
        outcome = result;
        ++calls;
    });
    if (!QTest::qWaitFor([&] { return calls > 0; }, 10000))
        return std::nullopt;
    // A second report could only come from the run's QProcess: once that is
    // gone, the count is final.
    if (!QTest::qWaitFor([&] { return runner.findChildren<QProcess*>().isEmpty(); }, 10000))
        return std::nullopt;
    // Zero is ruled out by the first wait, so this catches a run reported twice, say once for an
    // error and once for the end of the process.
    if (calls != 1)
        return std::nullopt;
    return outcome;
}

}  // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void passesArgumentsUnsplitAndWorkingFolder();
    void endings_data();
    void endings();
    void programThatCannotStart();
    void loudStdoutDoesNotStall();

private:
    QTemporaryDir dir_;
};

void TestProcessRunner::initTestCase()
{
#ifdef Q_OS_WIN
    // A skip in initTestCase() skips all the tests of the class.
    QSKIP("The stand-in converters are shell scripts");
#endif
    QVERIFY(dir_.isValid());
}

void TestProcessRunner::passesArgumentsUnsplitAndWorkingFolder()
{
    // The brackets around each argument make its boundaries visible in args.txt.
    const QString script = writeScript(dir_, QStringLiteral("record"),
                                       "pwd > \"$PWD/cwd.txt\"\nfor a in \"$@\"; do echo \"[$a]\"; done > args.txt\n");
    QDir(dir_.path()).mkdir(QStringLiteral("work dir"));
    const QString work = dir_.filePath(QStringLiteral("work dir"));
    ProcessRunner runner;
    // A space and a semicolon would break the second argument apart if the runner joined the
    // arguments into one command line for a shell.
    const auto result = runToEnd(runner, script, {QStringLiteral("Nokia\\un.txt"), QStringLiteral("a b;c")}, work);
    QVERIFY(result);
    QVERIFY(result->started);
    QCOMPARE(result->exitCode, 0);

    QFile cwd(work + QStringLiteral("/cwd.txt"));
    QVERIFY(cwd.open(QIODevice::ReadOnly));
    // Both sides are made canonical because pwd may print a resolved path when the temporary
    // folder lies behind a symbolic link.
    QCOMPARE(QDir(QString::fromLocal8Bit(cwd.readAll().trimmed())).canonicalPath(), QDir(work).canonicalPath());
    QFile args(work + QStringLiteral("/args.txt"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("[Nokia\\un.txt]\n[a b;c]\n"));
}

void TestProcessRunner::endings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");
    QTest::newRow("success, quiet") << QByteArray("exit 0\n") << false << 0 << QString();
    QTest::newRow("surplus names") << QByteArray("echo 'Number of sources/targets mismatch.' >&2\nexit 7\n")
                                   << false << 7 << QStringLiteral("Number of sources/targets mismatch.");
    // The script ends its stderr with a blank line, so the expected text is the last line that is
    // not empty.
    QTest::newRow("error, last stderr line") << QByteArray("echo first >&2\necho 'BMCONV: bad file' >&2\necho >&2\nexit 3\n")
                                             << false << 3 << QStringLiteral("BMCONV: bad file");
    QTest::newRow("stdout is not the error") << QByteArray("echo chatter\nexit 2\n") << false << 2 << QString();
    // The shell sends the signal to itself, $$ being its own process id. A crash must report -1 as
    // exit code and still keep the stderr text written before it.
    QTest::newRow("crash") << QByteArray("echo 'about to fail' >&2\nkill -SEGV $$\n") << true << -1
                           << QStringLiteral("about to fail");
}

void TestProcessRunner::endings()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QString, errorLine);
    const QString script = writeScript(dir_, QStringLiteral("ending"), body);
    ProcessRunner runner;
    const auto result = runToEnd(runner, script, {}, dir_.path());
    QVERIFY(result);
    QVERIFY(result->started);
    QCOMPARE(result->crashed, crashed);
    QCOMPARE(result->exitCode, exitCode);
    QCOMPARE(result->errorLine, errorLine);
}

void TestProcessRunner::programThatCannotStart()
{
    ProcessRunner runner;
    // Nothing exists at this path, yet the callback must still come, exactly once, with an
    // explanation in errorLine.
    const auto result = runToEnd(runner, dir_.filePath(QStringLiteral("no-such-bmconv")), {}, dir_.path());
    QVERIFY(result);
    QVERIFY(!result->started);
    QVERIFY(!result->errorLine.isEmpty());
}

void TestProcessRunner::loudStdoutDoesNotStall()
{
    // Far more than a pipe holds: a runner that left stdout unread would hang.
    const QString script = writeScript(dir_, QStringLiteral("loud"),
                                       "i=0\nwhile [ $i -lt 20000 ]; do echo 'line of converter chatter'; i=$((i+1)); done\nexit 0\n");
    ProcessRunner runner;
    const auto result = runToEnd(runner, script, {}, dir_.path());
    QVERIFY(result);
    QCOMPARE(result->exitCode, 0);
}

// QProcess needs an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
