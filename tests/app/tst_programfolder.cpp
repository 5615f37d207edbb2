// SPDX-License-Identifier: GPL-3.0-or-later
// Which folder the window works in (portable or installed, on fake layouts
// in a temporary folder with HOME pointed there), the first-start copy of the
// sample theme, and the lock that keeps a second window off the folder.
#include "support/qtfiles.h"
#include "support/fakes.h"

#include "app/form1.h"
#include "app/programfolder.h"

#include <QDir>
#include <QLabel>
#include <QUrl>
#include <QFile>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Existing content is replaced, because WriteOnly truncates. Returns false when the file can't be
// opened or fewer bytes are written than given; a folder that can't be made shows up as a failed
// open.
bool writeFileCreatingFolders(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The path at which a converter would sit in dir, with the platform's suffix. It only builds the
// string, so the tests can compare names without a converter being there.
QString converterIn(const QString& dir)
{
#ifdef Q_OS_WIN
    return dir + QStringLiteral("/bmconv.exe");
#else
    return dir + QStringLiteral("/bmconv");
#endif
}

// The id of a process that has ended, so a lock naming it is stale.
qint64 deadProcessId()
{
    QProcess shell;
    // The shell prints its own process id and exits. Waiting for it to finish also reaps it, so
    // the id no longer belongs to a running process. A timeout or a failed start gives -1 and
    // output that is no number gives 0, which is why the caller asks for an id above 0.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    if (!shell.waitForFinished(10000))
        return -1;
    return shell.readAllStandardOutput().trimmed().toLongLong();
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every row
// starts with an empty folder tree and an empty message list.
class TestProgramFolder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void decision_data();
    void decision();
    void installedCopyUsesHome();

    void firstStartCopiesTheSample();
    void userFilesAreNeverReplaced_data();
    void userFilesAreNeverReplaced();
    void portableCopyCopiesNothing();
    void missingSampleIsToldButTheFolderIsClaimed();
    void uncreatableFolderIsTold();
    void unwritableFolderSaysWhatToDo();

    void secondClaimIsRefusedUntilTheFirstEnds();
    void staleLockOfADeadProcessIsTakenOver();
    void windowRunsTheConverterItIsGiven();
    void windowShowsAndOpensItsFolder();

private:
    QString path(const QString& relative) const { return QDir(root_->path()).filePath(relative); }
    // An installed layout: usr/bin (no sample) and usr/share/skinbridge/sample.mbm.
    ProgramFolder installedFolder()
    {
        // The sample has to be written before chooseProgramFolder() runs, since its presence under
        // share is what makes the layout count as installed. The home folder is passed in, so HOME
        // plays no part here, and the work folder itself is not created yet.
        writeFileCreatingFolders(path(QStringLiteral("usr/share/skinbridge/sample.mbm")), "the installed sample");
        QDir().mkpath(path(QStringLiteral("usr/bin")));
        return chooseProgramFolder(path(QStringLiteral("usr/bin")), path(QStringLiteral("home")));
    }

    // Held by pointer so that init() can make a new folder for every test and cleanup() can delete
    // it with all its contents. path() needs it set.
    std::unique_ptr<QTemporaryDir> root_;
    QByteArray savedHome_;
    FakeMessages messages_;
};

void TestProgramFolder::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    savedHome_ = qgetenv("HOME");
    // The test object lives through all tests, so messages left from an earlier one would spoil
    // the counts checked later.
    messages_.shown.clear();
}

void TestProgramFolder::cleanup()
{
    // Runs after a failed test too, so a changed HOME does not leak into the tests that follow.
    qputenv("HOME", savedHome_);
    root_.reset();
}

// Paths are relative to the temporary folder, and the executable is taken to be in app/bin. A
// sample beside the executable decides for portable, even when the share folder has one too; a
// sample only in ../share/skinbridge means installed; with neither, the executable's own folder is
// used.
void TestProgramFolder::decision_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("installed");

    QTest::newRow("build folder: sample beside") << QStringList{"app/bin/sample.mbm"} << false;
    QTest::newRow("installed: data in ../share") << QStringList{"app/share/skinbridge/sample.mbm"} << true;
    QTest::newRow("unpacked copy next to a share folder")
        << QStringList{"app/bin/sample.mbm", "app/share/skinbridge/sample.mbm"} << false;
    QTest::newRow("neither: as before, the own folder") << QStringList{"app/bin/other.mbm"} << false;
    // The folder alone is not enough: without sample.mbm in it the copy counts as portable.
    QTest::newRow("share folder without the sample") << QStringList{"app/share/skinbridge/README"} << false;
}

void TestProgramFolder::decision()
{
    QFETCH(QStringList, files);
    QFETCH(bool, installed);
    for (const QString& file : files)
        QVERIFY(writeFileCreatingFolders(path(file), "x"));
    const QString bin = path(QStringLiteral("app/bin"));
    // The rows that only fill app/share have not created app/bin, and a path through bin/.. can't
    // be resolved while bin is missing.
    QVERIFY(QDir().mkpath(bin));

    const ProgramFolder folder = chooseProgramFolder(bin, path(QStringLiteral("home")));

    // The converter always runs from where the executable is.
    QCOMPARE(folder.converter, converterIn(bin));
    if (installed) {
        QCOMPARE(folder.kind, ProgramFolder::Kind::Installed);
        QCOMPARE(folder.workDir, path(QStringLiteral("home/SkinBridge")));
        // Canonical paths are compared because the chosen path may be spelled with "..". The file
        // was written above, so the expected side is not the empty string that canonicalFilePath()
        // gives for a missing file.
        QCOMPARE(QFileInfo(folder.sampleTheme).canonicalFilePath(),
                 QFileInfo(path(QStringLiteral("app/share/skinbridge/sample.mbm"))).canonicalFilePath());
        QVERIFY(programFolderDescription(folder).contains(QDir::toNativeSeparators(folder.workDir)));
    } else {
        QCOMPARE(folder.kind, ProgramFolder::Kind::Portable);
        QCOMPARE(folder.workDir, bin);
        // Holds for the rows with no sample there as well: sampleTheme says where the sample would
        // be, not that it exists.
        QCOMPARE(folder.sampleTheme, bin + QStringLiteral("/sample.mbm"));
        QVERIFY(programFolderDescription(folder).contains(QDir::toNativeSeparators(bin)));
    }
}

void TestProgramFolder::installedCopyUsesHome()
{
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("someone"))));
    QVERIFY(writeFileCreatingFolders(path(QStringLiteral("usr/share/skinbridge/sample.mbm")), "x"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("usr/bin"))));

    // Without a second argument the home folder comes from the environment, so HOME set to
    // "someone" must give someone/SkinBridge.
    const ProgramFolder folder = chooseProgramFolder(path(QStringLiteral("usr/bin")));

    QCOMPARE(folder.workDir, path(QStringLiteral("someone/SkinBridge")));
}

void TestProgramFolder::firstStartCopiesTheSample()
{
    const ProgramFolder folder = installedFolder();
    // Choosing a folder must not create it; that is left to the claim below.
    QVERIFY(!QFileInfo::exists(folder.workDir));

    const auto lock = claimProgramFolder(folder, messages_);

    QVERIFY(lock);
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(readFile(folder.workDir + QStringLiteral("/sample.mbm")), QByteArray("the installed sample"));
    // Nothing but the sample and the lock: the window makes its own subfolders.
    QCOMPARE(QDir(folder.workDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{programFolderLockName(), QStringLiteral("sample.mbm")}));
}

void TestProgramFolder::userFilesAreNeverReplaced_data()
{
    QTest::addColumn<QString>("userFile");
    QTest::newRow("edited sample") << QStringLiteral("sample.mbm");
    // On a case-sensitive file system Sample.MBM and sample.mbm are different files, so a plain
    // check for the exact name would add a second sample beside the user's.
    QTest::newRow("the same name in another case") << QStringLiteral("Sample.MBM");
}

void TestProgramFolder::userFilesAreNeverReplaced()
{
    QFETCH(QString, userFile);
    const ProgramFolder folder = installedFolder();
    QVERIFY(writeFileCreatingFolders(folder.workDir + QLatin1Char('/') + userFile, "the user's theme"));
    QVERIFY(writeFileCreatingFolders(folder.workDir + QStringLiteral("/mine.skin"), "the user's skin"));

    const auto lock = claimProgramFolder(folder, messages_);

    QVERIFY(lock);
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(readFile(folder.workDir + QLatin1Char('/') + userFile), QByteArray("the user's theme"));
    QCOMPARE(readFile(folder.workDir + QStringLiteral("/mine.skin")), QByteArray("the user's skin"));
    // Name filters in QDir ignore case by default, so "*.mbm" also matches Sample.MBM, and an
    // extra sample.mbm would show up as a second entry.
    QCOMPARE(QDir(folder.workDir).entryList({QStringLiteral("*.mbm")}, QDir::Files), QStringList{userFile});
}

void TestProgramFolder::portableCopyCopiesNothing()
{
    const QString bin = path(QStringLiteral("bin"));
    QVERIFY(writeFileCreatingFolders(bin + QStringLiteral("/sample.mbm"), "the sample"));
    const ProgramFolder folder = chooseProgramFolder(bin, path(QStringLiteral("home")));

    const auto lock = claimProgramFolder(folder, messages_);

    QVERIFY(lock);
    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(readFile(bin + QStringLiteral("/sample.mbm")), QByteArray("the sample"));
    // A portable copy works beside its executable, so claiming it must leave no trace in the home
    // folder.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("home"))));
}

void TestProgramFolder::missingSampleIsToldButTheFolderIsClaimed()
{
    ProgramFolder folder = installedFolder();
    // Removed after the choice was made. Were it gone earlier, the layout would be taken for
    // portable and the missing sample would not be met.
    QVERIFY(QFile::remove(folder.sampleTheme));

    const auto lock = claimProgramFolder(folder, messages_);

    QVERIFY(lock);
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QVERIFY(messages_.shown[0].text.contains(QDir::toNativeSeparators(folder.workDir)));
    QVERIFY(!QFileInfo::exists(folder.workDir + QStringLiteral("/sample.mbm")));
}

void TestProgramFolder::uncreatableFolderIsTold()
{
    ProgramFolder folder = installedFolder();
    // A file where the folder should be.
    QVERIFY(writeFileCreatingFolders(path(QStringLiteral("home/SkinBridge")), "not a folder"));

    const auto lock = claimProgramFolder(folder, messages_);

    QVERIFY(!lock);
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QVERIFY(messages_.shown[0].text.contains(QDir::toNativeSeparators(folder.workDir)));
    // The file in the way must survive the failed claim unchanged.
    QCOMPARE(readFile(path(QStringLiteral("home/SkinBridge"))), QByteArray("not a folder"));
}

// A program folder the user may not write to (another user's, or on a
// read-only disk) is told with what to do. As root, whom no permission
// stops, the claim is made by a child that has become `nobody`.
void TestProgramFolder::unwritableFolderSaysWhatToDo()
{
    ProgramFolder folder = installedFolder();
    QVERIFY(QDir().mkpath(folder.workDir));
    const auto readAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir makes its folder accessible to the owner alone. The child running as another
    // user must be able to pass through both levels, or the claim would fail for a different
    // reason than the one tested. The owner keeps write permission here for the clean-up.
    for (const QString& level : {root_->path(), path(QStringLiteral("home"))})
        QVERIFY(QFile::setPermissions(level, readAndEnter | QFile::WriteOwner));
    // Nobody may write here, the owner included, while reading and entering still work.
    QVERIFY(QFile::setPermissions(folder.workDir, readAndEnter));
    QString told;
    if (::geteuid() != 0) {
        QVERIFY(!claimProgramFolder(folder, messages_));
        // value(0) gives an empty message when nothing was shown, so the text check at the end
        // fails instead of an index running out of range.
        told = messages_.shown.value(0).text;
    } else {
        // The child has its own copy of the memory, so what its FakeMessages records reaches this
        // process only through the pipe.
        int pipe[2];
        QVERIFY(::pipe(pipe) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            FakeMessages messages;
            // The group is changed first, because once the user id is dropped the process may no
            // longer change its group. If any of the three conditions fails, nothing is written
            // and the parent reads an empty text.
            if (::setgid(65534) == 0 && ::setuid(65534) == 0 && !claimProgramFolder(folder, messages)) {
                const QByteArray text = messages.shown.value(0).text.toUtf8();
                [[maybe_unused]] const ssize_t written = ::write(pipe[1], text.constData(), static_cast<size_t>(text.size()));
            }
            ::_exit(0);
        }
        ::close(pipe[1]);
        QByteArray text;
        char buffer[512];
        // read() returns 0 once no write end is open. That is why the parent closed its own end
        // above; otherwise this loop would wait forever after the child has exited.
        for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, got);
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
        // Decoded only when all bytes are together, since a two-byte Cyrillic letter may be split
        // between two reads of 512 bytes.
        told = QString::fromUtf8(text);
    }
    // Done before the check, because a failing QVERIFY2 leaves the function at once and the
    // temporary folder could then not be fully removed.
    QFile::setPermissions(folder.workDir, readAndEnter | QFile::WriteOwner);
    QVERIFY2(told.contains(QStringLiteral("в неё нельзя писать")) && told.contains(QStringLiteral("Разрешите запись")),
             qPrintable(told));
}

void TestProgramFolder::secondClaimIsRefusedUntilTheFirstEnds()
{
    const ProgramFolder folder = installedFolder();
    auto first = claimProgramFolder(folder, messages_);
    QVERIFY(first);

    const auto second = claimProgramFolder(folder, messages_);

    QVERIFY(!second);
    QCOMPARE(messages_.shown.size(), 1);
    QCOMPARE(messages_.shown[0].kind, QStringLiteral("warning"));
    QVERIFY(messages_.shown[0].text.contains(QStringLiteral("уже используется")));
    QVERIFY(messages_.shown[0].text.contains(QDir::toNativeSeparators(folder.workDir)));
    // The refused claim must not take away the lock file that belongs to the first one.
    QVERIFY(QFileInfo::exists(folder.workDir + QLatin1Char('/') + programFolderLockName()));

    // Destroying the lock releases it, after which the same folder can be claimed again. The claim
    // below is a temporary and ends with its own statement.
    first.reset();
    messages_.shown.clear();
    QVERIFY(claimProgramFolder(folder, messages_));
    QVERIFY(messages_.shown.isEmpty());
}

void TestProgramFolder::staleLockOfADeadProcessIsTakenOver()
{
    const ProgramFolder folder = installedFolder();
    QVERIFY(QDir().mkpath(folder.workDir));
    // A lock file as QLockFile writes it, naming a process that has ended.
    const QString scratch = path(QStringLiteral("scratch.lock"));
    {
        QLockFile model(scratch);
        QVERIFY(model.tryLock(0));
        // Read while the lock is held, since unlock() deletes the file.
        QByteArray contents = readFile(scratch);
        model.unlock();
        const qint64 dead = deadProcessId();
        QVERIFY(dead > 0);
        const qsizetype firstLineEnd = contents.indexOf('\n');
        QVERIFY(firstLineEnd > 0);
        // The first line holds the process id. Only that is exchanged, for example "1234" for
        // "987", so the remaining lines still describe this machine as QLockFile wrote them, and
        // the lock is judged stale by its dead process.
        contents.replace(0, firstLineEnd, QByteArray::number(dead));
        QVERIFY(writeFileCreatingFolders(folder.workDir + QLatin1Char('/') + programFolderLockName(), contents));
    }

    const auto lock = claimProgramFolder(folder, messages_);

    QVERIFY(lock);
    QVERIFY(messages_.shown.isEmpty());
    qint64 owner = 0;
    // Reads the lock file back, to show that it now names this process and not the dead one.
    QVERIFY(lock->getLockInfo(&owner, nullptr, nullptr));
    QCOMPARE(owner, QCoreApplication::applicationPid());
}

void TestProgramFolder::windowRunsTheConverterItIsGiven()
{
    const ProgramFolder folder = installedFolder();
    const auto lock = claimProgramFolder(folder, messages_);
    QVERIFY(lock);
    FakeRunner runner;
    FakeEditor editor;
    FakeStatus status;
    // The fakes are declared before the window, so they outlive it: locals are destroyed in
    // reverse order.
    Form1 window(folder.workDir, runner, messages_, status, editor);
    // Left to itself the window looks for the converter in its work folder. An installed copy has
    // none there, so the path beside the executable has to be set before a run.
    QCOMPARE(window.converterProgram(), converterIn(folder.workDir));
    window.setConverterProgram(folder.converter);

    window.setThemeName(QStringLiteral("sample"));
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("Text2"))->text(), QStringLiteral("sample"));
    window.Command1_Click();

    QVERIFY(messages_.shown.isEmpty());
    QCOMPARE(runner.runs.size(), 1);
    QCOMPARE(runner.runs[0].program, converterIn(path(QStringLiteral("usr/bin"))));
    // Program and working folder differ on purpose: the converter comes from usr/bin but runs in
    // the user's folder.
    QCOMPARE(runner.runs[0].workingDir, folder.workDir);
    window.Form_Unload();
    // The window leaves the folder as it found it, sample and lock included.
    QVERIFY(QFileInfo::exists(folder.workDir + QStringLiteral("/sample.mbm")));
    QVERIFY(!QFileInfo::exists(folder.workDir + QStringLiteral("/Nokia")));
}

void TestProgramFolder::windowShowsAndOpensItsFolder()
{
    const ProgramFolder folder = installedFolder();
    const auto lock = claimProgramFolder(folder, messages_);
    QVERIFY(lock);
    FakeRunner runner;
    FakeEditor editor;
    FakeStatus status;
    Form1 window(folder.workDir, runner, messages_, status, editor);
    QList<QUrl> opened;
    // Takes the place of the real opener, so the test records the address and no file manager
    // starts.
    window.setFolderOpener([&opened](const QUrl& url) { opened << url; });
    auto* label = window.findChild<QLabel*>(QStringLiteral("folderLabel"));
    QVERIFY(label);
    QVERIFY2(label->text().contains(QStringLiteral("SkinBridge")), qPrintable(label->text()));
    QVERIFY(label->toolTip().contains(QDir::toNativeSeparators(folder.workDir)));
    // Emitting the signal stands for a click on the link, with no need to show the window or find
    // the link's position.
    emit label->linkActivated(QStringLiteral("folder"));
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(folder.workDir)});
}

// The test class with Q_OBJECT is defined in this source file, so its moc output has to be
// included after it.
QTEST_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
