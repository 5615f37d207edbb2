// SPDX-License-Identifier: GPL-3.0-or-later
// Each skin's four files kept in "Skins/NAME/": all of them or none, an
// earlier skin of another name kept, one of the same name replaced and the
// user's own files beside it kept.
#include "support/filesizelimit.h"
#include "support/testworkspace.h"
#include "export/packaging.h"
#include "export/skinfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class SkinFolderTest : public QObject {
    Q_OBJECT
private slots:
    void init() { workspace = std::make_unique<TestWorkspace>(); }
    void cleanup() { workspace.reset(); }

    void keepsTheFourFilesOfEachSkin()
    {
        writeOutputs("abc", "first");
        QVERIFY(keepSkinFolder(workspace->programDir(), "abc").ok());
        writeOutputs("xyz", "second");
        QVERIFY(keepSkinFolder(workspace->programDir(), "xyz").ok());

        QCOMPARE(skinFolderPath(workspace->programDir(), "abc"), workspace->path("Skins/abc"));
        verifyFolder("abc", "first");
        verifyFolder("xyz", "second");
        // Hidden entries and folders are listed too, so a temporary folder left by the replacement
        // would show.
        QCOMPARE(QDir(workspace->path("Skins")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"abc", "xyz"}));
    }

    // Like any folder the user makes: not private, as a temporary one is.
    void theFolderFollowsTheUmask()
    {
        const mode_t before = ::umask(022);
        writeOutputs("abc", "first");
        const bool kept = keepSkinFolder(workspace->programDir(), "abc").ok();
        ::umask(before);
        QVERIFY(kept);
        struct stat status {};
        QCOMPARE(::stat(workspace->path("Skins/abc").toLocal8Bit().constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t{0755});
    }

    // The skin's four files are replaced together; what the user put beside
    // them stays (it was deleted with the old folder).
    void sameNameIsReplacedKeepingTheUsersFiles()
    {
        writeOutputs("abc", "first");
        QVERIFY(keepSkinFolder(workspace->programDir(), "abc").ok());
        workspace->writeBytes("Skins/abc/notes.txt", "left by the user");
        QVERIFY(QDir().mkpath(workspace->path("Skins/abc/shots")));
        workspace->writeBytes("Skins/abc/shots/phone.png", "a photo");
        QVERIFY(isReplaceableSkinFolder(workspace->programDir(), "abc"));
        writeOutputs("abc", "again");
        QVERIFY(keepSkinFolder(workspace->programDir(), "abc").ok());
        QCOMPARE(workspace->bytes("Skins/abc/notes.txt"), QByteArray("left by the user"));
        QCOMPARE(workspace->bytes("Skins/abc/shots/phone.png"), QByteArray("a photo"));
        QVERIFY(QFile::remove(workspace->path("Skins/abc/notes.txt")));
        verifyFolder("abc", "again");
        QCOMPARE(QDir(workspace->path("Skins")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"abc"});
    }

    // What stands at Skins/NAME and is not a skin folder to replace is left
    // as it is: a file, a link to a folder elsewhere (whose files went), a
    // folder of the user's in a skin file's place (deleted with the old one).
    void whatIsNotASkinFolderIsLeftAsItIs()
    {
        const QString elsewhere = workspace->path("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        workspace->writeBytes("elsewhere/EidPic.mbm", "theirs");
        const struct {
            const char* name;
            std::function<void()> make;
            const char* kept;  // a file that must keep its bytes
            const char* failsAt;
        } rows[] = {
            {"a file", [&] { workspace->writeBytes("Skins/abc", "my notes"); }, "Skins/abc", "Skins/abc"},
            {"a link", [&] { QVERIFY(QFile::link(elsewhere, workspace->path("Skins/abc"))); }, "elsewhere/EidPic.mbm",
             "Skins/abc"},
            {"a folder in a file's place",
             [&] {
                 QVERIFY(QDir().mkpath(workspace->path("Skins/abc/EidPic.mbm")));
                 workspace->writeBytes("Skins/abc/EidPic.mbm/mine.txt", "theirs");
             },
             "Skins/abc/EidPic.mbm/mine.txt", "Skins/abc/EidPic.mbm"},
        };
        for (const auto& row : rows) {
            QDir(workspace->path("Skins")).removeRecursively();
            QFile::remove(workspace->path("Skins/abc"));
            QVERIFY(QDir().mkpath(workspace->path("Skins")));
            row.make();
            const QByteArray before = workspace->bytes(row.kept);
            QVERIFY(!isReplaceableSkinFolder(workspace->programDir(), "abc"));
            writeOutputs("abc", "new");
            const StepResult result = keepSkinFolder(workspace->programDir(), "abc");
            QCOMPARE(result.failed, Step::KeepSkinFolder);
            QCOMPARE(result.path, workspace->path(row.failsAt));
            QCOMPARE(workspace->bytes(row.kept), before);
            QCOMPARE(QDir(workspace->path("Skins")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot),
                     QStringList{"abc"});
        }
    }

    void aMissingFileLeavesTheOldFolderAsItWas()
    {
        writeOutputs("abc", "first");
        QVERIFY(keepSkinFolder(workspace->programDir(), "abc").ok());
        writeOutputs("abc", "again");
        // The other three files are present with new content, so a copy that began before checking
        // for all four would mix "again" into the old folder.
        QVERIFY(QFile::remove(workspace->path("Menu_Folders.mbm")));

        const StepResult result = keepSkinFolder(workspace->programDir(), "abc");
        QCOMPARE(result.failed, Step::KeepSkinFolder);
        QCOMPARE(result.path, workspace->path("Menu_Folders.mbm"));
        verifyFolder("abc", "first");
        QCOMPARE(QDir(workspace->path("Skins")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"abc"});
    }

    void skinsThatCannotBeAFolderFail()
    {
        writeOutputs("abc", "first");
        // A plain file with this name keeps the folder from being created, and it must survive the
        // failed attempt.
        workspace->writeBytes("Skins", "a file where the folder should be");
        const StepResult result = keepSkinFolder(workspace->programDir(), "abc");
        QCOMPARE(result.failed, Step::KeepSkinFolder);
        QCOMPARE(workspace->bytes("Skins"), QByteArray("a file where the folder should be"));
    }

    // A full disk: the system's reason, and no "Skins" left that the copy made.
    void aFullDiskSaysWhyAndLeavesNoFolder()
    {
        const QByteArray large(64 * 1024, 'x');
        for (const QString& name : skinFileNames("abc"))
            workspace->writeBytes(name, large);
        StepResult result;
        {
            const FileSizeLimit full(16 * 1024);
            QVERIFY(full.active());
            result = keepSkinFolder(workspace->programDir(), "abc");
        }
        QCOMPARE(result.failed, Step::KeepSkinFolder);
        QCOMPARE(result.reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QVERIFY(!QFileInfo::exists(workspace->path("Skins")));
    }

    // The phone and a PC take "sample.skin" and "SAMPLE.skin" for one file:
    // a skin saved again with its name in other letters has one skin file
    // in its folder, not the old one beside the new.
    void aNameInOtherLettersReplacesTheSkinFile()
    {
        writeOutputs("sample", "first");
        QVERIFY(keepSkinFolder(workspace->programDir(), "sample").ok());
        QVERIFY(QFile::remove(workspace->path("sample.skin")));
        writeOutputs("SAMPLE", "again");
        QVERIFY(keepSkinFolder(workspace->programDir(), "SAMPLE").ok());
        const QDir skins(workspace->path("Skins"));
        QCOMPARE(skins.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"sample"});
        QStringList expected = skinFileNames("SAMPLE");
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(QDir(skins.filePath("sample")).entryList(QDir::Files | QDir::Hidden), expected);
    }

    // A window killed between the two renames of a copy, or while it
    // gathered one: at the next start the gathering goes, an old folder
    // moved aside comes back, and one whose name the new folder took gives
    // it the user's file and goes. Skins of any name, ".x.new-1" among
    // them, are the user's and stay.
    void whatAKilledCopyLeftIsSettled()
    {
        writeOutputs("abc", "new");
        QVERIFY(keepSkinFolder(workspace->programDir(), "abc").ok());
        for (const char* folder : {"Skins/..skinbridge-copies/new", "Skins/..skinbridge-copies/old/abc", "Skins/.x.new-1"})
            QVERIFY(QDir().mkpath(workspace->path(folder)));
        workspace->writeBytes("Skins/..skinbridge-copies/new/EidPic.mbm", "half");
        workspace->writeBytes("Skins/..skinbridge-copies/old/abc/EidPic.mbm", "old");
        workspace->writeBytes("Skins/..skinbridge-copies/old/abc/notes.txt", "mine");
        workspace->writeBytes("Skins/.x.new-1/EidPic.mbm", "a skin named so");
        writeOutputs("xyz", "old");
        QVERIFY(keepSkinFolder(workspace->programDir(), "xyz").ok());
        QVERIFY(QDir().rename(workspace->path("Skins/xyz"), workspace->path("Skins/..skinbridge-copies/old/xyz")));

        QVERIFY(settleSkinFolders(workspace->programDir()));

        QCOMPARE(QDir(workspace->path("Skins")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{".x.new-1", "abc", "xyz"}));
        QVERIFY(!QFileInfo::exists(workspace->path("Skins/..skinbridge-copies")));
        QVERIFY(!checkSkinName("..skinbridge-copies").ok());  // no skin can be taken for it
        QCOMPARE(workspace->bytes("Skins/abc/notes.txt"), QByteArray("mine"));
        QVERIFY(QFile::remove(workspace->path("Skins/abc/notes.txt")));
        verifyFolder("abc", "new");
        verifyFolder("xyz", "old");
        QCOMPARE(workspace->bytes("Skins/.x.new-1/EidPic.mbm"), QByteArray("a skin named so"));
    }

    // Where the old folder cannot go back (a file of the user's has its
    // name now) it stays where it waits, and says so, and a later copy does
    // not take its place.
    void anOldFolderThatCannotGoBackStays()
    {
        QVERIFY(QDir().mkpath(workspace->path("Skins/..skinbridge-copies/old/abc")));
        workspace->writeBytes("Skins/..skinbridge-copies/old/abc/EidPic.mbm", "the only copy");
        QVERIFY(QDir().mkpath(workspace->path("Skins")));
        workspace->writeBytes("Skins/abc", "a file of the user's");
        QVERIFY(!settleSkinFolders(workspace->programDir()));
        QCOMPARE(workspace->bytes("Skins/..skinbridge-copies/old/abc/EidPic.mbm"), QByteArray("the only copy"));

        QVERIFY(QFile::remove(workspace->path("Skins/abc")));
        QVERIFY(QDir().mkpath(workspace->path("Skins/abc")));
        writeOutputs("abc", "new");
        QCOMPARE(keepSkinFolder(workspace->programDir(), "abc").failed, Step::KeepSkinFolder);
        QCOMPARE(workspace->bytes("Skins/..skinbridge-copies/old/abc/EidPic.mbm"), QByteArray("the only copy"));
    }

    // A folder of the user's that cannot be moved into the new copy (it is
    // read-only, and moving a folder needs the right to write to it) keeps
    // the old copy where it is: the copy fails, naming it, instead of
    // hiding it with the old skin. Run as a user other than root, whom no
    // permission stops.
    void aFolderOfTheUsersThatCannotMoveKeepsTheOldCopy()
    {
        writeOutputs("abc", "first");
        QVERIFY(keepSkinFolder(workspace->programDir(), "abc").ok());
        QVERIFY(QDir().mkpath(workspace->path("Skins/abc/mine")));
        workspace->writeBytes("Skins/abc/mine/notes.txt", "mine");
        writeOutputs("abc", "again");
        const QByteArray root = QFile::encodeName(workspace->programDir());
        const pid_t child = ::fork();
        if (child == 0) {
            const uid_t nobody = 65534;
            const auto own = [&](const char* path) { return ::chown(path, nobody, nobody) == 0; };
            bool owned = true;
            QDirIterator it(workspace->programDir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                owned = own(QFile::encodeName(it.next()).constData()) && owned;
            owned = own(root.constData()) && owned;
            if (::geteuid() == 0 && (!owned || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(2);
            ::chmod(QFile::encodeName(workspace->path("Skins/abc/mine")).constData(), 0555);
            const StepResult result = keepSkinFolder(workspace->programDir(), "abc");
            ::_exit(result.ok() ? 0 : result.path.endsWith(QStringLiteral("Skins/abc/mine")) ? 1 : 3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
        ::chmod(QFile::encodeName(workspace->path("Skins/abc/mine")).constData(), 0755);
        QCOMPARE(workspace->bytes("Skins/abc/mine/notes.txt"), QByteArray("mine"));
        QCOMPARE(workspace->bytes("Skins/abc/EidPic.mbm"), QByteArray("first EidPic.mbm"));
        QVERIFY(!QFileInfo::exists(workspace->path("Skins/..skinbridge-copies")));
    }

private:
    // The content joins tag and name, as in "first Menu_Folders.mbm", so swapped files are noticed
    // as well as outdated ones.
    void writeOutputs(const QString& skin, const QByteArray& tag)
    {
        for (const QString& name : skinFileNames(skin))
            workspace->writeBytes(name, tag + ' ' + name.toLatin1());
    }
    void verifyFolder(const QString& skin, const QByteArray& tag)
    {
        QStringList expected = skinFileNames(skin);
        // entryList() without a sort flag orders names without regard to case, so the expected
        // list is sorted the same way.
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(QDir(workspace->path("Skins/" + skin)).entryList(QDir::Files | QDir::Hidden), expected);
        for (const QString& name : expected)
            QCOMPARE(workspace->bytes("Skins/" + skin + "/" + name), tag + ' ' + name.toLatin1());
    }

    std::unique_ptr<TestWorkspace> workspace;
};

// Runs with a QCoreApplication and needs no display, which is enough because the files are handled
// as plain bytes.
QTEST_GUILESS_MAIN(SkinFolderTest)
#include "tst_skinfolder.moc"
