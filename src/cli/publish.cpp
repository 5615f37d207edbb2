// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/publish.h"

#include "cli/publish_journal.h"
#include "files/folderentries.h"
#include "files/paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace publish {

namespace fs = std::filesystem;

namespace {

// Folders removed and made again while we wait for their lock are rare;
// a run that keeps losing that race gives up instead of spinning.
constexpr int lockAttempts = 16;

using files::Descriptor;
using files::FolderSet;
using files::lastError;

Failure failure(std::string action, fs::path file, std::error_code error)
{
    return {std::move(action), std::move(file), error, {}};
}

// Where the file system has no flock (some network mounts) we go on
// without it: a single run still gets all or nothing, and sweeps, which need
// the lock to tell a dead owner, leave everything be.
bool lockUnlessUnsupported(int fd, int operation)
{
    return files::lock(fd, operation) || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
}

// A replaced file keeps its mode where the file system has modes. Cards
// and sticks (FAT, exFAT through FUSE) have none, and refuse the change in
// one of these ways: the file is written all the same, with the mode the
// file system gives every file.
bool keepModeUnlessUnsupported(int fd, mode_t mode)
{
    return ::fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM;
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string uniqueStagingName()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char digits[17] = {};
    const std::uint64_t value = generator();
    const auto written = std::to_chars(digits, digits + 16, value, 16);
    return std::string(stagingPrefix) + std::to_string(::getpid()) + '-' + std::string(digits, written.ptr);
}

// Index-based names inside a staging folder: never too long, whatever the
// skin is called.
std::string stagedNew(std::size_t index)
{
    return "new-" + std::to_string(index);
}

std::string stagedOld(std::size_t index)
{
    return "old-" + std::to_string(index);
}

// The old preview's second name while it is replaced, in the skin's
// staging folder (beside the preview where the two lie on different file
// systems): there a sweep of the preview's folder cannot take it.
constexpr const char* previewOldInStage = "preview-old";

// The name of a point a test may stop at.
std::string pointName(Point point, std::size_t index)
{
    switch (point) {
    case Point::Staged: return "staged";
    case Point::Replacing: return "replacing-" + std::to_string(index);
    case Point::Replaced: return "replaced-" + std::to_string(index);
    default: return {};
    }
}

// The stops a test asks for through the environment (names separated by
// commas), outside tests nothing.
void pauseIfAsked(Point point, std::size_t index)
{
    const char* asked = std::getenv("SKINBRIDGE_TEST_PUBLISH_PAUSE");
    if (!asked)
        return;
    const std::string name = pointName(point, index);
    for (std::string_view rest(asked); !name.empty() && !rest.empty();) {
        const std::size_t comma = std::min(rest.find(','), rest.size());
        if (rest.substr(0, comma) == name) {
            ::raise(SIGSTOP);
            return;
        }
        rest.remove_prefix(std::min(rest.size(), comma + 1));
    }
}

std::error_code reach(const Request& request, Point point, std::size_t index)
{
    if (request.hook)
        return request.hook(point, index);
    pauseIfAsked(point, index);
    return {};
}

// ---- folders -------------------------------------------------------------

bool isFolder(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates `folder` and its missing parents with the umask's permissions;
// `created` receives the ones this call made, outermost first. Another run
// making the same folder at the same moment is fine. Folders that exist are
// only looked at: making one that exists would lock its parent, which every
// thread of a batch shares.
std::optional<Failure> createFolders(const fs::path& folder, std::vector<fs::path>& created)
{
    if (folder.empty() || isFolder(folder))
        return std::nullopt;
    int made = ::mkdir(folder.c_str(), 0777);
    if (made != 0 && errno == ENOENT) {
        const fs::path parent = folder.parent_path();
        if (!parent.empty() && parent != folder) {
            if (auto failed = createFolders(parent, created))
                return failed;
            made = ::mkdir(folder.c_str(), 0777);
        }
    }
    if (made == 0) {
        created.push_back(folder);
        return std::nullopt;
    }
    const std::error_code reason = lastError();
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return failure("create the folder", folder, reason);
    // A folder another run made in the meantime is as good as ours.
    if (S_ISDIR(status.st_mode))
        return std::nullopt;
    return failure("create the folder", folder, std::make_error_code(std::errc::not_a_directory));
}

void removeCreatedFolders(const std::vector<fs::path>& created)
{
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder)
        ::rmdir(folder->c_str());
}

// The output folder, open and locked. The lock lasts as long as the
// descriptor. `created` lists what making it took, for removal on failure.
struct LockedFolder {
    Descriptor fd;
    std::vector<fs::path> created;
};

// Locks `folder` (making it first when missing). A run that made the folder
// and failed removes it again, possibly while we wait for its lock; so once
// we hold the lock we check that the path still leads to the folder we
// locked, and start over when it does not.
std::optional<Failure> lockFolder(const fs::path& folder, LockedFolder& locked)
{
    for (int attempt = 0; attempt < lockAttempts; ++attempt) {
        locked.created.clear();
        if (auto failed = createFolders(folder, locked.created))
            return failed;
        Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT)
                continue;
            return failure("open the output folder", folder, lastError());
        }
        if (!lockUnlessUnsupported(fd.get(), LOCK_EX))
            return failure("lock the output folder", folder, lastError());
        struct stat byPath {};
        struct stat byDescriptor {};
        if (::stat(folder.c_str(), &byPath) == 0 && ::fstat(fd.get(), &byDescriptor) == 0 &&
            sameInode(byPath, byDescriptor)) {
            locked.fd = std::move(fd);
            return std::nullopt;
        }
    }
    return failure("lock the output folder", folder, std::make_error_code(std::errc::resource_unavailable_try_again));
}

// ---- putting things back -----------------------------------------------------

// Whether `name` in `folderFd` is the old file kept as `old` in the stage
// (the run was killed before it replaced it).
bool sameAsKept(int folderFd, const std::string& name, int stageFd, const std::string& old)
{
    struct stat there {};
    struct stat kept {};
    return ::fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(stageFd, old.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(there, kept);
}

// Undoes a publish, whether it got to its first rename or past its last:
// every old file kept in the staging folder goes back under its name, and
// every file that was new and already moved out is removed. Safe to repeat
// after being cut short, which is why the journal says which names held a
// file before.
std::optional<Failure> rollBack(int folderFd, const fs::path& folder, int stageFd, const std::vector<JournalEntry>& entries)
{
    std::optional<Failure> first;
    for (std::size_t index = entries.size(); index-- > 0;) {
        const JournalEntry& entry = entries[index];
        const std::string old = stagedOld(index);
        // A file written under the name since (by the user, after a kill)
        // is not the run's: it stays, and the old one goes with the stage.
        if (!entry.identity.empty()) {
            struct stat now {};
            if (::fstatat(folderFd, entry.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                !sameIdentity(identityOf(now), entry.identity) && !sameAsKept(folderFd, entry.name, stageFd, old))
                continue;
        }
        if (files::entryExists(stageFd, old)) {
            if (::renameat(stageFd, old.c_str(), folderFd, entry.name.c_str()) != 0 && !first)
                first = failure("put back", folder / entry.name, lastError());
        } else if (!entry.hadOld && !files::entryExists(stageFd, stagedNew(index))) {
            if (::unlinkat(folderFd, entry.name.c_str(), 0) != 0 && errno != ENOENT && !first)
                first = failure("remove", folder / entry.name, lastError());
        }
    }
    return first;
}

// A copy of `from` in `fromFd` as `to` in `toFd` (a symbolic link as a
// link, a file with its permission bits), whole before it takes the name,
// replacing what is there.
std::error_code copyOver(int fromFd, const char* from, int toFd, const std::string& to);

// Moves the old preview kept as `from` back to `to`, by copy where the two
// lie on different file systems.
bool moveBack(int fromFd, const char* from, int toFd, const std::string& to)
{
    if (::renameat(fromFd, from, toFd, to.c_str()) == 0)
        return true;
    if (errno != EXDEV || copyOver(fromFd, from, toFd, to))
        return false;
    ::unlinkat(fromFd, from, 0);
    return true;
}

// Puts back the preview of a publish that did not become final: the old one
// under its name again, or none where there was none; and removes the file
// staged for it. Only the run's own file is replaced or removed: a preview
// that another run placed since stays. Safe to repeat.
// False, with errno set, when the old preview could not be put back (out
// of descriptors, a full disk on the way back from another file system): the
// journal and the staging folder holding it must then stay.
bool rollBackPreview(const JournalPreview& preview, int stageFd)
{
    const fs::path parent = preview.path.parent_path();
    const bool inStage = files::entryExists(stageFd, previewOldInStage);
    const Descriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Gone, or out of reach (its disk mounted elsewhere, say): with no copy
    // of the old preview there is nothing of it to put back; a copy stays
    // with the journal, never deleted with it.
    if (!folder.valid())
        return !inStage && (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP);
    const std::string name = preview.path.filename().string();
    const std::string current = identityAt(folder.get(), name);
    const bool there = !current.empty();
    const bool ours = there && sameIdentity(current, preview.identity);
    const bool beside = files::entryExists(folder.get(), preview.old);
    if (inStage || beside) {
        // Before the new one took the name, both names are the old file,
        // and the second one just goes.
        if (ours || !there) {
            const bool back = inStage ? moveBack(stageFd, previewOldInStage, folder.get(), name)
                                      : ::renameat(folder.get(), preview.old.c_str(), folder.get(), name.c_str()) == 0;
            if (!back)
                return false;
        }
        if (inStage)
            ::unlinkat(stageFd, previewOldInStage, 0);
        if (beside)
            ::unlinkat(folder.get(), preview.old.c_str(), 0);
    } else if (!preview.hadOld && ours) {
        ::unlinkat(folder.get(), name.c_str(), 0);
    }
    if (const std::string staged = identityAt(folder.get(), preview.staged);
        !staged.empty() && sameIdentity(staged, preview.identity))
        ::unlinkat(folder.get(), preview.staged.c_str(), 0);
    return true;
}

// Empties and removes a staging folder; what cannot go stays for the next
// run's sweep.
void removeStage(int folderFd, const std::string& stageName, int stageFd, bool nested = true)
{
    for (const std::string& name : files::entriesOf(stageFd)) {
        // A new folder made with a preview keeps its journal in a staging
        // folder of its own inside.
        if (::unlinkat(stageFd, name.c_str(), 0) != 0 && errno == EISDIR && nested && isStagingName(name)) {
            const Descriptor inner(::openat(stageFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
            if (inner.valid())
                removeStage(stageFd, name, inner.get(), false);
            else
                ::unlinkat(stageFd, name.c_str(), AT_REMOVEDIR);  // empty, when it could not be opened
        }
    }
    ::unlinkat(folderFd, stageName.c_str(), AT_REMOVEDIR);
}

// A staging folder whose lock is free belongs to a run that is gone: undo
// what its journal says it started, then remove it.
std::optional<Failure> recoverStage(int folderFd, const fs::path& folder, const std::string& name, int stageFd,
                                    std::vector<fs::path>& leftAlone)
{
    std::error_code error;
    const auto journal = readJournal(stageFd, error);
    // Out of descriptors the journal could not even be opened: nothing is
    // wrong with it, and a later run reads it.
    if (error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system)
        return failure("finish the interrupted publish in", folder / name, error);
    if (error) {
        Failure failed = failure("finish the interrupted publish in", folder / name, error);
        // A run cannot undo what it cannot read, so every run into the
        // folder stops here until the user looks.
        failed.aftermath = "; its journal cannot be read, so nothing was undone: move that folder away to go on";
        return failed;
    }
    // Not written here, so not ours to undo or remove; the caller says so.
    if (const auto stage = stageIdentity(stageFd); journal && (!stage || !sameStage(journal->stage, *stage))) {
        leftAlone.push_back(folder / name);
        return std::nullopt;
    }
    if (journal) {
        if (auto failed = rollBack(folderFd, folder, stageFd, journal->entries))
            return failed;
        if (journal->preview && !rollBackPreview(*journal->preview, stageFd)) {
            const std::error_code cause = lastError();
            Failure failed = failure("put back the preview", journal->preview->path, cause);
            const bool placeGone = cause == std::errc::no_such_file_or_directory || cause == std::errc::not_a_directory;
            failed.aftermath = placeGone ? "; the old preview is kept as " + (folder / name / previewOldInStage).string() +
                                               ": put it back by hand, then move that folder away to go on"
                                         : " (the next run into the folder tries again)";
            return failed;
        }
    }
    removeStage(folderFd, name, stageFd);
    return std::nullopt;
}


// The staging entries of a folder: ours, live or left by killed runs.
std::vector<std::string> stagingEntries(int folderFd)
{
    std::vector<std::string> names = files::entriesOf(folderFd);
    std::erase_if(names, [](const std::string& name) { return !isStagingName(name); });
    return names;
}

// A staged single file (a preview) whose owner is gone goes.
void sweepOrphanFile(int folderFd, const std::string& name)
{
    if (const Descriptor orphan(files::openAbandoned(folderFd, name, false)); orphan.valid())
        ::unlinkat(folderFd, name.c_str(), 0);
}

void sweepOrphanFiles(int folderFd)
{
    for (const std::string& name : stagingEntries(folderFd))
        sweepOrphanFile(folderFd, name);
}

// Run with the output folder locked, before our own publish: every staging
// entry in it is then an orphan unless its lock is held.
std::optional<Failure> recoverOrphans(int folderFd, const fs::path& folder, std::vector<fs::path>& leftAlone)
{
    for (const std::string& name : stagingEntries(folderFd)) {
        sweepOrphanFile(folderFd, name);
        const Descriptor orphan(files::openAbandoned(folderFd, name, true));
        if (!orphan.valid())
            continue;
        if (auto failed = recoverStage(folderFd, folder, name, orphan.get(), leftAlone))
            return failed;
    }
    return std::nullopt;
}

// ---- staging -----------------------------------------------------------------

// What the destination holds now (`there`): nothing, or a regular file
// whose permission bits the replacement takes over (`mode`), or a link.
// Anything else is refused before a byte moves.
std::optional<Failure> existingFile(int folderFd, const fs::path& shown, const std::string& name,
                                    std::optional<mode_t>& mode, bool& there)
{
    mode.reset();
    there = false;
    struct stat status {};
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return failure("write", shown, lastError());
    }
    there = true;
    if (S_ISDIR(status.st_mode))
        return failure("replace", shown, std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return failure("replace", shown, std::make_error_code(std::errc::operation_not_permitted));
    // A file its owner made read-only stays as it is, as the converter and
    // so the window keep it; root may write into any file, so a file nobody
    // may write is kept from root too.
    if (S_ISREG(status.st_mode) &&
        ((status.st_mode & 0222) == 0 ||
         (::faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)))
        return failure("replace", shown, std::make_error_code(std::errc::permission_denied));
    if (S_ISREG(status.st_mode))
        mode = status.st_mode & 0777;
    return std::nullopt;
}

// Writes one file under `name` in `folderFd` (created, with the umask's
// permissions unless `mode` says otherwise).
std::error_code writeStaged(int folderFd, const std::string& name, std::span<const std::uint8_t> bytes,
                            std::optional<mode_t> mode, Descriptor* keep = nullptr)
{
    Descriptor fd(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid())
        return lastError();
    if (keep) {
        // Locked before anything else, so a sweep leaves it be; one that
        // came in between has removed it, and the caller tries a new name.
        if (!lockUnlessUnsupported(fd.get(), LOCK_EX)) {
            const std::error_code error = lastError();
            ::unlinkat(folderFd, name.c_str(), 0);
            return error;
        }
        if (!files::stillNamed(folderFd, name, fd.get()))
            return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    if (mode && !keepModeUnlessUnsupported(fd.get(), *mode))
        return lastError();
    if (!files::writeAll(fd.get(), bytes))
        return lastError();
    if (keep) {
        *keep = std::move(fd);
        return {};
    }
    return fd.close();
}

// Copies the regular file open as `in` to `out`, a piece at a time.
std::error_code copyBytes(int in, int out)
{
    std::vector<std::uint8_t> piece(std::size_t{1} << 20);
    for (;;) {
        const ssize_t got = ::read(in, piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return lastError();
        if (got == 0)
            return {};
        if (!files::writeAll(out, {piece.data(), static_cast<std::size_t>(got)}))
            return lastError();
    }
}

// A new file in `folderFd` to copy into, named `staged` for as short a time
// as may be: unnamed until it is linked there, where the system allows.
// An unnamed file (O_TMPFILE) in `folderFd`, where the system has them and
// /proc to give them a name by; invalid otherwise, and the caller names its
// file from the start.
Descriptor openUnnamed(int folderFd, mode_t mode)
{
#ifdef O_TMPFILE
    Descriptor fd(::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.valid() && ::access("/proc/self/fd", F_OK) == 0)
        return fd;
#else
    (void)folderFd;
    (void)mode;
#endif
    return Descriptor();
}

std::error_code copyTarget(int folderFd, const std::string& staged, mode_t mode, Descriptor& out, bool& unnamed)
{
    out = openUnnamed(folderFd, 0600);
    unnamed = out.valid();
    if (!unnamed)
        out = Descriptor(::openat(folderFd, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out.valid())
        return lastError();
    // Locked, so that no sweep takes it once it has a name.
    if (!lockUnlessUnsupported(out.get(), LOCK_EX) || !keepModeUnlessUnsupported(out.get(), mode))
        return lastError();
    return {};
}

std::error_code copyOver(int fromFd, const char* from, int toFd, const std::string& to)
{
    struct stat status {};
    if (::fstatat(fromFd, from, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    const std::string staged = uniqueStagingName();
    if (S_ISLNK(status.st_mode)) {
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(fromFd, from, target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size())
            return length < 0 ? lastError() : std::make_error_code(std::errc::resource_unavailable_try_again);
        target.resize(static_cast<std::size_t>(length));
        // Made in the name's place, as the unnamed copy below takes it: a
        // link under a staging name would be left by a kill.
        if (::unlinkat(toFd, to.c_str(), 0) != 0 && errno != ENOENT)
            return lastError();
        if (::symlinkat(target.c_str(), toFd, to.c_str()) != 0)
            return lastError();
        return {};
    } else {
        if (!S_ISREG(status.st_mode))
            return std::make_error_code(std::errc::operation_not_permitted);
        // Not blocking: a pipe put in its place since must not hold us.
        const Descriptor in(::openat(fromFd, from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!in.valid())
            return lastError();
        Descriptor out;
        bool unnamed = false;
        std::error_code error = copyTarget(toFd, staged, status.st_mode & 0777, out, unnamed);
        if (!error)
            error = copyBytes(in.get(), out.get());
        if (error) {
            if (!unnamed)
                ::unlinkat(toFd, staged.c_str(), 0);
            return error;
        }
        // Whole, the unnamed copy takes the name itself: what is there goes
        // first, and a run killed in between leaves the name empty, which
        // the journal still standing has the next run fill. No copy under
        // a staging name is ever left beside it.
        if (unnamed) {
            if (::unlinkat(toFd, to.c_str(), 0) != 0 && errno != ENOENT)
                return lastError();
            if (files::linkUnnamed(out.get(), toFd, to))
                return {};
            if (!files::linkUnnamed(out.get(), toFd, staged))
                return lastError();
        }
    }
    if (::renameat(toFd, staged.c_str(), toFd, to.c_str()) != 0) {
        const std::error_code error = lastError();
        ::unlinkat(toFd, staged.c_str(), 0);
        return error;
    }
    return {};
}

// Keeps the file under `name` reachable as `old` in the staging folder: a
// second link, so the name never goes missing while it is replaced. Where
// the file system has no links (a card's FAT or exFAT) a copy does the
// same, so a run killed or a card pulled mid-way still leaves the old skin
// whole; where there is no room for the copy the skin is not replaced.
std::error_code keepOld(int folderFd, const std::string& name, int stageFd, const std::string& old)
{
    if (::linkat(folderFd, name.c_str(), stageFd, old.c_str(), 0) == 0)
        return {};
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return lastError();
    return copyOver(folderFd, name.c_str(), stageFd, old);
}

// The preview: written beside its place before the skin moves (as an
// unnamed file where the system has them, else under a staging name),
// put in place after it, removed when the publish fails.
class StagedPreview {
public:
    StagedPreview() = default;
    StagedPreview(const StagedPreview&) = delete;
    StagedPreview& operator=(const StagedPreview&) = delete;
    ~StagedPreview() { discard(); }

    // `keepFolderFd`: the skin's staging folder, for the old preview's second
    // name while it is replaced; -1 for none.
    std::optional<Failure> stage(const ExtraFile& preview, int keepFolderFd = -1)
    {
        keepFolderFd_ = keepFolderFd;
        path_ = preview.path;
        name_ = path_.filename().string();
        if (name_.empty() || name_ == "." || name_ == "..")
            return failure("write the preview", path_, std::make_error_code(std::errc::is_a_directory));
        // A sweep would take it for a killed run's file.
        if (name_.starts_with(stagingPrefix))
            return failure("write the preview", path_, std::make_error_code(std::errc::invalid_argument));
        const fs::path parent = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
        if (auto failed = createFolders(parent, createdFolders_))
            return failed;
        folderFd_ = Descriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folderFd_.valid())
            return failure("write the preview", path_, lastError());
        sweepOrphanFiles(folderFd_.get());
        std::optional<mode_t> mode;
        if (auto failed = existingFile(folderFd_.get(), path_, name_, mode, hadOld_))
            return failed;
        oldName_ = uniqueStagingName();
        std::error_code error = writeUnnamed(preview.bytes, mode);
        if (!error && !unnamed_) {
            for (int attempt = 0; attempt < lockAttempts; ++attempt) {
                staged_ = uniqueStagingName();
                error = writeStaged(folderFd_.get(), staged_, preview.bytes, mode, &fd_);
                if (error != std::errc::resource_unavailable_try_again)
                    break;
                staged_.clear();
            }
        }
        struct stat staged {};
        if (!error && ::fstat(fd_.get(), &staged) != 0)
            error = lastError();
        if (error) {
            if (!staged_.empty() && !unnamed_)
                ::unlinkat(folderFd_.get(), staged_.c_str(), 0);
            staged_.clear();
            return failure("write the preview", path_, error);
        }
        identity_ = identityOf(staged);
        return std::nullopt;
    }

    // What the skin's journal says of the preview, once it is staged, so
    // that the next run puts it back with the skin when we are killed.
    std::optional<JournalPreview> journalEntry() const
    {
        if (staged_.empty())
            return std::nullopt;
        std::error_code error;
        fs::path absolute = fs::absolute(path_, error);
        if (error)
            return std::nullopt;
        return JournalPreview{hadOld_, identity_, std::move(absolute), staged_, oldName_};
    }

    // The old preview keeps a second name until keep(), so that unplace()
    // can put it back when the skin's publish fails after all.
    std::optional<Failure> place()
    {
        if (staged_.empty())
            return std::nullopt;
        // With no preview there, the unnamed file takes the name itself and
        // no staging name is ever seen.
        if (unnamed_ && !hadOld_ && files::linkUnnamed(fd_.get(), folderFd_.get(), name_)) {
            staged_.clear();
            placed_ = true;
            return closeStaged();
        }
        if (const auto error = keepOld())
            return failure(copyFailed_ ? "keep a copy in the output folder of the old preview" : "write the preview",
                           path_, error);
        if (unnamed_ && !files::linkUnnamed(fd_.get(), folderFd_.get(), staged_)) {
            const Failure failed = failure("write the preview", path_, lastError());
            dropOld();
            return failed;
        }
        unnamed_ = false;
        // Renamed while still open and locked, so that no sweep takes the
        // staged file in between.
        if (::renameat(folderFd_.get(), staged_.c_str(), folderFd_.get(), name_.c_str()) != 0) {
            const Failure failed = failure("write the preview", path_, lastError());
            dropOld();
            return failed;
        }
        staged_.clear();
        placed_ = true;
        return closeStaged();
    }

    // The skin went back: so does the preview, to the old one or to none.
    // False, with errno set, when the old preview could not be put back: it
    // keeps its second name then, for the journal's next reader.
    bool unplace()
    {
        if (!placed_)
            return true;
        placed_ = false;
        if (oldIn_ < 0) {
            ::unlinkat(folderFd_.get(), name_.c_str(), 0);
            return true;
        }
        if (moveBack(oldIn_, oldName(), folderFd_.get(), name_)) {
            oldIn_ = -1;
            return true;
        }
        oldLeft_ = true;
        return false;
    }

    const fs::path& path() const { return path_; }

    // The publish is final: the folders made for the preview stay.
    void keep()
    {
        kept_ = true;
        dropOld();
    }

private:
    // The preview as a file without a name (O_TMPFILE) until it is placed:
    // a run killed before then leaves nothing beside the preview's place.
    // Where the system has no unnamed files, or no /proc to name them by,
    // `unnamed_` stays false and the caller writes it under a staging name.
    std::error_code writeUnnamed(std::span<const std::uint8_t> bytes, std::optional<mode_t> mode)
    {
        Descriptor fd = openUnnamed(folderFd_.get(), 0666);
        if (!fd.valid())
            return {};
        // Locked for when it has a name: a sweep then leaves it be.
        if (!lockUnlessUnsupported(fd.get(), LOCK_EX))
            return lastError();
        if (mode && !keepModeUnlessUnsupported(fd.get(), *mode))
            return lastError();
        if (!files::writeAll(fd.get(), bytes))
            return lastError();
        unnamed_ = true;
        // The name it takes for a moment when it replaces a preview; the
        // journal names it, so an undo knows it.
        staged_ = uniqueStagingName();
        fd_ = std::move(fd);
        return {};
    }

    std::optional<Failure> closeStaged()
    {
        if (const auto error = fd_.close())
            return failure("write the preview", path_, error);
        return std::nullopt;
    }

    // The old preview's second name: in the skin's staging folder (a copy
    // there when the two lie on different file systems), else beside it;
    // none when there is no old preview.
    std::error_code keepOld()
    {
        if (keepFolderFd_ >= 0) {
            if (::linkat(folderFd_.get(), name_.c_str(), keepFolderFd_, previewOldInStage, 0) == 0) {
                oldIn_ = keepFolderFd_;
                return {};
            }
            if (errno == ENOENT)
                return {};
            if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP)
                return lastError();
            // On another file system: a copy in the staging folder, where
            // no sweep of the preview's folder takes it and the staging
            // folder's removal takes it along.
            const std::error_code copied = copyOver(folderFd_.get(), name_.c_str(), keepFolderFd_, previewOldInStage);
            if (!copied) {
                oldIn_ = keepFolderFd_;
                return {};
            }
            if (copied == std::errc::no_such_file_or_directory)
                return {};
            // No room for the copy: a second name beside the preview could
            // be swept by another run, so the preview is not replaced.
            copyFailed_ = true;
            return copied;
        }
        if (::linkat(folderFd_.get(), name_.c_str(), folderFd_.get(), oldName_.c_str(), 0) == 0) {
            oldIn_ = folderFd_.get();
            return {};
        }
        return errno == ENOENT ? std::error_code{} : lastError();
    }

    const char* oldName() const { return oldIn_ == keepFolderFd_ ? previewOldInStage : oldName_.c_str(); }

    void dropOld()
    {
        if (oldIn_ >= 0 && !oldLeft_)
            ::unlinkat(oldIn_, oldName(), 0);
        oldIn_ = -1;
    }

    void discard()
    {
        if (!staged_.empty() && !unnamed_)
            ::unlinkat(folderFd_.get(), staged_.c_str(), 0);
        dropOld();
        if (!kept_ && !placed_)
            removeCreatedFolders(createdFolders_);
    }

    fs::path path_;
    std::string name_;
    std::string staged_;
    std::string oldName_;    // the old preview's second name beside it, when not kept in keepFolderFd_
    int keepFolderFd_ = -1;  // the skin's staging folder, when there is one
    int oldIn_ = -1;         // the folder holding the old preview's second name, until keep()
    std::string identity_;  // of the staged file
    bool hadOld_ = false;
    bool unnamed_ = false;  // the staged file has no name yet
    bool oldLeft_ = false;  // the old preview could not be put back: its second name stays
    bool copyFailed_ = false;  // the old preview could not be copied into the staging folder
    Descriptor folderFd_;
    Descriptor fd_;
    std::vector<fs::path> createdFolders_;
    bool placed_ = false;
    bool kept_ = false;
};

// Makes a staging folder in `folderFd` and locks it, as `name` and `fd`.
// Another run's (or thread's) sweep of that folder, which goes without the
// folder's lock (a run making a folder inside it, say), may come between the
// making and the lock: it holds the staging folder's lock for a moment, so we
// wait it out, and takes the folder away, so we make one under a new name.
std::optional<Failure> makeLockedStage(const Request& request, int folderFd, mode_t mode, const char* action,
                                       std::string& name, Descriptor& fd)
{
    for (int attempt = 0; attempt < lockAttempts; ++attempt) {
        name = uniqueStagingName();
        if (::mkdirat(folderFd, name.c_str(), mode) != 0)
            return failure(action, request.folder, lastError());
        if (const auto error = reach(request, Point::StageMade, static_cast<std::size_t>(attempt)))
            return failure(action, request.folder, error);
        fd = Descriptor(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.valid() && errno != ENOENT) {
            const Failure failed = failure(action, request.folder, lastError());
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
            return failed;
        }
        if (fd.valid() && !lockUnlessUnsupported(fd.get(), LOCK_EX))
            return failure(action, request.folder, lastError());
        if (fd.valid() && files::stillNamed(folderFd, name, fd.get()))
            return std::nullopt;
        fd = Descriptor();
    }
    return failure(action, request.folder, std::make_error_code(std::errc::resource_unavailable_try_again));
}

// One publish into a locked folder.
class Publication {
public:
    Publication(const Request& request, int folderFd) : request_(request), folderFd_(folderFd) {}
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;
    ~Publication() { discard(); }

    std::optional<Failure> run()
    {
        if (auto failed = stage())
            return failed;
        if (const auto error = writeJournal(stageFd_.get(), Journal{entries_, preview_.journalEntry(), {}}))
            return failure("write into the output folder", request_.folder, error);
        if (const auto error = reach(request_, Point::Staged, entries_.size()))
            return failure("write into the output folder", request_.folder, error);
        if (auto failed = replaceAll())
            return undo(*failed);
        if (auto failed = preview_.place())
            return undo(*failed);
        // The moment the publish is final: a run killed after it keeps its
        // skin, one killed before it has it undone.
        if (const auto error = reach(request_, Point::Committing, 0))
            return undo(failure("write into the output folder", request_.folder, error));
        if (::unlinkat(stageFd_.get(), std::string(journalName).c_str(), 0) != 0)
            return undo(failure("write into the output folder", request_.folder, lastError()));
        preview_.keep();
        return std::nullopt;
    }

private:
    fs::path shown(const std::string& name) const { return request_.folder / name; }

    std::optional<Failure> stage()
    {
        if (auto failed = makeLockedStage(request_, folderFd_, 0700, "write into the output folder", stageName_, stageFd_))
            return failed;
        for (std::size_t index = 0; index < request_.files.size(); ++index) {
            const OutputFile& file = request_.files[index];
            std::optional<mode_t> mode;
            bool hadOld = false;
            if (auto failed = existingFile(folderFd_, shown(file.name), file.name, mode, hadOld))
                return failed;
            if (const auto error = writeStaged(stageFd_.get(), stagedNew(index), file.bytes, mode))
                return failure("write", shown(file.name), error);
            entries_.push_back({hadOld, file.name, identityAt(stageFd_.get(), stagedNew(index))});
        }
        return stagePreview();
    }

    std::optional<Failure> stagePreview()
    {
        if (!request_.preview)
            return std::nullopt;
        return preview_.stage(*request_.preview, stageFd_.get());
    }

    std::optional<Failure> replaceAll()
    {
        for (std::size_t index = 0; index < entries_.size(); ++index) {
            const JournalEntry& entry = entries_[index];
            if (entry.hadOld) {
                if (const auto error = keepOld(folderFd_, entry.name, stageFd_.get(), stagedOld(index)))
                    return failure("replace", shown(entry.name), error);
            }
            // Just before the rename, the old file kept beside the new.
            if (const auto error = reach(request_, Point::Replacing, index))
                return failure("replace", shown(entry.name), error);
            if (::renameat(stageFd_.get(), stagedNew(index).c_str(), folderFd_, entry.name.c_str()) != 0)
                return failure(entry.hadOld ? "replace" : "write", shown(entry.name), lastError());
            if (const auto error = reach(request_, Point::Replaced, index))
                return failure("replace", shown(entry.name), error);
        }
        return std::nullopt;
    }

    // The publish failed after it began renaming: the old files go back. If
    // that fails too, the journal stays for the next run to try again.
    Failure undo(Failure failed)
    {
        if (!preview_.unplace()) {
            keepJournal_ = true;
            failed.aftermath += "; " + failure("put back the preview", preview_.path(), lastError()).message() +
                                " (the next run into the folder tries again)";
        }
        if (const auto notPutBack = rollBack(folderFd_, request_.folder, stageFd_.get(), entries_)) {
            keepJournal_ = true;
            failed.aftermath += "; " + notPutBack->message() + " (the next run into the folder tries again)";
        }
        return failed;
    }

    void discard()
    {
        if (stageFd_.valid() && !keepJournal_)
            removeStage(folderFd_, stageName_, stageFd_.get());
    }

    const Request& request_;
    int folderFd_;
    std::string stageName_;
    Descriptor stageFd_;
    std::vector<JournalEntry> entries_;
    StagedPreview preview_;
    bool keepJournal_ = false;
};

// A publish into a folder that does not exist yet. The folder is made
// under a staging name beside its place, filled, and renamed into place
// whole: it never holds part of a skin, and there is nothing to put back.
// That takes a third of the file-system calls of a publish into a folder
// that exists, which is what a batch into new folders spends its time on.
// The staging folder is locked while we live; one left by a killed run is
// swept by the next run that makes a folder beside it.
class FreshPublication {
public:
    FreshPublication(const Request& request, int parentFd, std::string name)
        : request_(request), parentFd_(parentFd), name_(std::move(name))
    {
    }
    FreshPublication(const FreshPublication&) = delete;
    FreshPublication& operator=(const FreshPublication&) = delete;
    ~FreshPublication()
    {
        if (stageFd_.valid() && !finished_) {
            // Through the descriptor we hold: out of descriptors, the
            // nested folder could not be opened again.
            if (journalFd_.valid())
                removeStage(stageFd_.get(), journalStage_, journalFd_.get());
            removeStage(parentFd_, stageName_, stageFd_.get());
        }
    }

    // `lost` is set, with nothing published, when the folder appeared in
    // the meantime (another run made it) or the system cannot rename without
    // replacing: the caller then publishes into it the usual way.
    std::optional<Failure> run(bool& lost)
    {
        lost = false;
        if (auto failed = stage())
            return failed;
        if (auto failed = stagePreview())
            return failed;
        if (const auto error = reach(request_, Point::Staged, request_.files.size()))
            return failure("write into the output folder", request_.folder, error);
        if (const auto error = reach(request_, Point::Replacing, 0))
            return failure("create the output folder", request_.folder, error);
        if (::renameat2(parentFd_, stageName_.c_str(), parentFd_, name_.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST || errno == ENOTEMPTY || errno == EINVAL || errno == ENOSYS) {
                lost = true;
                return std::nullopt;
            }
            return failure("create the output folder", request_.folder, lastError());
        }
        if (const auto error = reach(request_, Point::Replaced, 0))
            return withdraw(failure("create the output folder", request_.folder, error));
        if (auto failed = preview_.place())
            return unplaceAndWithdraw(*failed);
        if (auto failed = commit())
            return unplaceAndWithdraw(*failed);
        finished_ = true;
        preview_.keep();
        if (journalFd_.valid())
            removeStage(stageFd_.get(), journalStage_, journalFd_.get());
        return std::nullopt;
    }

private:
    std::optional<Failure> stage()
    {
        // The new folder's permissions are the umask's.
        if (auto failed = makeLockedStage(request_, parentFd_, 0777, "create the output folder", stageName_, stageFd_))
            return failed;
        for (const OutputFile& file : request_.files) {
            if (const auto error = writeStaged(stageFd_.get(), file.name, file.bytes, std::nullopt))
                return failure("write", request_.folder / file.name, error);
        }
        return std::nullopt;
    }

    // With a preview, which may lie anywhere, the new folder holds a
    // journal while it is published, in a staging folder of its own inside
    // it: a run killed between the folder's rename and the end of the
    // preview's leaves it for the next run into the folder, which puts the
    // old preview back (and takes the skin away, as after any publish that
    // did not become final).
    std::optional<Failure> stagePreview()
    {
        if (!request_.preview)
            return std::nullopt;
        journalStage_ = uniqueStagingName();
        if (::mkdirat(stageFd_.get(), journalStage_.c_str(), 0700) != 0)
            return failure("create the output folder", request_.folder, lastError());
        journalFd_ = Descriptor(::openat(stageFd_.get(), journalStage_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!journalFd_.valid() || !lockUnlessUnsupported(journalFd_.get(), LOCK_EX | LOCK_NB))
            return failure("create the output folder", request_.folder, lastError());
        if (auto failed = preview_.stage(*request_.preview, journalFd_.get()))
            return failed;
        std::vector<JournalEntry> entries;
        for (const OutputFile& file : request_.files)
            entries.push_back({false, file.name, identityAt(stageFd_.get(), file.name)});
        if (const auto error = writeJournal(journalFd_.get(), Journal{std::move(entries), preview_.journalEntry(), {}}))
            return failure("create the output folder", request_.folder, error);
        return std::nullopt;
    }

    // The moment the publish is final, when it has a journal.
    std::optional<Failure> commit()
    {
        if (!journalFd_.valid())
            return std::nullopt;
        if (const auto error = reach(request_, Point::Committing, 0))
            return failure("create the output folder", request_.folder, error);
        if (::unlinkat(journalFd_.get(), std::string(journalName).c_str(), 0) != 0)
            return failure("create the output folder", request_.folder, lastError());
        return std::nullopt;
    }

    // The preview goes back, then the skin. When the old preview cannot go
    // back, the folder stays with its journal, for the next run into it to
    // finish the undo.
    Failure unplaceAndWithdraw(Failure failed)
    {
        if (preview_.unplace())
            return withdraw(std::move(failed));
        failed.aftermath += "; " + failure("put back the preview", preview_.path(), lastError()).message() +
                            " (the next run into " + request_.folder.string() + " tries again)";
        finished_ = true;
        return failed;
    }

    // The skin is in place but the preview is not: the folder goes back
    // under a staging name and is removed, still locked.
    Failure withdraw(Failure failed)
    {
        const std::string hidden = uniqueStagingName();
        if (::renameat2(parentFd_, name_.c_str(), parentFd_, hidden.c_str(), RENAME_NOREPLACE) == 0) {
            stageName_ = hidden;
        } else {
            failed.aftermath = "; cannot remove " + request_.folder.string() + " again: " + lastError().message();
            finished_ = true;
        }
        return failed;
    }

    const Request& request_;
    int parentFd_;
    std::string name_;
    std::string stageName_;
    Descriptor stageFd_;
    std::string journalStage_;  // inside the staging folder, with a preview
    Descriptor journalFd_;
    StagedPreview preview_;
    bool finished_ = false;
};

// Staging folders beside a folder we are about to make, left by killed
// runs: their lock is free. One with a journal belongs to a publish into
// this folder and is undone by the next run into it, under its lock; the
// others never touched anything and simply go.
void sweepAbandonedStages(int parentFd)
{
    for (const std::string& name : stagingEntries(parentFd)) {
        const Descriptor orphan(files::openAbandoned(parentFd, name, true));
        if (orphan.valid() && !files::entryExists(orphan.get(), std::string(journalName)))
            removeStage(parentFd, name, orphan.get());
    }
}

// The sweep once per folder and process: a batch makes many folders beside
// each other, and each listing would cost as much as a publish.
void sweepAbandonedStagesOnce(const fs::path& parent, int parentFd)
{
    static FolderSet swept;
    struct stat status {};
    if (::fstat(parentFd, &status) == 0 && swept.add(parent, status))
        sweepAbandonedStages(parentFd);
}

// A run that only replaces skins in folders that exist makes no folder
// beside them, yet a killed run may have left a staging folder there (a
// batch's --out, killed while it made a new theme's folder): swept all the
// same, so a run that succeeds leaves none of ours.
//
// The folder's own "..", from the descriptor we hold, is the folder beside
// which it lies, also where --out is a link to it. The parent as written
// keys the once-per-process record, so a batch's folders share it.
void sweepBesideOnce(const fs::path& folder, int folderFd)
{
    std::string_view written = folder.native();
    while (written.size() > 1 && written.back() == '/')
        written.remove_suffix(1);  // "out/" is "out"
    if (const Descriptor parentFd(::openat(folderFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); parentFd.valid())
        sweepAbandonedStagesOnce(fs::path(files::folderText(written)), parentFd.get());
}

// Folders this process made to hold new output folders (a batch's --out):
// what is in them was made by us, so a name not yet published there needs
// no look-up. Looking up a missing name waits for every folder another
// thread is making beside it; making the folder whole reports one that
// appeared after all.
FolderSet& madeParents()
{
    static FolderSet parents;
    return parents;
}

// The folder a publish may make whole: its own name is plain, and nothing
// stands under it yet.
std::optional<std::pair<fs::path, std::string>> freshFolder(const fs::path& folder)
{
    const std::string name = folder.filename().string();
    if (name.empty() || name == "." || name == ".." || isStagingName(name))
        return std::nullopt;
    const fs::path parent = folder.parent_path().empty() ? fs::path(".") : folder.parent_path();
    struct stat parentStatus {};
    if (::stat(parent.c_str(), &parentStatus) != 0 || !madeParents().contains(parent, parentStatus)) {
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 || errno != ENOENT)
            return std::nullopt;
    }
    return std::pair{parent, name};
}

// Publishes into a folder that does not exist yet; nullopt in `result` when
// the folder turned up meanwhile and the usual way must be taken.
std::optional<Result> publishFresh(const Request& request, const fs::path& parent, const std::string& name)
{
    std::vector<fs::path> created;
    if (auto failed = createFolders(parent, created))
        return Result{failed, {}};
    const Descriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.valid()) {
        const Failure failed = failure("create the output folder", request.folder, lastError());
        removeCreatedFolders(created);
        return Result{failed, {}};
    }
    struct stat parentStatus {};
    if (!created.empty() && ::fstat(parentFd.get(), &parentStatus) == 0)
        madeParents().add(parent, parentStatus);
    sweepAbandonedStagesOnce(parent, parentFd.get());
    bool lost = false;
    std::optional<Failure> failed;
    {
        FreshPublication publication(request, parentFd.get(), name);
        failed = publication.run(lost);
    }
    if (lost)
        return std::nullopt;
    if (failed)
        removeCreatedFolders(created);
    return Result{failed, {}, !failed};
}

std::optional<Failure> checkNames(const Request& request)
{
    std::set<std::string> seen;
    for (const OutputFile& file : request.files) {
        if (!files::isPlainFileName(file.name) || file.name.starts_with(stagingPrefix))
            return failure("write", request.folder / file.name, std::make_error_code(std::errc::invalid_argument));
        if (!seen.insert(files::foldCase(file.name)).second)
            return failure("write", request.folder / file.name, std::make_error_code(std::errc::file_exists));
    }
    return std::nullopt;
}

}  // namespace

bool isStagingName(std::string_view name)
{
    if (!name.starts_with(stagingPrefix))
        return false;
    name.remove_prefix(stagingPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos)
        return false;
    const std::string_view process = name.substr(0, dash);
    const std::string_view random = name.substr(dash + 1);
    return process.front() != '0' && process.find_first_not_of("0123456789") == std::string_view::npos &&
           !random.empty() &&
           random.size() <= 16 && random.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string Failure::message() const
{
    return "cannot " + action + ' ' + file.string() + ": " + error.message() + aftermath;
}

// Whether the preview goes into the output folder (or below it): its
// folder is then made before the output folder could be renamed into
// place, so the output folder is made and published into the usual way.
bool previewInsideFolder(const Request& request)
{
    if (!request.preview)
        return false;
    std::error_code error;
    const fs::path folder = fs::absolute(request.folder, error).lexically_normal();
    const fs::path preview = fs::absolute(request.preview->path, error).lexically_normal().parent_path();
    if (error)
        return false;
    const auto [inFolder, inPreview] = std::mismatch(folder.begin(), folder.end(), preview.begin(), preview.end());
    return inFolder == folder.end() || (std::next(inFolder) == folder.end() && inFolder->empty());
}

Result publishFiles(const Request& request)
{
    if (auto failed = checkNames(request))
        return {failed, {}};
    const auto fresh = previewInsideFolder(request) ? std::nullopt : freshFolder(request.folder);
    if (fresh) {
        if (auto result = publishFresh(request, fresh->first, fresh->second))
            return *result;
    }
    LockedFolder folder;
    if (auto failed = lockFolder(request.folder, folder))
        return {failed, {}};
    sweepBesideOnce(request.folder, folder.fd.get());
    Result result;
    result.failure = recoverOrphans(folder.fd.get(), request.folder, result.leftAlone);
    if (!result.failure) {
        Publication publication(request, folder.fd.get());
        result.failure = publication.run();
    }
    // Removed while still locked, so a run waiting for the folder notices
    // it is gone and makes its own.
    if (result.failure)
        removeCreatedFolders(folder.created);
    return result;
}

Result settleFolder(const fs::path& folder)
{
    Result result;
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || !lockUnlessUnsupported(fd.get(), LOCK_EX))
        return result;
    result.failure = recoverOrphans(fd.get(), folder, result.leftAlone);
    return result;
}

}  // namespace publish
