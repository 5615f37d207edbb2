// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing a skin into the output folder: all of it or none of it, with
// the old files back after any failure, one complete skin when runs race,
// a killed run undone by the next, permissions kept, reasons given.
#include "cli/publish.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Four files with contents that tell the skins apart, of different sizes
// so a half-written file cannot pass for a whole one.
struct Skin {
    // Parallel to contents: names[i] is the file that holds contents[i].
    std::vector<std::string> names;
    std::vector<Bytes> contents;
};

// Each content is the tag, the file name and a run of the tag's first letter that grows by 100 per
// file. With a one-letter tag and the default name the sizes are 113, 222, 319 and 413 bytes; the
// full disk test sets its limit between the second and the third, so changing this text can move
// the file that fails there.
Skin makeSkin(const std::string& tag, const std::string& skinName = "Theme")
{
    Skin skin;
    skin.names = {"EidPic.mbm", "Backgroundimage.mbm", "Menu_Folders.mbm", skinName + ".skin"};
    for (std::size_t i = 0; i < skin.names.size(); ++i) {
        const std::string text = tag + ":" + skin.names[i] + ":" + std::string(100 * (i + 1), tag[0]);
        skin.contents.emplace_back(text.begin(), text.end());
    }
    return skin;
}

// Preview bytes outlive every request that points at them.
const Bytes previewBytes = {0x89, 'P', 'N', 'G'};
// Differs from previewBytes, so a snapshot shows whether a preview came from the killed run or
// from the one after it.
const Bytes killedPreviewBytes = {7, 7};

// The request points into the skin's bytes: keep the skin while the request lives.
publish::Request requestFor(const fs::path& folder, const Skin& skin, publish::Hook hook = {})
{
    publish::Request request;
    request.folder = folder;
    for (std::size_t i = 0; i < skin.names.size(); ++i)
        request.files.push_back({skin.names[i], skin.contents[i]});
    // The default is an empty hook, which leaves the publish to run without interference from the
    // test.
    request.hook = std::move(hook);
    return request;
}

// A path that cannot be opened gives no bytes instead of an error, so callers compare against
// contents that are not empty.
Bytes slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening truncates, so an existing file gets new contents but stays the same file with the same
// permissions.
void spit(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every entry of a folder and its bytes (folders as an empty marker).
std::map<std::string, Bytes> snapshot(const fs::path& folder)
{
    // One level deep and with hidden names included. Comparing the whole map therefore also
    // catches a staging folder or any other entry left behind, not just wrong contents.
    std::map<std::string, Bytes> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries[entry.path().filename().string()] = entry.is_regular_file() ? slurp(entry.path()) : Bytes{};
    return entries;
}

// The skin in the form snapshot returns, for exact comparison with a folder that should hold these
// files and nothing else.
std::map<std::string, Bytes> skinFiles(const Skin& skin)
{
    std::map<std::string, Bytes> files;
    for (std::size_t i = 0; i < skin.names.size(); ++i)
        files[skin.names[i]] = skin.contents[i];
    return files;
}

// Runs `publishing` in a child process and returns it once it has stopped
// itself at its pause (SIGSTOP); -1 when it ended before.
pid_t stoppedChild(const std::function<void()>& publishing)
{
    const pid_t child = ::fork();
    if (child == 0) {
        publishing();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status))
        return -1;
    return child;
}

// A child publishing `skin` into `folder` with a preview at `preview`,
// stopped at `point`; -1 when it ended before.
pid_t previewPublishStoppedAt(const fs::path& folder, const Skin& skin, const fs::path& preview, publish::Point point)
{
    return stoppedChild([&] {
        publish::Request request = requestFor(folder, skin, [point](publish::Point reached, std::size_t) {
            if (reached == point)
                ::raise(SIGSTOP);
            return std::error_code{};
        });
        request.preview = publish::ExtraFile{preview, killedPreviewBytes};
        publish::publishFiles(request);
    });
}

// The sanitizers test whether memory can be read through a pipe of their
// own: out of descriptors they take good objects for bad ones and stop the
// run, so the tests that run out of descriptors run without them
// (underSanitizers).

// As the OOM killer or a timeout would.
void killChild(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// Looks at the folder's direct entries by name alone; whether the run behind a staging entry is
// alive or dead makes no difference here.
bool hasStagingEntry(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(publish::stagingPrefix))
            return true;
    }
    return false;
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky. If
// stat fails, the expectation is recorded and the zeroed status gives mode 0.
mode_t modeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process umask for one scope. The umask belongs to the whole process, so it has to be
// restored even when an ASSERT leaves the test early, which the destructor ensures. Copying is off
// because a second destructor would restore it twice.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

class PublishTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "publish-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(root_ / "out", fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
        for (const fs::path& folder : elsewhere_)
            fs::remove_all(folder, ignored);
    }

    // A folder on another file system than the test's, in /dev/shm, removed
    // with the test; empty where the temporary folder is in /dev/shm itself.
    fs::path otherFileSystemFolder()
    {
        std::string pattern = "/dev/shm/publish-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "the test needs /dev/shm";
            return {};
        }
        elsewhere_.emplace_back(pattern);
        struct stat here {};
        struct stat there {};
        if (::stat(root_.c_str(), &here) != 0 || ::stat(pattern.c_str(), &there) != 0 || here.st_dev == there.st_dev)
            return {};
        return pattern;
    }

    // An output folder holding skin "old" and a file of the user's.
    fs::path folderWithOldSkin(const Skin& old)
    {
        // Can be called again on a folder that already exists: the four files and the notes are
        // rewritten with their first contents, which lets a loop start each case from the same
        // state.
        const fs::path folder = root_ / "out";
        fs::create_directories(folder);
        for (std::size_t i = 0; i < old.names.size(); ++i)
            spit(folder / old.names[i], old.contents[i]);
        spit(folder / "notes.txt", {'k', 'e', 'e', 'p'});
        return folder;
    }

    // What the output folder should hold after a publish of this skin: its files, with the user's
    // notes untouched.
    std::map<std::string, Bytes> withNotes(const Skin& skin)
    {
        auto files = skinFiles(skin);
        files["notes.txt"] = {'k', 'e', 'e', 'p'};
        return files;
    }

    fs::path root_;
    std::vector<fs::path> elsewhere_;
};

TEST_F(PublishTest, CreatesMissingFoldersAndReplacesAnExistingSkin)
{
    const Skin fresh = makeSkin("A");
    // Three levels that do not exist yet, so the publish has to make the parents as well as the
    // folder itself.
    const fs::path nested = root_ / "a" / "b" / "out";
    const publish::Result created = publish::publishFiles(requestFor(nested, fresh));
    ASSERT_TRUE(created.ok()) << created.failure->message();
    EXPECT_EQ(snapshot(nested), skinFiles(fresh));

    const Skin next = makeSkin("B");
    // Here skin A plays the old skin, and B must replace all four files while notes.txt stays.
    const fs::path folder = folderWithOldSkin(fresh);
    const publish::Result replaced = publish::publishFiles(requestFor(folder, next));
    ASSERT_TRUE(replaced.ok()) << replaced.failure->message();
    EXPECT_EQ(snapshot(folder), withNotes(next));
}

TEST_F(PublishTest, PreviewIsWrittenWithTheSkin)
{
    const Skin skin = makeSkin("A");
    publish::Request request = requestFor(root_ / "out", skin);
    // The preview goes to a folder outside the output folder, and one that is missing too, so both
    // have to be created.
    request.preview = publish::ExtraFile{root_ / "pictures" / "skin.png", previewBytes};
    const publish::Result result = publish::publishFiles(request);
    ASSERT_TRUE(result.ok()) << result.failure->message();
    EXPECT_EQ(snapshot(root_ / "pictures"), (std::map<std::string, Bytes>{{"skin.png", previewBytes}}));
    EXPECT_EQ(snapshot(root_ / "out"), skinFiles(skin));
}

// A failure at any point, up to and including after the last rename, puts
// back the old files byte for byte and leaves nothing of the publish.
TEST_F(PublishTest, FailureAtAnyStepLeavesTheOldSkin)
{
    struct Case {
        publish::Point point;
        std::size_t index;
        const char* failedFile;
    };
    const Case cases[] = {
        {publish::Point::Staged, 4, "out"},
        {publish::Point::Replacing, 0, "EidPic.mbm"},
        {publish::Point::Replacing, 2, "Menu_Folders.mbm"},
        {publish::Point::Replaced, 1, "Backgroundimage.mbm"},
        {publish::Point::Replaced, 3, "Theme.skin"},
        {publish::Point::Committing, 0, "out"},  // the preview is in place by then
    };
    const Skin old = makeSkin("O");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failedFile) + " step " + std::to_string(c.index));
        const fs::path folder = folderWithOldSkin(old);
        // The old EidPic.mbm is gone before the run: a name that was free
        // must be free again afterwards.
        fs::remove(folder / "EidPic.mbm");
        auto expected = withNotes(old);
        expected.erase("EidPic.mbm");
        const Skin staged = makeSkin("N");
        publish::Request request = requestFor(folder, staged, [&c](publish::Point point, std::size_t index) {
            return point == c.point && index == c.index ? std::make_error_code(std::errc::io_error) : std::error_code{};
        });
        request.preview = publish::ExtraFile{root_ / "preview.png", previewBytes};
        const publish::Result result = publish::publishFiles(request);
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.failure->message().find(c.failedFile), std::string::npos) << result.failure->message();
        EXPECT_NE(result.failure->message().find(std::make_error_code(std::errc::io_error).message()), std::string::npos);
        EXPECT_EQ(snapshot(folder), expected);
        EXPECT_FALSE(fs::exists(root_ / "preview.png"));
        EXPECT_TRUE(snapshot(root_).size() == 1) << "something beside the output folder was left";
    }

    // An earlier preview is put back with the skin, and nothing else is left.
    const fs::path folder = folderWithOldSkin(old);
    spit(root_ / "preview.png", killedPreviewBytes);
    const Skin next = makeSkin("N");  // the request holds views of its bytes
    publish::Request request = requestFor(folder, next, [](publish::Point point, std::size_t) {
        return point == publish::Point::Committing ? std::make_error_code(std::errc::io_error) : std::error_code{};
    });
    request.preview = publish::ExtraFile{root_ / "preview.png", previewBytes};
    ASSERT_FALSE(publish::publishFiles(request).ok());
    EXPECT_EQ(snapshot(folder), withNotes(old));
    EXPECT_EQ(slurp(root_ / "preview.png"), killedPreviewBytes);
    EXPECT_EQ(snapshot(root_).size(), 2u) << "something beside the output folder was left";
}

// A folder that did not exist is made whole or not at all, at every step.
TEST_F(PublishTest, FailedPublishRemovesTheFoldersItCreated)
{
    const std::pair<publish::Point, std::size_t> points[] = {
        {publish::Point::Staged, 4}, {publish::Point::Replacing, 0}, {publish::Point::Replaced, 0}};
    for (const auto& failing : points) {
        SCOPED_TRACE(static_cast<int>(failing.first));
        // The parent "made" is new as well and has to go again together with "out".
        const fs::path nested = root_ / "made" / "out";
        const Skin skin = makeSkin("N");
        publish::Request request = requestFor(nested, skin, [&](publish::Point point, std::size_t index) {
            return point == failing.first && index == failing.second ? std::make_error_code(std::errc::io_error)
                                                                     : std::error_code{};
        });
        request.preview = publish::ExtraFile{root_ / "previews" / "skin.png", previewBytes};
        const publish::Result result = publish::publishFiles(request);
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.failure->message().find(std::make_error_code(std::errc::io_error).message()), std::string::npos);
        // The streamed part runs only when the check fails, that is when the map is not empty, so
        // reading its first entry is valid.
        EXPECT_TRUE(snapshot(root_).empty()) << "left: " << snapshot(root_).begin()->first;
    }
}

// A run killed while it fills a new folder leaves only its locked staging
// folder beside it; the next run making a folder there sweeps it, and a
// live one's is left alone.
TEST_F(PublishTest, KilledRunMakingAFolderIsSweptByTheNext)
{
    const fs::path batch = root_ / "batch";
    auto pausedChild = [&](const fs::path& folder) {
        const pid_t child = stoppedChild([&] {
            ::setenv("SKINBRIDGE_TEST_PUBLISH_PAUSE", "staged", 1);
            publish::publishFiles(requestFor(folder, makeSkin("K")));
        });
        EXPECT_GT(child, 0) << "the child ended before its pause";
        return child;
    };
    const pid_t killed = pausedChild(batch / "one");
    ASSERT_GT(killed, 0);
    killChild(killed);
    ASSERT_TRUE(hasStagingEntry(batch));
    EXPECT_FALSE(fs::exists(batch / "one"));

    const pid_t alive = pausedChild(batch / "three");
    const Skin next = makeSkin("N");
    ASSERT_TRUE(publish::publishFiles(requestFor(batch / "two", next)).ok());
    EXPECT_EQ(snapshot(batch / "two"), skinFiles(next));
    EXPECT_EQ(snapshot(batch).size(), 2u) << "the dead run's staging folder stayed, or the live one's went";
    ::kill(alive, SIGCONT);
    int status = 0;
    ::waitpid(alive, &status, 0);
    EXPECT_EQ((std::map<std::string, Bytes>{{"three", {}}, {"two", {}}}), snapshot(batch));
}

// A sweep of the folder a new folder goes into may lock a staging folder
// just made, before its maker does, and take it away: the maker waits for
// it and makes another.
TEST_F(PublishTest, StagingFolderTakenByASweepIsMadeAgain)
{
    for (const bool existingFolder : {false, true}) {
        SCOPED_TRACE(existingFolder ? "into an existing folder" : "into a new folder");
        const fs::path batch = root_ / "batch";
        fs::create_directories(batch);
        const fs::path folder = existingFolder ? folderWithOldSkin(makeSkin("O")) : batch / "one";
        // Where the staging folder is made: beside a new folder, in one that exists.
        const fs::path swept = existingFolder ? folder : batch;
        std::thread sweeper;
        int made = 0;
        const Skin skin = makeSkin("N");
        const publish::Result result = publish::publishFiles(requestFor(folder, skin,
            [&](publish::Point point, std::size_t) {
                if (point != publish::Point::StageMade || made++ > 0)
                    return std::error_code{};
                for (const fs::directory_entry& entry : fs::directory_iterator(swept)) {
                    if (!entry.path().filename().string().starts_with(publish::stagingPrefix))
                        continue;
                    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
                    sweeper = std::thread([fd, path = entry.path()] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        fs::remove(path);
                        ::close(fd);
                    });
                }
                return std::error_code{};
            }));
        sweeper.join();
        EXPECT_TRUE(result.ok()) << result.failure->message();
        EXPECT_EQ(made, 2);
        EXPECT_EQ(snapshot(folder), existingFolder ? withNotes(skin) : skinFiles(skin));
        EXPECT_FALSE(hasStagingEntry(swept));
        fs::remove_all(batch);
        fs::remove_all(root_ / "out");
    }
}

// Failures the system reports, each named with the file and its reason.
TEST_F(PublishTest, SystemErrorsNameTheFileAndTheReason)
{
    struct Case {
        const char* what;
        std::string skinName;
        fs::path previewUnderRoot;  // empty: no preview
        std::errc reason;
        std::string named;
        const char* readOnly = nullptr;  // a file of the old skin made read-only
    };
    const std::string longName(300, 'x');
    const Case cases[] = {
        {"a read-only skin file", "Theme", {}, std::errc::permission_denied, "Backgroundimage.mbm", "Backgroundimage.mbm"},
        {"name too long", longName, {}, std::errc::filename_too_long, longName + ".skin"},
        {"a folder where the skin goes", "Folder", {}, std::errc::is_a_directory, "Folder.skin"},
        {"preview under a file", "Theme", "out/notes.txt/skin.png", std::errc::not_a_directory, "notes.txt"},
        {"preview is a folder", "Theme", "out/", std::errc::is_a_directory, "out"},
    };
    const Skin old = makeSkin("O");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = folderWithOldSkin(old);
        fs::create_directories(folder / "Folder.skin");
        if (c.readOnly)
            fs::permissions(folder / c.readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const auto before = snapshot(folder);
        const Skin staged = makeSkin("N", c.skinName);
        publish::Request request = requestFor(folder, staged);
        if (!c.previewUnderRoot.empty())
            request.preview = publish::ExtraFile{root_ / c.previewUnderRoot, previewBytes};
        const publish::Result result = publish::publishFiles(request);
        ASSERT_FALSE(result.ok());
        const std::string message = result.failure->message();
        EXPECT_NE(message.find(std::make_error_code(c.reason).message()), std::string::npos) << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(snapshot(folder), before);
        fs::remove_all(folder);
    }
}

// A disk that fills up, as a file size limit: the reason reaches the user.
TEST_F(PublishTest, FullDiskIsReportedAndChangesNothing)
{
    const Skin old = makeSkin("O");
    const fs::path folder = folderWithOldSkin(old);
    // The limit is set in a child because it holds for a whole process and an unprivileged one
    // cannot raise its hard limit again. The pipe carries the message back.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // No file may grow past 250 bytes. The first two files, 113 and 222 bytes, fit;
        // Menu_Folders.mbm with 319 is the first that does not. SIGXFSZ is ignored above so that
        // the write fails with an error code instead of killing the child.
        const rlimit limit{250, 250};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const publish::Result result = publish::publishFiles(requestFor(folder, makeSkin("N")));
        const std::string message = result.ok() ? "ok" : result.failure->message();
        (void)!::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    // read returns 0 only when every write end is closed. The parent closes its own copy before
    // this loop, or it would wait for itself forever.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_NE(message.find("Menu_Folders.mbm: " + std::make_error_code(std::errc::file_too_large).message()),
              std::string::npos)
        << message;
    // The two files that did fit must not have reached the folder either.
    EXPECT_EQ(snapshot(folder), withNotes(old));
}

TEST_F(PublishTest, ReplacedFilesKeepTheirModeAndNewOnesFollowTheUmask)
{
    // With 022 a new file gets 0666 less the mask, 0644. The modes set below, 0600 and 0640,
    // differ from that, so a file that merely followed the umask would be noticed.
    const ScopedUmask mask(022);
    const fs::path folder = folderWithOldSkin(makeSkin("O"));
    ::chmod((folder / "EidPic.mbm").c_str(), 0600);
    ::chmod((folder / "Theme.skin").c_str(), 0640);
    // Removed so that the publish creates this name afresh, while the others replace a file that
    // has a mode to keep.
    fs::remove(folder / "Menu_Folders.mbm");
    const publish::Result result = publish::publishFiles(requestFor(folder, makeSkin("N")));
    ASSERT_TRUE(result.ok()) << result.failure->message();
    EXPECT_EQ(modeOf(folder / "EidPic.mbm"), 0600u);
    EXPECT_EQ(modeOf(folder / "Theme.skin"), 0640u);
    EXPECT_EQ(modeOf(folder / "Menu_Folders.mbm"), 0644u);
}

TEST_F(PublishTest, NewFoldersAndFilesFollowARestrictiveUmask)
{
    // Here folders come to 0777 less 077, 0700, and files to 0666 less 077, 0600. This covers the
    // parent folder and the preview's folder as well as the output folder.
    const ScopedUmask mask(077);
    const Skin staged = makeSkin("N");
    publish::Request request = requestFor(root_ / "new" / "out", staged);
    request.preview = publish::ExtraFile{root_ / "new" / "pictures" / "skin.png", previewBytes};
    const publish::Result result = publish::publishFiles(request);
    ASSERT_TRUE(result.ok()) << result.failure->message();
    for (const char* made : {"new", "new/out", "new/pictures"})
        EXPECT_EQ(modeOf(root_ / made), 0700u) << made;
    EXPECT_EQ(modeOf(root_ / "new/out/EidPic.mbm"), 0600u);
    EXPECT_EQ(modeOf(root_ / "new/pictures/skin.png"), 0600u);
}

// Two runs into one folder, started together and paced so that, without
// the lock, the second would slip all its renames in between the first's
// first and second rename; every other round the folder does not exist yet,
// so both race to create it.
TEST_F(PublishTest, ConcurrentRunsLeaveOneCompleteSkin)
{
    const Skin skins[] = {makeSkin("A"), makeSkin("B")};
    const fs::path folder = root_ / "out";
    // Run 0 sleeps 2000 microseconds before its second rename, run 1 sleeps 700 before its first.
    // Unlocked, run 0 would place A's EidPic.mbm, run 1 would then place all four of B's files,
    // and run 0 would finish with its other three: B's EidPic.mbm among A's files, which the check
    // below rejects.
    const auto pacedAs = [](int run) {
        return [run](publish::Point point, std::size_t index) {
            const std::size_t pausedBefore = run == 0 ? 1 : 0;
            if (point == publish::Point::Replacing && index == pausedBefore)
                std::this_thread::sleep_for(std::chrono::microseconds(run == 0 ? 2000 : 700));
            return std::error_code{};
        };
    };
    for (int round = 0; round < 50; ++round) {
        if (round % 2 == 0)
            fs::remove_all(folder);
        // Holds both threads until each has arrived, so the time taken to start a thread does not
        // give one of them a head start.
        std::barrier start(2);
        std::string failures[2];
        std::vector<std::thread> runs;
        for (int run = 0; run < 2; ++run) {
            // run is captured by value because the loop changes it while the thread may still be
            // starting. Everything else is shared by reference and outlives the joins. Each thread
            // writes its own slot of failures, so no lock is needed.
            runs.emplace_back([&, run] {
                start.arrive_and_wait();
                const publish::Result result = publish::publishFiles(requestFor(folder, skins[run], pacedAs(run)));
                if (!result.ok())
                    failures[run] = result.failure->message();
            });
        }
        for (std::thread& run : runs)
            run.join();
        ASSERT_EQ(failures[0] + failures[1], "") << "round " << round;
        // Either skin may win, but it must be one of them entire, with no staging entry left
        // beside it.
        const auto held = snapshot(folder);
        ASSERT_TRUE(held == skinFiles(skins[0]) || held == skinFiles(skins[1])) << "round " << round;
    }
}

// Runs (processes of their own) making one new folder with the preview in
// it: the preview's folder is the output folder, made before it could be
// renamed into place, and every run succeeds, one skin and its preview
// there at the end.
TEST_F(PublishTest, RunsMakingOneFolderWithThePreviewInsideAllSucceed)
{
    const Skin skins[] = {makeSkin("A"), makeSkin("B"), makeSkin("C"), makeSkin("D")};
    const fs::path folder = root_ / "out";
    for (int round = 0; round < 15; ++round) {
        fs::remove_all(folder);
        std::vector<pid_t> children;
        for (const Skin& skin : skins) {
            const pid_t child = ::fork();
            if (child == 0) {
                publish::Request request = requestFor(folder, skin);
                request.preview = publish::ExtraFile{folder / "p.png", previewBytes};
                ::_exit(publish::publishFiles(request).ok() ? 0 : 1);
            }
            children.push_back(child);
        }
        int failed = 0;
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        ASSERT_EQ(failed, 0) << "round " << round;
        auto held = snapshot(folder);
        EXPECT_EQ(held.extract("p.png").mapped(), previewBytes) << "round " << round;
        EXPECT_TRUE(std::any_of(std::begin(skins), std::end(skins), [&](const Skin& skin) { return held == skinFiles(skin); }))
            << "round " << round;
    }
}

// A run killed at a point of its publish (SIGKILL, as the OOM killer or a
// timeout would): the next run into the folder undoes what it started.
TEST_F(PublishTest, KilledRunIsUndoneByTheNextRun)
{
    struct Case {
        const char* pause;  // as SKINBRIDGE_TEST_PUBLISH_PAUSE takes it
        bool throughEnvironment;
        bool oldPreview;  // the preview's folder held one before
    };
    // "committing": the preview is in place too, the journal not yet gone.
    const Case cases[] = {{"staged", false, true},     {"replaced-0", false, false}, {"replaced-2", true, true},
                          {"replaced-3", false, true}, {"committing", false, true},  {"committing", false, false}};
    const Skin old = makeSkin("O");
    const Bytes oldPreviewBytes = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pause) + (c.oldPreview ? ", with an old preview" : ""));
        const fs::path folder = folderWithOldSkin(old);
        const fs::path previews = root_ / "previews";
        fs::create_directories(previews);
        std::map<std::string, Bytes> previewsBefore;
        if (c.oldPreview) {
            spit(previews / "skin.png", oldPreviewBytes);
            previewsBefore["skin.png"] = oldPreviewBytes;
        }
        const std::string pause = c.pause;
        const pid_t child = stoppedChild([&] {
            publish::Hook hook;
            if (c.throughEnvironment) {
                ::setenv("SKINBRIDGE_TEST_PUBLISH_PAUSE", c.pause, 1);
            } else {
                hook = [&pause](publish::Point point, std::size_t index) {
                    const bool here = (point == publish::Point::Staged && pause == "staged") ||
                                      (point == publish::Point::Committing && pause == "committing") ||
                                      (point == publish::Point::Replaced && pause == "replaced-" + std::to_string(index));
                    if (here)
                        ::raise(SIGSTOP);
                    return std::error_code{};
                };
            }
            const Skin staged = makeSkin("K");
            publish::Request request = requestFor(folder, staged, hook);
            request.preview = publish::ExtraFile{previews / "skin.png", killedPreviewBytes};
            publish::publishFiles(request);
        });
        ASSERT_GT(child, 0) << "the child ended before its pause";
        killChild(child);
        ASSERT_TRUE(hasStagingEntry(folder));

        // A run that stops right after its own staging does only the
        // recovery: the folder is as it was before the killed run.
        const publish::Result recovered = publish::publishFiles(requestFor(folder, makeSkin("R"), [](publish::Point point, std::size_t) {
            return point == publish::Point::Staged ? std::make_error_code(std::errc::interrupted) : std::error_code{};
        }));
        ASSERT_FALSE(recovered.ok());
        EXPECT_EQ(snapshot(folder), withNotes(old));
        // The preview goes back with the skin, and what was staged for it goes.
        EXPECT_EQ(snapshot(previews), previewsBefore);

        const Skin next = makeSkin("N");
        publish::Request request = requestFor(folder, next);
        request.preview = publish::ExtraFile{previews / "skin.png", previewBytes};
        const publish::Result result = publish::publishFiles(request);
        ASSERT_TRUE(result.ok()) << result.failure->message();
        EXPECT_EQ(snapshot(folder), withNotes(next));
        EXPECT_EQ(snapshot(previews), (std::map<std::string, Bytes>{{"skin.png", previewBytes}}));
        fs::remove_all(folder);
        fs::remove_all(previews);
    }
}

// A run killed while it made a new folder beside the output folder (a
// batch's next theme) left its staging folder there: a later run that only
// replaces the skin in the existing folder sweeps it too.
TEST_F(PublishTest, StagingLeftBesideAnExistingFolderIsSwept)
{
    const fs::path folder = folderWithOldSkin(makeSkin("O"));
    const fs::path left = root_ / (std::string(publish::stagingPrefix) + "1-1");
    fs::create_directories(left);
    spit(left / "EidPic.mbm", {'h', 'a', 'l', 'f'});
    const Skin next = makeSkin("N");
    const publish::Result result = publish::publishFiles(requestFor(folder, next));
    ASSERT_TRUE(result.ok()) << result.failure->message();
    EXPECT_EQ(snapshot(folder), withNotes(next));
    EXPECT_FALSE(fs::exists(left));

    // Through a link to the folder: swept beside the folder, not the link.
    const fs::path real = root_ / "real" / "out";
    fs::create_directories(real);
    const fs::path leftThere = real.parent_path() / (std::string(publish::stagingPrefix) + "1-2");
    fs::create_directories(leftThere);
    fs::create_directories(root_ / "links");
    fs::create_directory_symlink(real, root_ / "links" / "out");
    const publish::Result linked = publish::publishFiles(requestFor(root_ / "links" / "out", next));
    ASSERT_TRUE(linked.ok()) << linked.failure->message();
    EXPECT_EQ(snapshot(real), skinFiles(next));
    EXPECT_FALSE(fs::exists(leftThere));
}

// A run killed when its preview is in place and its skin is not yet final:
// whatever happens before the next run into the folder, the preview goes back
// with the skin, and a file the killed run did not make is left alone.
TEST_F(PublishTest, KilledRunsPreviewGoesBackWithTheSkin)
{
    enum class Meanwhile { Nothing, AnotherPreviewBeside, UserWritesOverIt };
    struct Case {
        const char* label;
        bool insideTheFolder;  // the preview lies in the output folder
        bool oldPreview;
        Meanwhile meanwhile;
        bool otherFileSystem = false;  // the preview lies in /dev/shm
        bool oldIsALink = false;       // the old preview is a symbolic link to real.png
    };
    const Case cases[] = {
        {"in the output folder", true, true, Meanwhile::Nothing},
        {"another run's preview beside it first", false, true, Meanwhile::AnotherPreviewBeside},
        {"written over by the user", false, true, Meanwhile::UserWritesOverIt},
        {"new, written over by the user", false, false, Meanwhile::UserWritesOverIt},
        {"on another file system, another run's preview beside it first", false, true, Meanwhile::AnotherPreviewBeside, true},
        {"on another file system, new", false, false, Meanwhile::Nothing, true},
        {"on another file system, the old one a link", false, true, Meanwhile::AnotherPreviewBeside, true, true},
    };
    const fs::path shm = otherFileSystemFolder();
    const bool shmIsAnother = !shm.empty();
    const Skin old = makeSkin("O");
    const Skin killed = makeSkin("K");
    const Bytes oldPreviewBytes = {'o', 'l', 'd'};
    const Bytes usersBytes = {'m', 'i', 'n', 'e', '!'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.otherFileSystem && !shmIsAnother)
            continue;  // the temporary folder is in /dev/shm itself
        const fs::path folder = folderWithOldSkin(old);
        const fs::path previews = c.insideTheFolder ? folder : c.otherFileSystem ? shm / "previews" : root_ / "previews";
        fs::create_directories(previews);
        if (c.oldIsALink) {
            spit(previews / "real.png", oldPreviewBytes);
            fs::create_symlink("real.png", previews / "skin.png");
        } else if (c.oldPreview) {
            spit(previews / "skin.png", oldPreviewBytes);
        }
        const auto before = snapshot(previews);

        const pid_t child = previewPublishStoppedAt(folder, killed, previews / "skin.png", publish::Point::Committing);
        ASSERT_GT(child, 0) << "the child ended before its pause";
        killChild(child);
        ASSERT_EQ(slurp(previews / "skin.png"), killedPreviewBytes);

        auto expected = before;
        if (c.meanwhile == Meanwhile::AnotherPreviewBeside) {
            const Skin other = makeSkin("A");
            publish::Request request = requestFor(root_ / "another", other);
            request.preview = publish::ExtraFile{previews / "other.png", previewBytes};
            ASSERT_TRUE(publish::publishFiles(request).ok());
            expected["other.png"] = previewBytes;
        } else if (c.meanwhile == Meanwhile::UserWritesOverIt) {
            spit(previews / "skin.png", usersBytes);  // in place: the same inode
            expected["skin.png"] = usersBytes;
        }

        const Skin next = makeSkin("N");
        ASSERT_TRUE(publish::publishFiles(requestFor(folder, next)).ok());
        auto skin = withNotes(next);
        if (c.insideTheFolder) {
            skin.insert(expected.begin(), expected.end());
            for (const auto& [name, bytes] : withNotes(next))
                skin[name] = bytes;
            EXPECT_EQ(snapshot(folder), skin);
        } else {
            EXPECT_EQ(snapshot(folder), skin);
            EXPECT_EQ(snapshot(previews), expected);
        }
        EXPECT_EQ(fs::is_symlink(previews / "skin.png"), c.oldIsALink);
        fs::remove_all(folder);
        fs::remove_all(previews);
        fs::remove_all(root_ / "another");
    }
}

// A run making a new folder, with a preview elsewhere, killed once the
// folder is in place: the next run into the folder puts the old preview
// back (or removes the new one where there was none) before its own
// publish; nothing of the killed run is left.
TEST_F(PublishTest, KilledRunMakingAFolderWithAPreviewIsUndoneByTheNext)
{
    const Bytes oldPreviewBytes = {'o', 'l', 'd'};
    for (const bool afterThePreview : {false, true}) {
        for (const bool oldPreview : {true, false}) {
            SCOPED_TRACE(std::string(afterThePreview ? "killed once the preview is placed" : "killed before the preview") +
                         (oldPreview ? ", with an old preview" : ", without one"));
            const fs::path folder = root_ / "new";
            const fs::path previews = root_ / "previews";
            fs::create_directories(previews);
            if (oldPreview)
                spit(previews / "skin.png", oldPreviewBytes);
            const auto before = snapshot(previews);
            const pid_t child = previewPublishStoppedAt(
                folder, makeSkin("K"), previews / "skin.png",
                afterThePreview ? publish::Point::Committing : publish::Point::Replaced);
            ASSERT_GT(child, 0) << "the child ended before its pause";
            killChild(child);
            ASSERT_TRUE(fs::exists(folder / "EidPic.mbm"));

            const Skin next = makeSkin("N");
            ASSERT_TRUE(publish::publishFiles(requestFor(folder, next)).ok());
            EXPECT_EQ(snapshot(folder), skinFiles(next));
            EXPECT_EQ(snapshot(previews), before);
            EXPECT_FALSE(hasStagingEntry(root_));
            fs::remove_all(folder);
            fs::remove_all(previews);
        }
    }
}

// The undo of a killed run takes away only the files that run put in
// place: one the user wrote under such a name since stays.
TEST_F(PublishTest, AFileWrittenSinceTheKillIsNotUndone)
{
    struct Case {
        const char* label;
        bool existingFolder;
        publish::Point point;  // where the run is killed
    };
    const Case cases[] = {
        {"into a new folder", false, publish::Point::Committing},
        {"into an existing folder", true, publish::Point::Committing},
        // The old skin file kept, the new one not yet in its place.
        {"into an existing folder, before the last rename", true, publish::Point::Replacing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool existingFolder = c.existingFolder;
        const fs::path folder = existingFolder ? folderWithOldSkin(makeSkin("O")) : root_ / "out";
        const pid_t child = stoppedChild([&] {
            const Skin killed = makeSkin("K");
            publish::Request request = requestFor(folder, killed, [&](publish::Point point, std::size_t index) {
                if (point == c.point && (point != publish::Point::Replacing || index == 3))
                    ::raise(SIGSTOP);
                return std::error_code{};
            });
            request.preview = publish::ExtraFile{root_ / "skin.png", killedPreviewBytes};
            publish::publishFiles(request);
        });
        ASSERT_GT(child, 0) << "the child ended before its pause";
        killChild(child);
        const Bytes mine = {'m', 'i', 'n', 'e'};
        spit(root_ / "mine.tmp", mine);
        fs::rename(root_ / "mine.tmp", folder / "Theme.skin");  // a file of its own, as editors save

        const Skin next = makeSkin("N", "Other");
        ASSERT_TRUE(publish::publishFiles(requestFor(folder, next)).ok());
        auto expected = existingFolder ? withNotes(next) : skinFiles(next);
        expected["Theme.skin"] = mine;
        EXPECT_EQ(snapshot(folder), expected);
        fs::remove_all(folder);
        fs::remove(root_ / "skin.png");
    }
}

// Out of file descriptors at any step, with a preview, into a new folder
// and into one that exists: the run either publishes or fails, and leaves
// nothing of its own behind (its cleanup needing no further descriptor).
TEST_F(PublishTest, OutOfDescriptorsLeavesNothingBehind)
{
    if (underSanitizers)
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    const Skin old = makeSkin("O");
    const Bytes oldPreviewBytes = {'o', 'l', 'd'};
    for (const bool existingFolder : {false, true}) {
        for (int spare = 0; spare < 12; ++spare) {
            SCOPED_TRACE((existingFolder ? "into an existing folder, " : "into a new folder, ") +
                         std::to_string(spare) + " spare descriptors");
            const fs::path folder = existingFolder ? folderWithOldSkin(old) : root_ / "out";
            spit(root_ / "skin.png", oldPreviewBytes);
            const auto before = existingFolder ? snapshot(folder) : std::map<std::string, Bytes>{};
            const pid_t child = ::fork();
            if (child == 0) {
                // Only the standard three open, so the limit counts what the
                // publish opens.
                ::close_range(3, ~0u, 0);
                const rlimit limit{static_cast<rlim_t>(3 + spare), static_cast<rlim_t>(3 + spare)};
                const Skin next = makeSkin("N");
                publish::Request request = requestFor(folder, next);
                request.preview = publish::ExtraFile{root_ / "skin.png", previewBytes};
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    ::_exit(3);
                ::_exit(publish::publishFiles(request).ok() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_FALSE(hasStagingEntry(root_));
            if (fs::exists(folder)) {
                EXPECT_FALSE(hasStagingEntry(folder));
            }
            if (WEXITSTATUS(status) != 0) {
                EXPECT_EQ(slurp(root_ / "skin.png"), oldPreviewBytes);
                if (existingFolder) {
                    EXPECT_EQ(snapshot(folder), before);
                } else {
                    EXPECT_FALSE(fs::exists(folder));
                }
            }
            fs::remove_all(folder);
        }
    }
}

// The next run after a kill cannot copy the old preview back from the
// staging folder (out of descriptors, on another file system): the journal
// and the copy stay for a later run, and the old preview is never lost.
TEST_F(PublishTest, APreviewThatCannotBePutBackKeepsItsJournal)
{
    if (underSanitizers)
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    const fs::path shm = otherFileSystemFolder();
    if (shm.empty())
        GTEST_SKIP() << "the temporary folder is in /dev/shm itself";
    const fs::path preview = shm / "skin.png";
    const Bytes oldPreviewBytes = {'o', 'l', 'd'};
    const fs::path folder = folderWithOldSkin(makeSkin("O"));
    spit(preview, oldPreviewBytes);
    const pid_t killed = previewPublishStoppedAt(folder, makeSkin("K"), preview, publish::Point::Committing);
    ASSERT_GT(killed, 0) << "the child ended before its pause";
    killChild(killed);
    for (int spare = 0; spare < 14; ++spare) {
        SCOPED_TRACE(std::to_string(spare) + " spare descriptors");
        const pid_t child = ::fork();
        if (child == 0) {
            ::close_range(3, ~0u, 0);
            const Skin next = makeSkin("N", "Other");
            const publish::Request request = requestFor(folder, next);
            const rlimit limit{static_cast<rlim_t>(3 + spare), static_cast<rlim_t>(3 + spare)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::_exit(publish::publishFiles(request).ok() ? 0 : 1);
        }
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        EXPECT_TRUE(slurp(preview) == oldPreviewBytes || hasStagingEntry(folder)) << "the old preview is lost";
    }
    ASSERT_TRUE(publish::publishFiles(requestFor(folder, makeSkin("N"))).ok());
    EXPECT_EQ(slurp(preview), oldPreviewBytes);
    EXPECT_FALSE(hasStagingEntry(folder));
}

// An old preview on another file system that cannot be copied into the
// staging folder (no room) is not replaced: the publish fails and says why,
// and no second name is left beside it for another run's sweep to take.
TEST_F(PublishTest, AnOldPreviewThatCannotBeKeptIsNotReplaced)
{
    const fs::path shm = otherFileSystemFolder();
    if (shm.empty())
        GTEST_SKIP() << "the temporary folder is in /dev/shm itself";
    const fs::path preview = shm / "skin.png";
    const Bytes large(256 * 1024, 'o');
    spit(preview, large);
    const Skin old = makeSkin("O");
    const fs::path folder = folderWithOldSkin(old);
    const auto before = snapshot(folder);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // Files past 64 KiB cannot be written: the skin's can, the copy not.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Skin next = makeSkin("N");
        publish::Request request = requestFor(folder, next);
        request.preview = publish::ExtraFile{preview, killedPreviewBytes};
        const publish::Result result = publish::publishFiles(request);
        const std::string said = result.ok() ? std::string() : result.failure->message();
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_NE(said.find("cannot keep a copy in the output folder of the old preview " + preview.string() + ": File too large"),
              std::string::npos)
        << said;
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(snapshot(shm), (std::map<std::string, Bytes>{{"skin.png", large}}));
}

// The preview's folder is not where the journal says any more (its disk
// mounted elsewhere, say): the old preview's copy stays with the journal,
// and the run says where it is, where it was deleted with the journal.
TEST_F(PublishTest, AnOldPreviewWithNowhereToGoIsKept)
{
    const fs::path folder = folderWithOldSkin(makeSkin("O"));
    const fs::path previews = root_ / "previews";
    fs::create_directories(previews);
    const Bytes oldPreviewBytes = {'o', 'l', 'd'};
    spit(previews / "skin.png", oldPreviewBytes);
    const pid_t child = previewPublishStoppedAt(folder, makeSkin("K"), previews / "skin.png", publish::Point::Committing);
    ASSERT_GT(child, 0) << "the child ended before its pause";
    killChild(child);
    fs::rename(previews, root_ / "moved");

    const publish::Result result = publish::publishFiles(requestFor(folder, makeSkin("N")));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.failure->message().find("the old preview is kept as "), std::string::npos)
        << result.failure->message();
    fs::path kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(publish::stagingPrefix))
            kept = entry.path() / "preview-old";
    }
    EXPECT_EQ(slurp(kept), oldPreviewBytes);
}

// A disk or card mounted again may come back under another device number:
// a journal written before still undoes its killed run.
TEST_F(PublishTest, AJournalFromBeforeARemountIsStillUndone)
{
    const Skin old = makeSkin("O");
    const fs::path folder = folderWithOldSkin(old);
    const Bytes oldPreviewBytes = {'o', 'l', 'd'};
    spit(folder / "skin.png", oldPreviewBytes);
    const pid_t child = previewPublishStoppedAt(folder, makeSkin("K"), folder / "skin.png", publish::Point::Committing);
    ASSERT_GT(child, 0) << "the child ended before its pause";
    killChild(child);
    // Every device number in the journal as another mount would give it.
    fs::path journal;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(publish::stagingPrefix))
            journal = entry.path() / "journal";
    }
    ASSERT_TRUE(fs::exists(journal));
    std::ifstream in(journal);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        const int field = line.starts_with("s ") ? 1 : line.starts_with("n ") || line.starts_with("p ") ? 2 : -1;
        if (field > 0) {
            std::size_t start = 0;
            for (int k = 0; k < field; ++k)
                start = line.find(' ', start) + 1;
            line.replace(start, line.find(':', start) - start, "4242");
        }
        text += line + '\n';
    }
    in.close();
    std::ofstream(journal, std::ios::trunc) << text;

    const Skin next = makeSkin("N", "Other");
    ASSERT_TRUE(publish::publishFiles(requestFor(folder, next)).ok());
    auto expected = withNotes(next);
    expected["Theme.skin"] = old.contents[3];
    expected["skin.png"] = oldPreviewBytes;
    EXPECT_EQ(snapshot(folder), expected);
}

// A journal this program did not write (garbled, or cut) undoes nothing and
// says what to do; the folder keeps what it holds.
TEST_F(PublishTest, UnreadableJournalStopsTheRunAndSaysWhy)
{
    const Skin old = makeSkin("O");
    const fs::path folder = folderWithOldSkin(old);
    const fs::path planted = folder / (std::string(publish::stagingPrefix) + "1-9");
    fs::create_directories(planted);
    std::ofstream(planted / "journal") << "skinbridge publish journal 1\np 0 1:2 zz .skinbridge-stage-a .skinbridge-stage-b\n";
    auto before = withNotes(old);
    before[planted.filename().string()] = {};
    const Skin next = makeSkin("N");
    const publish::Result result = publish::publishFiles(requestFor(folder, next));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.failure->message().find("its journal cannot be read"), std::string::npos)
        << result.failure->message();
    EXPECT_EQ(snapshot(folder), before);
}

// A staging folder unpacked into the output folder (from an archive, say)
// is not a killed run's, whatever its journal says: it deletes, overwrites
// and creates nothing, inside the folder or out, and is left as it is.
TEST_F(PublishTest, JournalOfAFolderWeDidNotMakeUndoesNothing)
{
    const Skin old = makeSkin("O");
    const fs::path folder = folderWithOldSkin(old);
    spit(folder / "keep.txt", {'m', 'i', 'n', 'e'});
    const fs::path victim = root_ / "victim" / "planted.sh";
    fs::create_directories(victim.parent_path());
    std::string hex;
    for (const char c : victim.string()) {
        static constexpr char digits[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    const std::string preview = "p 1 1:1:1:1:1 " + hex + " .skinbridge-stage-1-b .skinbridge-stage-1-c\n";
    const fs::path planted = folder / (std::string(publish::stagingPrefix) + "1-a");
    for (const int kind : {0, 1, 2}) {
        fs::create_directories(planted);
        // A copy onto another disk may even get the inode number it had:
        // the time it was made is then another.
        struct stat plantedStatus {};
        ASSERT_EQ(::stat(planted.c_str(), &plantedStatus), 0);
        const std::string stage = kind == 0   ? std::string()
                                  : kind == 1 ? std::string("s 1:2\n")
                                              : "s " + std::to_string(plantedStatus.st_dev) + ':' +
                                                    std::to_string(plantedStatus.st_ino) + ":1:0\n";
        SCOPED_TRACE(stage.empty() ? "no folder identity" : stage);
        std::ofstream(planted / "journal") << "skinbridge publish journal 1\n" << stage << "0 notes.txt\n1 keep.txt\n" << preview;
        spit(planted / "old-1", {'e', 'v', 'i', 'l'});
        spit(planted / "preview-old", {'e', 'v', 'i', 'l'});
        auto before = snapshot(planted);

        const Skin next = makeSkin("N");
        const publish::Result result = publish::publishFiles(requestFor(folder, next));
        ASSERT_TRUE(result.ok());
        // Said, so that the user may look: it may hold files of theirs.
        EXPECT_EQ(result.leftAlone, std::vector<fs::path>{folder / planted.filename()});
        auto expected = withNotes(next);
        expected["keep.txt"] = {'m', 'i', 'n', 'e'};
        expected[planted.filename().string()] = {};
        EXPECT_EQ(snapshot(folder), expected);
        EXPECT_EQ(snapshot(planted), before);
        EXPECT_FALSE(fs::exists(victim));
        fs::remove_all(planted);
    }
}

// A staging folder someone else made, journal and all, is not ours to undo.
TEST_F(PublishTest, AnotherUsersStagingFolderIsLeftAlone)
{
    // Giving a folder to another user with chown takes root, so the test is skipped for anyone
    // else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder another user owns";
    const Skin old = makeSkin("O");
    const fs::path folder = folderWithOldSkin(old);
    // Carries the staging prefix, so its name alone makes it look like the remains of an earlier
    // run.
    const fs::path planted = folder / (std::string(publish::stagingPrefix) + "1-1");
    fs::create_directories(planted);
    // The journal lists notes.txt, so acting on it would put the user's file at risk; the expected
    // snapshot still holds that file.
    std::ofstream(planted / "journal") << "skinbridge publish journal 1\n0 notes.txt\n";
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    const Skin next = makeSkin("N");
    ASSERT_TRUE(publish::publishFiles(requestFor(folder, next)).ok());
    auto expected = withNotes(next);
    // The planted folder must still be there, shown with the empty marker for folders.
    expected[planted.filename().string()] = {};
    EXPECT_EQ(snapshot(folder), expected);
}

// Only names of the form a publish gives are swept: a file or folder of the
// user's that merely starts like one stays, in the output folder, beside it
// and beside the preview, whether the folder is new or not.
TEST_F(PublishTest, NamesThatOnlyStartLikeStagingOnesAreLeftAlone)
{
    const std::string prefix(publish::stagingPrefix);
    const std::vector<std::string> mine = {prefix + "notes.txt", prefix + "1-xyz", prefix + "-1", prefix + "1-",
                                           prefix + "1-00000000000000001", prefix + "03999999-abc"};
    const fs::path folder = folderWithOldSkin(makeSkin("O"));
    const fs::path pictures = root_ / "pictures";
    for (const fs::path& where : {folder, root_, pictures}) {
        for (const std::string& name : mine) {
            fs::create_directories(where / (name + ".d"));
            spit(where / (name + ".d") / "draft.txt", {'d'});
            spit(where / name, {'m'});
        }
    }
    const auto before = [&](const fs::path& where) {
        std::map<std::string, std::size_t> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(where))
            entries[fs::relative(entry.path(), where).string()] = entry.is_regular_file() ? fs::file_size(entry) : 0;
        return entries;
    };
    const auto picturesBefore = before(pictures);
    const Skin next = makeSkin("N");
    for (const fs::path& out : {folder, root_ / "fresh"}) {
        publish::Request request = requestFor(out, next);
        request.preview = publish::ExtraFile{pictures / "skin.png", previewBytes};
        const publish::Result result = publish::publishFiles(request);
        ASSERT_TRUE(result.ok()) << result.failure->message();
    }
    for (const std::string& name : mine) {
        for (const fs::path& where : {folder, root_}) {
            EXPECT_EQ(slurp(where / name), Bytes{'m'}) << where / name;
            EXPECT_EQ(slurp(where / (name + ".d") / "draft.txt"), Bytes{'d'}) << where / name;
        }
    }
    auto picturesAfter = before(pictures);
    picturesAfter.erase("skin.png");
    EXPECT_EQ(picturesAfter, picturesBefore);
}

// A staging folder whose owner still runs is not swept.
TEST_F(PublishTest, LiveStagingIsLeftAlone)
{
    const fs::path folder = folderWithOldSkin(makeSkin("O"));
    const pid_t child = stoppedChild([&] {
        ::setenv("SKINBRIDGE_TEST_PUBLISH_PAUSE", "staged", 1);
        const Skin staged = makeSkin("K");
        publish::publishFiles(requestFor(folder / "new", staged));
    });
    ASSERT_GT(child, 0) << "the child ended before its pause";
    const publish::Result result = publish::publishFiles(requestFor(folder, makeSkin("N")));
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(hasStagingEntry(folder)) << "the live run's staging folder was swept";
    killChild(child);
    EXPECT_TRUE(publish::publishFiles(requestFor(folder, makeSkin("N"))).ok());
    EXPECT_FALSE(hasStagingEntry(folder));
}

// The preview has no name until it is placed: a run killed before then
// leaves nothing beside it, whatever run comes next or none.
TEST_F(PublishTest, RunKilledBeforeThePreviewIsPlacedLeavesNothingBesideIt)
{
    const fs::path previews = root_ / "previews";
    fs::create_directories(previews);
    spit(previews / "skin.png", {'o', 'l', 'd'});
    const auto before = snapshot(previews);
    for (const bool existingFolder : {false, true}) {
        SCOPED_TRACE(existingFolder ? "into an existing folder" : "into a new folder");
        const fs::path folder = existingFolder ? folderWithOldSkin(makeSkin("O")) : root_ / "out";
        const pid_t child = stoppedChild([&] {
            ::setenv("SKINBRIDGE_TEST_PUBLISH_PAUSE", "staged", 1);
            const Skin killed = makeSkin("K");
            publish::Request request = requestFor(folder, killed);
            request.preview = publish::ExtraFile{previews / "skin.png", killedPreviewBytes};
            publish::publishFiles(request);
        });
        ASSERT_GT(child, 0) << "the child ended before its pause";
        killChild(child);
        EXPECT_EQ(snapshot(previews), before);
        fs::remove_all(folder);
    }
}

}  // namespace
