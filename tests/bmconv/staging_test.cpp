// SPDX-License-Identifier: GPL-3.0-or-later
// Staged outputs: nothing visible before publishing, nothing left after a
// discard, and the named temporaries past the unnamed ones handled alike.
#include "bmconv/bmconv.h"
#include "bmconv/staging.h"
#include "workspace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <span>
#include <sstream>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bmconvtest::Workspace;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// More files than stay unnamed at once under the descriptor limit the
// tests set, so both kinds of staged file occur.
constexpr int kManyFiles = 300;

class ScopedDescriptorLimit {
public:
    explicit ScopedDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

private:
    rlimit old_{};
};

void stageMany(const Workspace& work, bmconv::StagedFiles& staged)
{
    for (int i = 0; i < kManyFiles; ++i) {
        std::string error;
        const std::size_t slot = staged.add(work.path("f" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(staged.write(slot, bytesOf("new " + std::to_string(i)), error)) << error;
    }
}

TEST(StagedFiles, DiscardedFilesLeaveTheFolderAsItWas)
{
    Workspace work;
    work.write("f7.bmp", "old");
    const ScopedDescriptorLimit limit(512);
    {
        bmconv::StagedFiles staged;
        stageMany(work, staged);
        EXPECT_EQ(work.read("f7.bmp"), "old");
    }
    EXPECT_EQ(work.files(), std::set<std::string>{"f7.bmp"});
    EXPECT_EQ(work.read("f7.bmp"), "old");
}

TEST(StagedFiles, PublishingPutsEveryFileInPlaceAndNothingElse)
{
    Workspace work;
    work.write("f7.bmp", "old");
    const ScopedDescriptorLimit limit(512);
    bmconv::StagedFiles staged;
    stageMany(work, staged);
    EXPECT_EQ(work.read("f7.bmp"), "old");
    std::size_t failedSlot = 0;
    std::string error;
    ASSERT_TRUE(staged.publish(failedSlot, error)) << error;
    EXPECT_EQ(work.files().size(), std::size_t{kManyFiles});
    EXPECT_EQ(work.read("f7.bmp"), "new 7");
    EXPECT_EQ(work.read("f299.bmp"), "new 299");
}

bool hasScratchFolder(const Workspace& work)
{
    for (const auto& entry : std::filesystem::directory_iterator(work.root())) {
        if (entry.path().filename().string().starts_with(".bmconv-stage-"))
            return true;
    }
    return false;
}

// A child that stages past the unnamed files, so some get names, then
// stops; the test decides whether it dies or goes on (then discarding).
pid_t stoppedStager(const Workspace& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const ScopedDescriptorLimit limit(512);
        bmconv::StagedFiles staged;
        stageMany(work, staged);
        ::raise(SIGSTOP);
        staged.discard();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WUNTRACED), child);
    EXPECT_TRUE(WIFSTOPPED(status));
    return child;
}

// What a killed run named is swept by the next run into the folder; what a
// live run named is left alone.
TEST(StagedFiles, NamesOfAKilledRunAreSweptByTheNext)
{
    Workspace work;
    work.write("f7.bmp", "old");
    const pid_t killed = stoppedStager(work);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    ASSERT_TRUE(hasScratchFolder(work)) << "no file past the unnamed ones got a name";

    const pid_t alive = stoppedStager(work);
    {
        bmconv::StagedFiles staged;
        std::string error;
        std::size_t failedSlot = 0;
        EXPECT_TRUE(staged.write(staged.add(work.path("other.bmp")), bytesOf("x"), error) &&
                    staged.publish(failedSlot, error))
            << error;
    }
    int scratchFolders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work.root()))
        scratchFolders += entry.path().filename().string().starts_with(".bmconv-stage-") ? 1 : 0;
    EXPECT_EQ(scratchFolders, 1) << "the killed run's names stayed, or the live run's went";
    ::kill(alive, SIGCONT);
    ::waitpid(alive, nullptr, 0);
    EXPECT_FALSE(hasScratchFolder(work));
    EXPECT_EQ(work.files(), (std::set<std::string>{"f7.bmp", "other.bmp"}));
    EXPECT_EQ(work.read("f7.bmp"), "old");
}

// A child that stages `outputs` (each a target and its new bytes),
// publishes them and is killed at its test pause `pause`; false when it
// ended before the pause.
bool publishKilledAt(const char* pause, const std::vector<std::pair<std::filesystem::path, std::string>>& outputs)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("BMCONV_TEST_PUBLISH_PAUSE", pause, 1);
        bmconv::StagedFiles staged;
        std::string error;
        for (const auto& [target, text] : outputs)
            staged.write(staged.add(target), bytesOf(text), error);
        std::size_t failedSlot = 0;
        staged.publish(failedSlot, error);
        ::_exit(0);
    }
    int status = 0;
    const bool stopped = ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return stopped;
}

// d1/a.bmp and d2/b.bmp, "old", published "new" by a run killed at `pause`.
bool killedTwoFolderPublish(const Workspace& work, const char* pause)
{
    work.write("d1/a.bmp", "old");
    work.write("d2/b.bmp", "old");
    return publishKilledAt(pause, {{work.path("d1/a.bmp"), "new"}, {work.path("d2/b.bmp"), "new"}});
}

// A run killed half-way through putting its files in place: the next run
// into the folder puts the old ones back before it does anything else. (One
// name holds a newline and a backslash, which the journal must keep.)
TEST(StagedFiles, APublishCutShortIsUndoneByTheNextRun)
{
    const std::string names[] = {"f0.bmp", "f1\n\\.bmp", "f2.bmp"};
    Workspace work;
    work.write(names[0], "old 0");
    work.write(names[1], "old 1");
    ASSERT_TRUE(publishKilledAt("placed-1", {{work.path(names[0]), "new 0"},
                                             {work.path(names[1]), "new 1"},
                                             {work.path(names[2]), "new 2"}}))
        << "the child ended before its pause";
    EXPECT_EQ(work.read(names[1]), "new 1") << "the pause came before the second target moved";

    bmconv::StagedFiles next;
    next.add(work.path("other.bmp"));
    EXPECT_EQ(work.files(), (std::set<std::string>{names[0], names[1]}));
    EXPECT_EQ(work.read(names[0]), "old 0");
    EXPECT_EQ(work.read(names[1]), "old 1");
    EXPECT_FALSE(hasScratchFolder(work));
}

// A run that fails before it names its outputs (its theme cannot be read)
// still undoes what a killed run left in their folder.
TEST(StagedFiles, ARunThatFailsStillUndoesAKilledOne)
{
    Workspace work;
    for (const char* name : {"f0.bmp", "f1.bmp", "f2.bmp"})
        work.write(name, std::string("old ") + name);
    ASSERT_TRUE(publishKilledAt("placed-1", {{work.path("f0.bmp"), "new"},
                                             {work.path("f1.bmp"), "new"},
                                             {work.path("f2.bmp"), "new"}}));
    ASSERT_EQ(work.read("f1.bmp"), "new");

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_NE(bmconv::run({"-u", "missing.mbm", "f0.bmp", "f1.bmp", "f2.bmp"}, work.root(), out, err), 0);
    EXPECT_EQ(work.files(), (std::set<std::string>{"f0.bmp", "f1.bmp", "f2.bmp"}));
    for (const char* name : {"f0.bmp", "f1.bmp", "f2.bmp"})
        EXPECT_EQ(work.read(name), std::string("old ") + name);
    EXPECT_FALSE(hasScratchFolder(work));
}

// The undo of a killed publish puts an old file back only over the file
// the killed run put there: one that replaced it since (a later run's
// output, while the journal waited) stays, and so does one the user wrote
// over in place (its inode kept).
TEST(StagedFiles, AFileReplacedSinceTheKillIsNotUndone)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written over in place" : "replaced by another file");
        Workspace work;
        work.write("a.bmp", "old a");
        work.write("b.bmp", "old b");
        ASSERT_TRUE(publishKilledAt("placed-0", {{work.path("a.bmp"), "new a"}, {work.path("b.bmp"), "new b"}}))
            << "the child ended before its pause";
        ASSERT_EQ(work.read("a.bmp"), "new a");
        if (inPlace) {
            std::ofstream(work.path("a.bmp"), std::ios::trunc) << "later a";
        } else {
            work.write("later.tmp", "later a");
            std::filesystem::rename(work.path("later.tmp"), work.path("a.bmp"));
        }

        bmconv::StagedFiles next;
        next.add(work.path("other.bmp"));
        EXPECT_EQ(work.read("a.bmp"), "later a");
        EXPECT_EQ(work.read("b.bmp"), "old b");
        EXPECT_EQ(work.files(), (std::set<std::string>{"a.bmp", "b.bmp"}));
        EXPECT_FALSE(hasScratchFolder(work));
    }
}

// A journal and scratch folder unpacked or copied into a folder (from an
// archive, say) are no killed run's, whatever they say: nothing is put back
// or removed, and they stay as they are.
TEST(StagedFiles, AJournalWrittenElsewhereUndoesNothing)
{
    // The third: its own inode, as a copy onto another disk may get, but
    // another time of making.
    for (const int kind : {0, 1, 2}) {
        Workspace work;
        std::string header = kind == 0 ? "bmconv publish journal 2\n" : "bmconv publish journal 3\nself 1:2\n";
        if (kind == 2) {
            work.write(".bmconv-stage-9-0.journal", "");
            struct stat journal {};
            ASSERT_EQ(::stat(work.path(".bmconv-stage-9-0.journal").c_str(), &journal), 0);
            header = "bmconv publish journal 3\nself " + std::to_string(journal.st_dev) + ":" +
                     std::to_string(journal.st_ino) + ":1:0\n";
        }
        SCOPED_TRACE(header);
        work.write("a.bmp", "mine a");
        work.write("b.bmp", "mine b");
        work.makeDir(".bmconv-stage-9-0");
        work.write(".bmconv-stage-9-0/old-0", "planted");
        struct stat a {};
        struct stat b {};
        ASSERT_EQ(::stat(work.path("a.bmp").c_str(), &a), 0);
        ASSERT_EQ(::stat(work.path("b.bmp").c_str(), &b), 0);
        const bool third = kind > 0;
        const auto identity = [&](const struct stat& status) {
            std::string text = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
            if (third)
                text += ":" + std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec) + ":" +
                        std::to_string(status.st_mtim.tv_nsec);
            return text;
        };
        work.write(".bmconv-stage-9-0.journal",
                   std::string(header) + "0 1 " + identity(a) + " a.bmp\n1 0 " + identity(b) + " b.bmp\n");

        bmconv::StagedFiles next;
        next.add(work.path("other.bmp"));
        EXPECT_EQ(work.read("a.bmp"), "mine a");
        EXPECT_EQ(work.read("b.bmp"), "mine b");
        EXPECT_EQ(work.read(".bmconv-stage-9-0/old-0"), "planted");
        EXPECT_TRUE(std::filesystem::exists(work.path(".bmconv-stage-9-0.journal")));
        // Named, so that the run can say so.
        EXPECT_EQ(next.leftAlone(), std::vector<std::filesystem::path>{work.path(".bmconv-stage-9-0.journal")});
    }
}

// Two spellings of one folder ("x", "./sub/../x") are one folder for the
// journal: one journal says what the whole publish began, so no kill can
// leave one spelling's files undone and the other's kept.
TEST(StagedFiles, OneFolderSpelledTwoWaysHasOneJournal)
{
    Workspace work;
    work.makeDir("sub");
    work.write("a.bmp", "old a");
    work.write("b.bmp", "old b");
    ASSERT_TRUE(publishKilledAt("placed-0", {{work.path("a.bmp"), "new a"},
                                             {work.root() / "." / "sub" / ".." / "b.bmp", "new b"}}))
        << "the child ended before its pause";
    int journals = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work.root()))
        journals += entry.path().filename().string().ends_with(".journal") ? 1 : 0;
    EXPECT_EQ(journals, 1);

    bmconv::StagedFiles next;
    next.add(work.path("other.bmp"));
    EXPECT_EQ(work.read("a.bmp"), "old a");
    EXPECT_EQ(work.read("b.bmp"), "old b");
    EXPECT_FALSE(hasScratchFolder(work));
}

std::string journalIn(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".journal"))
            return entry.path().string();
    }
    return {};
}

// A publish into two folders killed with both targets in place, or just
// after it became final: a run into either folder alone settles the whole
// of it, both old or both new; once a run has been into each, nothing of
// the killed run is left.
TEST(StagedFiles, APublishIntoTwoFoldersIsSettledWholeFromEither)
{
    struct Case {
        const char* pause;
        const char* nextFolder;
        const char* expected;  // "old" or "new", both files
    };
    for (const Case& c : {Case{"placed-1", "d2", "old"}, Case{"placed-1", "d1", "old"}, Case{"committed", "d2", "new"},
                          Case{"committed", "d1", "new"}}) {
        SCOPED_TRACE(std::string(c.pause) + ", next run into " + c.nextFolder);
        Workspace work;
        ASSERT_TRUE(killedTwoFolderPublish(work, c.pause)) << "the child ended before its pause";

        {
            bmconv::StagedFiles next;
            next.add(work.path(std::string(c.nextFolder) + "/other.bmp"));
        }
        EXPECT_EQ(work.read("d1/a.bmp"), c.expected);
        EXPECT_EQ(work.read("d2/b.bmp"), c.expected);
        for (const char* folder : {"d1", "d2"}) {
            bmconv::StagedFiles later;
            later.add(work.path(std::string(folder) + "/other.bmp"));
        }
        EXPECT_EQ(work.files(), (std::set<std::string>{"d1/a.bmp", "d2/b.bmp"}));
        for (const char* folder : {"d1", "d2"})
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path(folder)),
                                    std::filesystem::directory_iterator()),
                      1)
                << folder;
    }
}

// Journal names come round again (in a container every run has the same
// process id): a journal of another run where the final publish's primary
// was does not make it look unfinished. And folders moved after the kill,
// where the journals no longer find each other, are each undone on their
// own, as journals of one folder are.
TEST(StagedFiles, SettlingGoesByThePublishNotByNamesOrPlaces)
{
    {
        Workspace work;
        ASSERT_TRUE(killedTwoFolderPublish(work, "committed"));
        ASSERT_TRUE(journalIn(work.path("d1")).empty()) << "the primary is not the first folder's";
        const std::string member = bmconvtest::readText(journalIn(work.path("d2")));
        const std::size_t at = member.find("\nprimary ") + 9;
        const std::filesystem::path primary = member.substr(at, member.find('\n', at) - at);
        ASSERT_EQ(primary.parent_path(), std::filesystem::canonical(work.path("d1")));
        // Another run's journal, left at the primary's name by a kill.
        work.write("d1/" + primary.filename().string(), "bmconv publish journal 1\n0 1 a.bmp\n");
        bmconv::StagedFiles next;
        next.add(work.path("d2/other.bmp"));
        EXPECT_EQ(work.read("d1/a.bmp"), "new");
        EXPECT_EQ(work.read("d2/b.bmp"), "new");
        EXPECT_TRUE(journalIn(work.path("d2")).empty());
    }
    {
        Workspace work;
        ASSERT_TRUE(killedTwoFolderPublish(work, "placed-1"));
        std::filesystem::create_directories(work.path("moved"));
        for (const char* folder : {"d1", "d2"})
            std::filesystem::rename(work.path(folder), work.path(std::string("moved/") + folder));
        for (const char* folder : {"moved/d2", "moved/d1"}) {
            bmconv::StagedFiles next;
            next.add(work.path(std::string(folder) + "/other.bmp"));
        }
        EXPECT_EQ(work.read("moved/d1/a.bmp"), "old");
        EXPECT_EQ(work.read("moved/d2/b.bmp"), "old");
        EXPECT_EQ(work.files(), (std::set<std::string>{"moved/d1/a.bmp", "moved/d2/b.bmp"}));
    }
    {
        // Only the primary's folder moved: the other's run cannot tell the
        // publish final by the primary's journal being gone.
        Workspace work;
        ASSERT_TRUE(killedTwoFolderPublish(work, "placed-1"));
        const std::filesystem::path primary = journalIn(work.path("d1"));
        ASSERT_FALSE(primary.empty()) << "the primary is the first folder's";
        std::filesystem::rename(work.path("d1"), work.path("d1-moved"));
        for (const char* folder : {"d2", "d1-moved"}) {
            bmconv::StagedFiles next;
            next.add(work.path(std::string(folder) + "/other.bmp"));
        }
        EXPECT_EQ(work.read("d1-moved/a.bmp"), "old");
        EXPECT_EQ(work.read("d2/b.bmp"), "old");
    }
}

// Two runs publishing into one folder take turns: while one is half-way
// (stopped with its first target in place), the other waits, then puts its
// whole set in place; the folder never holds one run's file beside the
// other's.
TEST(StagedFiles, RunsIntoOneFolderTakeTurns)
{
    const std::string names[] = {"o1.bmp", "o2.bmp"};
    Workspace work;
    auto publishAll = [&](const std::string& text) {
        bmconv::StagedFiles staged;
        std::string error;
        for (const std::string& name : names)
            staged.write(staged.add(work.path(name)), bytesOf(text), error);
        std::size_t failedSlot = 0;
        ::_exit(staged.publish(failedSlot, error) ? 0 : 1);
    };
    const pid_t first = ::fork();
    if (first == 0) {
        ::setenv("BMCONV_TEST_PUBLISH_PAUSE", "placed-0", 1);
        publishAll("first");
    }
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the first run ended before its pause";
    const pid_t second = ::fork();
    if (second == 0)
        publishAll("second");
    // A small publish takes milliseconds; the second waits as long as the
    // first is stopped.
    ::usleep(300 * 1000);
    EXPECT_EQ(::waitpid(second, &status, WNOHANG), 0) << "the second run did not wait for the first";
    EXPECT_EQ(work.read(names[1]), "") << "the second run's file went in beside the first's";
    ::kill(first, SIGCONT);
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(work.read(names[0]), "second");
    EXPECT_EQ(work.read(names[1]), "second");
    EXPECT_EQ(work.files(), (std::set<std::string>{names[0], names[1]}));
}

// A replaced target keeps its mode, whether it is the run's only one (a
// single rename) or one of several (kept aside, then replaced).
TEST(StagedFiles, ReplacedTargetsKeepTheirModes)
{
    Workspace work;
    const std::pair<const char*, mode_t> targets[] = {{"a.bmp", 0600}, {"b.bmp", 0640}, {"c.bmp", 0604}};
    for (const auto& [name, mode] : targets) {
        work.write(name, "old");
        ::chmod(work.path(name).c_str(), mode);
    }
    auto publish = [&](std::span<const std::pair<const char*, mode_t>> which) {
        bmconv::StagedFiles staged;
        std::string error;
        for (const auto& target : which)
            ASSERT_TRUE(staged.write(staged.add(work.path(target.first)), bytesOf("new"), error)) << error;
        std::size_t failedSlot = 0;
        ASSERT_TRUE(staged.publish(failedSlot, error)) << error;
    };
    publish(std::span(targets).first(1));
    publish(std::span(targets).last(2));
    for (const auto& [name, mode] : targets) {
        struct stat status {};
        ASSERT_EQ(::stat(work.path(name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << name;
        EXPECT_EQ(work.read(name), "new") << name;
    }
}

// A target found missing when it was named but made by someone before the
// publish is put back like any old file when the publish fails.
TEST(StagedFiles, AFileThatAppearedMeanwhileIsPutBack)
{
    Workspace work;
    work.makeDir("folder.bmp");
    bmconv::StagedFiles staged;
    std::string error;
    ASSERT_TRUE(staged.write(staged.add(work.path("a.bmp"), true), bytesOf("new"), error)) << error;
    ASSERT_TRUE(staged.write(staged.add(work.path("folder.bmp")), bytesOf("new"), error)) << error;
    work.write("a.bmp", "appeared");
    std::size_t failedSlot = 0;
    EXPECT_FALSE(staged.publish(failedSlot, error));
    EXPECT_EQ(failedSlot, 1u);
    EXPECT_EQ(work.read("a.bmp"), "appeared");
    EXPECT_FALSE(hasScratchFolder(work));
}

// Ctrl-C or a TERM in the middle of a publish waits for it to end: the
// program then dies of the signal with every target new and nothing left.
TEST(StagedFiles, AStopSignalWaitsForThePublishToEnd)
{
    Workspace work;
    const char* names[] = {"a.bmp", "b.bmp", "c.bmp"};
    for (const char* name : names)
        work.write(name, "old");
    const pid_t child = ::fork();
    if (child == 0) {
        bmconv::holdStopSignalsWhilePublishing();
        ::setenv("BMCONV_TEST_PUBLISH_PAUSE", "placed-1", 1);
        bmconv::StagedFiles staged;
        std::string error;
        for (const char* name : names) {
            if (!staged.write(staged.add(work.path(name)), bytesOf("new"), error))
                ::_exit(1);
        }
        std::size_t failedSlot = 0;
        staged.publish(failedSlot, error);
        ::_exit(2);  // the held signal should have ended us first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    ::kill(child, SIGTERM);
    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    for (const char* name : names)
        EXPECT_EQ(work.read(name), "new") << name;
    EXPECT_FALSE(hasScratchFolder(work));
}

// Only names of the form the converter gives are swept: files and folders
// of the user's that merely start like them stay.
TEST(StagedFiles, NamesThatOnlyStartLikeScratchOnesAreLeftAlone)
{
    Workspace work;
    const std::vector<std::string> mine = {".bmconv-stage-notes.txt", ".bmconv-stage-notes.journal-draft",
                                           ".bmconv-stage-1-2-xyz.journal", ".bmconv-stage-1-2-", ".bmconv-stage--1", ".bmconv-stage-012-0.journal"};
    for (const std::string& name : mine)
        work.write(name, "mine");
    work.makeDir(".bmconv-stage-old");
    work.write(".bmconv-stage-old/draft.bmp", "mine");
    bmconv::StagedFiles staged;
    std::string error;
    ASSERT_TRUE(staged.write(staged.add(work.path("a.bmp")), bytesOf("new"), error)) << error;
    std::size_t failedSlot = 0;
    ASSERT_TRUE(staged.publish(failedSlot, error)) << error;
    for (const std::string& name : mine)
        EXPECT_EQ(work.read(name), "mine") << name;
    EXPECT_EQ(work.read(".bmconv-stage-old/draft.bmp"), "mine");
}

// A scratch folder someone else made, journal and all, is not ours to act on.
TEST(StagedFiles, AnotherUsersScratchFolderIsLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder another user owns";
    Workspace work;
    work.write("keep.bmp", "mine");
    work.write(".bmconv-stage-1-1.journal", "bmconv publish journal 1\n0 0 keep.bmp\n");
    work.makeDir(".bmconv-stage-1-2");
    for (const char* planted : {".bmconv-stage-1-1.journal", ".bmconv-stage-1-2"})
        ASSERT_EQ(::chown(work.path(planted).c_str(), 65534, 65534), 0);
    bmconv::StagedFiles next;
    next.add(work.path("other.bmp"));
    EXPECT_EQ(work.read("keep.bmp"), "mine");
    EXPECT_TRUE(std::filesystem::exists(work.path(".bmconv-stage-1-1.journal")));
    EXPECT_TRUE(std::filesystem::exists(work.path(".bmconv-stage-1-2")));
}

}  // namespace
