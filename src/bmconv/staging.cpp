// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/staging.h"

#include "files/folderentries.h"
#include "files/paths.h"
#include "files/write.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace bmconv {
namespace fs = std::filesystem;
namespace {

// Each unnamed file holds a descriptor until it is published; past this many
// the rest get a name at once, so a theme of thousands of bitmaps never runs
// out of descriptors: what the process may open, less a margin for the rest.
std::size_t maxUnnamedOpen()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 256;
    const std::uint64_t open = limit.rlim_cur == RLIM_INFINITY ? std::uint64_t{1} << 17 : limit.rlim_cur;
    return static_cast<std::size_t>(open > 512 ? open - 256 : open / 2);
}
constexpr std::size_t kSinkBuffer = 64 * 1024;
constexpr std::size_t kDirectWrite = 4 * 1024;

std::string errorText(int error) { return std::strerror(error); }

// A second name for `target`, so it can be put back: a link, or where the
// file system has none (a card's FAT or exFAT) a whole copy with its mode.
// False with errno set when neither can be made.
bool keepSecondName(const fs::path& target, const fs::path& backup)
{
    if (::link(target.c_str(), backup.c_str()) == 0)
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return false;
    if (const std::error_code copied = files::copyFileAtomic(target, backup)) {
        errno = copied.value();
        return false;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        ::chmod(backup.c_str(), old.st_mode & 07777);
    return true;
}

constexpr std::string_view kScratchPrefix = ".bmconv-stage-";

// ".bmconv-stage-PID-N": unique within the process (a counter) and between
// processes (the id), recognisable for a sweep.
// A process id and a count repeat (in a container every run is process 1),
// and what a run leaves that is not ours to sweep (another user's, or an
// earlier version's journal) would then stand in the way of every later
// run: a random part makes each name new.
std::string scratchFolderName()
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char random[17];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(generator()));
    return std::string(kScratchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + random;
}

// Whether `name` (a journal's without its suffix) is one scratchFolderName
// gives, or an earlier version gave (without the random part). Only such
// names are swept: a file or folder of the user's that merely starts with
// the prefix is left alone.
bool isScratchName(std::string_view name)
{
    if (!name.starts_with(kScratchPrefix))
        return false;
    name.remove_prefix(kScratchPrefix.size());
    const auto takeDigits = [&name](std::string_view digits, std::size_t most) {
        const std::size_t end = std::min(name.find_first_not_of(digits), name.size());
        if (end == 0 || end > most)
            return false;
        name.remove_prefix(end);
        return true;
    };
    constexpr std::string_view decimal = "0123456789";
    if (name.starts_with('0') || !takeDigits(decimal, 20) || !name.starts_with('-'))
        return false;
    name.remove_prefix(1);
    if (!takeDigits(decimal, 20))
        return false;
    if (name.empty())
        return true;
    if (!name.starts_with('-'))
        return false;
    name.remove_prefix(1);
    return takeDigits("0123456789abcdef", 16) && name.empty();
}

// Empties and removes the scratch folder `name` of `folderFd`, open as `fd`.
void removeScratchFolder(int folderFd, const std::string& name, int fd)
{
    for (const std::string& entry : files::entriesOf(fd))
        ::unlinkat(fd, entry.c_str(), 0);
    ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
}

// The journal of a publish of several targets, beside them as
// ".bmconv-stage-PID-N.journal" (its scratch folder, when there is one, is
// ".bmconv-stage-PID-N"): one line per target in that folder, "SLOT HAD-OLD
// NAME". Written whole before the first target moves, locked while the run
// lives, removed when the last target is in place; a journal whose lock is
// free says what a killed run's publish needs to be undone. A file, not a
// folder: removing a folder costs this file system a wait for the disk.
//
// A publish into several folders keeps one journal in each, and each names
// them all ("primary PATH", then "member PATH" for the others): removing the
// primary is the moment the whole publish is final. A run that finds one of
// them left by a killed run settles the whole publish: undoes every folder
// while the primary is there (removing the primary last), or, once it is
// gone, only removes what is left. So no kill leaves one folder new and
// another old for good.
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kDraftSuffix = ".journal-draft";
constexpr std::string_view kJournalHeader = "bmconv publish journal 1";
// Version 2 gives each target the identity of the file the run puts there,
// "SLOT HAD-OLD DEVICE:INODE NAME", and may name the journals of the other
// folders. Version 1 journals (of earlier runs) are still read and undone.
constexpr std::string_view kJournalHeaderV2 = "bmconv publish journal 2";
// Version 3 is version 2 with the journal file's own identity after the
// header, "self DEVICE:INODE[:BIRTH_S:BIRTH_NS]". Only such a journal, found where it was
// written, is acted on: one unpacked or copied into a folder (from an
// archive, say) has another inode, and undoes nothing. Earlier versions
// are left alone.
constexpr std::string_view kJournalHeaderV3 = "bmconv publish journal 3";
constexpr std::string_view kSelfTag = "self ";
constexpr std::string_view kPublishTag = "publish ";  // a random id the set's journals share
constexpr std::string_view kPrimaryTag = "primary ";
constexpr std::string_view kMemberTag = "member ";
constexpr std::size_t kJournalLimit = std::size_t{16} << 20;

struct JournalLine {
    std::size_t slot = 0;
    bool hadOld = false;
    std::string name;
    // The new file by device and inode (version 2), and by size and
    // modification time (version 3): a file the user wrote over in place
    // since keeps its inode, and an undo must leave it be. Empty: unknown.
    std::vector<std::uint64_t> placed;
};

struct Journal {
    std::vector<JournalLine> lines;  // this folder's targets
    std::string id;                  // of a publish into several folders
    std::string primary;             // empty: a publish into this folder alone
    std::vector<std::string> members;
    std::vector<std::uint64_t> self;  // the journal file's fileIdentity; empty: none given
};

// 32 hexadecimal digits: journal names repeat (a process id and a count,
// and in a container every run has the same process id), so a journal
// belongs to a publish by this id, not by its name.
std::string newPublishId()
{
    std::random_device source;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(source()));
        id += word;
    }
    return id;
}

// Names may hold any byte but '/' and NUL: a newline and the backslash
// itself are written escaped, so each name keeps to its line.
std::string escapeName(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescapeName(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size() || (text[i] != '\\' && text[i] != 'n'))
            return std::nullopt;
        out += text[i] == 'n' ? '\n' : '\\';
    }
    return out;
}

// "primary PATH" or "member PATH" of a journal of several folders: an
// absolute path to a journal, nothing else.
std::optional<std::string> journalPathOf(std::string_view line, std::string_view tag)
{
    const std::optional<std::string> path = unescapeName(line.substr(tag.size()));
    if (!path || !path->starts_with('/') || !path->ends_with(kJournalSuffix) ||
        !fs::path(*path).filename().string().starts_with(kScratchPrefix))
        return std::nullopt;
    return path;
}

// `count` numbers joined by ':' and ended by a blank at the start of
// `rest`, which loses them: "DEVICE:INODE " (0:0 when the run could not
// tell), or with size and modification time after them.
std::optional<std::vector<std::uint64_t>> identityOf(std::string_view& rest, std::size_t count)
{
    std::vector<std::uint64_t> numbers(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const char end = k + 1 < count ? ':' : ' ';
        std::size_t i = 0;
        for (; i < rest.size() && rest[i] != end; ++i) {
            if (rest[i] < '0' || rest[i] > '9' || numbers[k] > (std::uint64_t{1} << 59))
                return std::nullopt;
            numbers[k] = numbers[k] * 10 + static_cast<std::uint64_t>(rest[i] - '0');
        }
        if (i == 0 || i == rest.size())
            return std::nullopt;
        rest.remove_prefix(i + 1);
    }
    return numbers;
}

std::vector<std::uint64_t> identityNumbers(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_mtim.tv_sec),
            static_cast<std::uint64_t>(status.st_mtim.tv_nsec)};
}

std::optional<Journal> parseJournal(std::string_view text)
{
    Journal journal;
    std::vector<JournalLine>& lines = journal.lines;
    bool header = false;
    bool second = false;  // version 2 or later
    bool third = false;   // version 3
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;  // cut short: it was never complete
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!header) {
            if (line != kJournalHeader && line != kJournalHeaderV2 && line != kJournalHeaderV3)
                return std::nullopt;
            header = true;
            second = line != kJournalHeader;
            third = line == kJournalHeaderV3;
            continue;
        }
        if (line.starts_with(kSelfTag)) {
            std::string rest = std::string(line.substr(kSelfTag.size())) + ' ';
            std::string_view view(rest);
            const std::size_t fields = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ':')) + 1;
            const auto self = fields == 2 || fields == 4 ? identityOf(view, fields) : std::nullopt;
            if (!third || !self || !view.empty() || !journal.self.empty())
                return std::nullopt;
            journal.self = *self;
            continue;
        }
        if (second && line.starts_with(kPublishTag)) {
            const std::string_view id = line.substr(kPublishTag.size());
            if (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string_view::npos || !journal.id.empty())
                return std::nullopt;
            journal.id = id;
            continue;
        }
        if (second && (line.starts_with(kPrimaryTag) || line.starts_with(kMemberTag))) {
            const bool primary = line.starts_with(kPrimaryTag);
            const std::optional<std::string> path = journalPathOf(line, primary ? kPrimaryTag : kMemberTag);
            if (!path || (primary && !journal.primary.empty()))
                return std::nullopt;
            if (primary)
                journal.primary = *path;
            else
                journal.members.push_back(*path);
            continue;
        }
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos || line.size() < space + 4 || (line[space + 1] != '0' && line[space + 1] != '1') ||
            line[space + 2] != ' ')
            return std::nullopt;
        JournalLine parsed;
        for (const char c : line.substr(0, space)) {
            if (c < '0' || c > '9' || parsed.slot > (std::size_t{1} << 32))
                return std::nullopt;
            parsed.slot = parsed.slot * 10 + static_cast<std::size_t>(c - '0');
        }
        parsed.hadOld = line[space + 1] == '1';
        std::string_view rest = line.substr(space + 3);
        if (second) {
            const auto identity = identityOf(rest, third ? 5 : 2);
            if (!identity)
                return std::nullopt;
            if ((*identity)[1] != 0)
                parsed.placed = *identity;
        }
        const std::optional<std::string> name = unescapeName(rest);
        if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..")
            return std::nullopt;
        parsed.name = *name;
        lines.push_back(std::move(parsed));
    }
    // A journal of several folders names its primary and its publish both.
    if (!header || journal.primary.empty() != journal.id.empty())
        return std::nullopt;
    return journal;
}

// A journal file by device and inode, and by the time it was made where
// the file system keeps it: a copy (onto another disk, where the inode
// number may come round again) gets a new one, and a disk mounted again
// keeps it, under whatever device number.
std::vector<std::uint64_t> fileIdentity(int fd)
{
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0)
        return {};
    std::vector<std::uint64_t> identity{static_cast<std::uint64_t>(::makedev(status.stx_dev_major, status.stx_dev_minor)),
                                        status.stx_ino};
    if (status.stx_mask & STATX_BTIME) {
        identity.push_back(static_cast<std::uint64_t>(status.stx_btime.tv_sec));
        identity.push_back(status.stx_btime.tv_nsec);
    }
    return identity;
}

// Whether the journal open as `fd` is the file it says it is: by inode and
// birth time where both have one, else by device and inode.
bool writtenHere(const Journal& journal, int fd)
{
    const std::vector<std::uint64_t> now = fileIdentity(fd);
    const std::vector<std::uint64_t>& recorded = journal.self;
    if (now.size() < 2 || recorded.size() < 2)
        return false;
    if (now.size() == 4 && recorded.size() == 4)
        return std::equal(recorded.begin() + 1, recorded.end(), now.begin() + 1);
    return recorded[0] == now[0] && recorded[1] == now[1];
}

std::optional<std::string> readSmallFile(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kJournalLimit)
        text.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 || text.size() > kJournalLimit)
        return std::nullopt;
    return text;
}

// Undoes the publish a killed run's journal describes: each old file goes
// back under its name, each new one that reached its name goes. `scratchFd`
// is its scratch folder, or -1 when it made none. False when something
// could not be undone; the journal then stays for the next run to try again.
bool undoJournal(int folderFd, int scratchFd, const std::vector<JournalLine>& lines)
{
    bool undone = true;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        // Another file at the name than the one the run put there (a later
        // run's, or the old one that was never replaced) stays: the copy of
        // the old one goes with the scratch folder.
        struct stat now {};
        // The device number left out, as for the journal itself.
        if (!line->placed.empty() && ::fstatat(folderFd, line->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            !std::equal(line->placed.begin() + 1, line->placed.end(), identityNumbers(now).begin() + 1))
            continue;
        const std::string old = "old-" + std::to_string(line->slot);
        if (files::entryExists(scratchFd, old)) {
            undone = ::renameat(scratchFd, old.c_str(), folderFd, line->name.c_str()) == 0 && undone;
        } else if (!line->hadOld && !files::entryExists(scratchFd, "stage-" + std::to_string(line->slot))) {
            undone = (::unlinkat(folderFd, line->name.c_str(), 0) == 0 || errno == ENOENT) && undone;
        }
    }
    return undone;
}

// undoJournal in `folderFd` with the scratch folder `base` beside it, when
// the killed run made one.
bool undoInFolder(int folderFd, const std::string& base, const std::vector<JournalLine>& lines)
{
    const int scratchFd = ::openat(folderFd, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool undone = undoJournal(folderFd, scratchFd, lines);
    if (scratchFd >= 0)
        ::close(scratchFd);
    return undone;
}

// Settles the journal at `path` of a killed run's publish `id`: undoes what
// it began when `undo`, then removes it and its scratch folder (the old
// files kept there go with it when the publish was final). `heldFd` is that
// journal already open and locked by the caller, or -1. A journal there of
// another publish (its name came round again) is left alone. False when it
// is there but cannot be settled now (a live run holds it, or an undo
// failed): it stays for a later run.
bool settleJournal(const std::string& path, const std::string& id, int heldFd, bool undo)
{
    const fs::path journalPath(path);
    const std::string name = journalPath.filename().string();
    const std::string base = name.substr(0, name.size() - kJournalSuffix.size());
    const int folderFd = ::open(journalPath.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errno == ENOENT;
    const int fd = heldFd >= 0 ? heldFd : files::openAbandoned(folderFd, name, false);
    bool settled = fd >= 0 || !files::entryExists(folderFd, name);
    bool ours = fd < 0;  // a journal that is gone leaves its scratch folder to us
    if (fd >= 0) {
        ::lseek(fd, 0, SEEK_SET);
        const auto text = readSmallFile(fd);
        const auto journal = text ? parseJournal(*text) : std::nullopt;
        ours = journal && journal->id == id && writtenHere(*journal, fd);
        if (ours && undo)
            settled = undoInFolder(folderFd, base, journal->lines);
        if (ours && settled)
            ::unlinkat(folderFd, name.c_str(), 0);
        if (fd != heldFd)
            ::close(fd);
    }
    // Its scratch folder too, though the journal is gone: the primary's
    // goes at the final moment, leaving the old files it kept.
    if (ours && settled) {
        const int scratch = files::openAbandoned(folderFd, base, true);
        if (scratch >= 0) {
            removeScratchFolder(folderFd, base, scratch);
            ::close(scratch);
        }
    }
    ::close(folderFd);
    return settled;
}

// Whether the journal of publish `id` is at `path`: false when nothing is,
// or another publish's journal; nullopt when it cannot be told now.
std::optional<bool> journalOfPublishAt(const std::string& path, const std::string& id)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
    struct stat info {};
    const auto text = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? readSmallFile(fd) : std::nullopt;
    const auto journal = text ? parseJournal(*text) : std::nullopt;
    const bool ours = journal && journal->id == id && writtenHere(*journal, fd);
    ::close(fd);
    return ours;
}

enum class Settling { Settled, Kept, NotListed };

// Settles the whole publish into several folders that `journal` (open and
// locked as `heldFd`) is one journal of: Settled when that journal is, Kept
// when it stays for a later run. NotListed when it is not where the set
// says (its folders were moved, or are seen by other paths): whether the
// publish had become final can then not be told, and the caller undoes it
// on its own, as a journal of one folder is.
Settling settlePublish(const Journal& journal, int heldFd)
{
    std::vector<std::string> all = journal.members;
    all.push_back(journal.primary);
    const auto held = std::find_if(all.begin(), all.end(),
                                   [heldFd](const std::string& path) { return files::stillNamed(AT_FDCWD, path, heldFd); });
    if (held == all.end())
        return Settling::NotListed;
    const std::string heldPath = *held;
    const std::optional<bool> primaryThere = journalOfPublishAt(journal.primary, journal.id);
    if (!primaryThere)
        return Settling::Kept;
    // With the primary's folder gone (moved away, or removed), its missing
    // journal says nothing of whether the publish became final: each folder
    // is undone on its own, as where the folders no longer find each other.
    if (!*primaryThere && !files::isFolder(fs::path(journal.primary).parent_path()))
        return Settling::NotListed;
    const bool final = !*primaryThere;
    bool membersSettled = true;
    bool heldSettled = false;
    auto settle = [&](const std::string& path) {
        const bool settled = settleJournal(path, journal.id, path == heldPath ? heldFd : -1, !final);
        heldSettled = heldSettled || (path == heldPath && settled);
        return settled;
    };
    for (const std::string& member : journal.members)
        membersSettled = settle(member) && membersSettled;
    // The primary last: while it is there, the publish is not final, and
    // every member not yet undone is undone by whoever comes next.
    if (final || membersSettled)
        settle(journal.primary);
    return heldSettled ? Settling::Settled : Settling::Kept;
}

// Undoes and removes what killed runs left in `folder`: drafts of journals
// (never acted on), journals (their publish undone first), then scratch
// folders without a journal.
void sweepScratchFolders(const fs::path& folder, std::vector<fs::path>& leftAlone)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    const std::vector<std::string> names = files::entriesOf(folderFd);
    std::set<std::string> journals;
    for (const std::string& name : names) {
        const bool draft = name.ends_with(kDraftSuffix);
        const bool journal = name.ends_with(kJournalSuffix);
        if (!draft && !journal)
            continue;
        if (!isScratchName(std::string_view(name).substr(0, name.size() - (draft ? kDraftSuffix : kJournalSuffix).size())))
            continue;
        const int fd = files::openAbandoned(folderFd, name, false);
        if (fd < 0) {
            if (journal)
                journals.insert(name.substr(0, name.size() - kJournalSuffix.size()));
            continue;
        }
        bool undone = true;
        if (journal) {
            const std::string base = name.substr(0, name.size() - kJournalSuffix.size());
            const auto text = readSmallFile(fd);
            const auto parsed = text ? parseJournal(*text) : std::nullopt;
            if (parsed && !writtenHere(*parsed, fd)) {
                // Not written here: not ours to undo or remove, nor is its
                // scratch folder. Said, so that the user may look.
                journals.insert(base);
                leftAlone.push_back(folder / name);
                ::close(fd);
                continue;
            }
            const Settling settling = parsed && !parsed->primary.empty() ? settlePublish(*parsed, fd) : Settling::NotListed;
            if (settling != Settling::NotListed) {
                // Removed, or kept, by the settling of its whole publish.
                if (settling == Settling::Kept)
                    journals.insert(base);
                ::close(fd);
                continue;
            }
            // A journal that cannot be read as one was never acted on.
            undone = !parsed || undoInFolder(folderFd, base, parsed->lines);
            if (!undone)
                journals.insert(base);
        }
        if (undone)
            ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    for (const std::string& name : names) {
        if (!isScratchName(name) || journals.contains(name))
            continue;
        const int fd = files::openAbandoned(folderFd, name, true);
        if (fd < 0)
            continue;
        removeScratchFolder(folderFd, name, fd);
        ::close(fd);
    }
    ::close(folderFd);
}

std::string folderOf(const fs::path& target)
{
    return std::string(files::folderText(target.native()));
}

class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}

    bool put(std::span<const std::uint8_t> bytes) override
    {
        if (failed_)
            return false;
        if (buffer_.size() + bytes.size() > kSinkBuffer && !flush())
            return false;
        // A whole file in one piece (an unpacked BMP) goes straight out; the
        // buffer is for writers that hand over many small pieces.
        if (bytes.size() >= kSinkBuffer || (buffer_.empty() && bytes.size() >= kDirectWrite))
            return record(files::writeAll(fd_, bytes));
        if (buffer_.capacity() == 0)
            buffer_.reserve(kSinkBuffer);
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }

    bool putAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        if (!flush())
            return false;
        const std::uint8_t* data = bytes.data();
        std::size_t size = bytes.size();
        while (size > 0) {
            const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return record(false);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    bool flush()
    {
        if (failed_)
            return false;
        const bool ok = files::writeAll(fd_, buffer_);
        buffer_.clear();
        return record(ok);
    }

    int error() const { return error_; }

private:
    bool record(bool ok)
    {
        if (!ok && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        return ok;
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
    int error_ = 0;
};

// Runs publishing into the same folders take turns, so each folder ends
// with one run's whole set. The lock is the folder's own (flock on the
// folder itself, as the skin publish takes it), so no lock file is left; the
// folders are locked in one order, so two runs never wait for each other.
class FolderLocks {
public:
    explicit FolderLocks(const std::set<std::string>& folders)
    {
        std::vector<std::tuple<dev_t, ino_t, files::Descriptor>> opened;
        for (const std::string& folder : folders) {
            files::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat info {};
            if (fd.valid() && ::fstat(fd.get(), &info) == 0)
                opened.emplace_back(info.st_dev, info.st_ino, std::move(fd));
        }
        std::sort(opened.begin(), opened.end(),
                  [](const auto& a, const auto& b) { return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b)); });
        for (std::size_t i = 0; i < opened.size(); ++i) {
            auto& [device, inode, fd] = opened[i];
            // Two names of one folder are locked once.
            if (i > 0 && std::get<0>(opened[i - 1]) == device && std::get<1>(opened[i - 1]) == inode)
                continue;
            files::lock(fd.get(), LOCK_EX);
            held_.push_back(std::move(fd));
        }
    }

private:
    std::vector<files::Descriptor> held_;
};

// The stop a test asks for through the environment ("placed-N": after the
// N-th target of a publish is in place, counting from 0; "committed": once a
// publish into several folders is final, before its other journals go);
// outside tests nothing.
void pauseIfAsked(std::string_view point)
{
    const char* asked = std::getenv("BMCONV_TEST_PUBLISH_PAUSE");
    if (asked && std::string_view(asked) == point)
        ::raise(SIGSTOP);
}

void pauseIfAsked(std::size_t slot) { pauseIfAsked("placed-" + std::to_string(slot)); }

std::atomic<std::size_t>& unnamedCount()
{
    static std::atomic<std::size_t> count{0};
    return count;
}

}  // namespace

StagedFiles::StagedFiles() : maxUnnamed_(maxUnnamedOpen()) {}

StagedFiles::~StagedFiles() { discard(); }

std::size_t StagedFiles::add(fs::path target, bool seenMissing)
{
    // Once per folder: what killed runs left there goes before we add ours.
    {
        const std::lock_guard lock(scratchMutex_);
        const fs::path& folder = scratchFolderOf(target);
        if (!scratch_.contains(folder)) {
            sweepScratchFolders(folder, leftAlone_);
            scratch_.emplace(folder, Scratch{});
        }
    }
    // Moved, not copied: a path copies each of its components.
    entries_.push_back(Entry{std::move(target), -1, {}, {}, false, seenMissing, std::nullopt});
    return entries_.size() - 1;
}

fs::path StagedFiles::scratchName(std::size_t slot, const char* kind)
{
    const std::lock_guard lock(scratchMutex_);
    const fs::path& folder = scratchFolderOf(entries_[slot].target);
    Scratch& scratch = scratch_[folder];
    // Locked at once; a sweep that came in between has removed it, and one
    // under a new name is made (unless a journal already names it).
    for (int attempt = 0; scratch.fd < 0 && attempt < 4; ++attempt) {
        if (scratch.base.empty() || (attempt > 0 && scratch.journalFd < 0))
            scratch.base = scratchFolderName();
        const fs::path path = folder / scratch.base;
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST && scratch.journalFd < 0) {
                scratch.base.clear();
                continue;
            }
            return {};
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors, say: the reason the run reports.
            const int cause = errno;
            ::rmdir(path.c_str());
            errno = cause;
            return {};
        }
        if (files::lockWithoutWaiting(fd) && fs::exists(path)) {
            scratch.fd = fd;
            break;
        }
        ::close(fd);
        ::rmdir(path.c_str());
    }
    if (scratch.fd < 0) {
        errno = EAGAIN;
        return {};
    }
    return folder / scratch.base / (std::string(kind) + "-" + std::to_string(slot));
}

const fs::path& StagedFiles::scratchFolderOf(const fs::path& target)
{
    const std::string_view asWritten = files::folderText(target.native());
    const auto known = scratchFolders_.find(asWritten);
    if (known != scratchFolders_.end())
        return known->second;
    // Absolute: the journals of a publish into several folders name each other.
    std::error_code error;
    fs::path folder = fs::canonical(asWritten, error);
    if (error)
        folder = fs::absolute(asWritten, error).lexically_normal();
    return scratchFolders_.emplace(asWritten, folder).first->second;
}

void StagedFiles::removeScratch()
{
    removeJournals();
    const std::lock_guard lock(scratchMutex_);
    for (auto& [folder, scratch] : scratch_) {
        if (scratch.fd >= 0) {
            const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd >= 0) {
                removeScratchFolder(folderFd, scratch.base, scratch.fd);
                ::close(folderFd);
            }
            ::close(scratch.fd);
        }
        scratch = Scratch{};
    }
}

bool StagedFiles::write(std::size_t slot, std::span<const std::uint8_t> bytes, std::string& error)
{
    return write(slot, [bytes](ByteSink& sink) { return sink.put(bytes); }, error);
}

bool StagedFiles::write(std::size_t slot, const std::function<bool(ByteSink&)>& produce, std::string& error)
{
    Entry& entry = entries_[slot];
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folderOf(entry.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    bool unnamed = fd >= 0;
    if (!unnamed) {
        entry.temp = scratchName(slot, "stage");
        fd = entry.temp.empty() ? -1 : ::open(entry.temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errorText(errno);
            entry.temp.clear();
            return false;
        }
    }
    FdSink sink(fd);
    const bool produced = produce(sink);
    const bool flushed = sink.flush();
    if (!produced || !flushed) {
        error = flushed ? "the data could not be made" : errorText(sink.error());
        ::close(fd);
        if (!unnamed)
            ::unlink(entry.temp.c_str());
        entry.temp.clear();
        return false;
    }
    if (unnamed && unnamedCount().fetch_add(1) >= maxUnnamed_) {
        unnamedCount().fetch_sub(1);
        entry.temp = scratchName(slot, "stage");
        if (entry.temp.empty() || !files::linkUnnamed(fd, entry.temp)) {
            error = errorText(errno);
            ::close(fd);
            entry.temp.clear();
            return false;
        }
        unnamed = false;
    }
    if (unnamed) {
        entry.fd = fd;
    } else if (::close(fd) != 0) {
        error = errorText(errno);
        ::unlink(entry.temp.c_str());
        entry.temp.clear();
        return false;
    }
    return true;
}

void StagedFiles::close(Entry& entry)
{
    if (entry.fd >= 0) {
        ::close(entry.fd);
        entry.fd = -1;
        unnamedCount().fetch_sub(1);
    }
}

bool StagedFiles::giveName(std::size_t slot, std::string& error)
{
    Entry& entry = entries_[slot];
    if (!entry.temp.empty())
        return true;
    entry.temp = scratchName(slot, "stage");
    if (entry.temp.empty() || !files::linkUnnamed(entry.fd, entry.temp)) {
        error = errorText(errno);
        entry.temp.clear();
        return false;
    }
    close(entry);
    return true;
}

// A second name for the file at slot `slot`'s target, so it can be put back.
bool StagedFiles::keepOld(std::size_t slot, std::string& error)
{
    Entry& entry = entries_[slot];
    entry.backup = scratchName(slot, "old");
    if (entry.backup.empty() || !keepSecondName(entry.target, entry.backup)) {
        error = errorText(errno);
        entry.backup.clear();
        return false;
    }
    return true;
}

// A file that replaces another takes its mode: a private file stays private.
void StagedFiles::keepMode(const Entry& entry)
{
    std::optional<mode_t> mode = entry.oldMode;
    // A target seen missing that turned up was not looked at by the publish.
    struct stat old {};
    if (!mode && ::lstat(entry.target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;
    if (!mode)
        return;
    if (entry.fd >= 0)
        ::fchmod(entry.fd, *mode);
    else if (!entry.temp.empty())
        ::chmod(entry.temp.c_str(), *mode);
}

bool StagedFiles::place(std::size_t slot, std::string& error)
{
    Entry& entry = entries_[slot];
    // A new target takes the unnamed file directly: one link, no rename. A
    // target seen missing that is there now was made in the meantime: it
    // gets its second name now, as it would have had before the publish.
    if (entry.backup.empty() && entry.fd >= 0) {
        if (files::linkUnnamed(entry.fd, entry.target)) {
            close(entry);
            entry.placed = true;
            return true;
        }
        if (errno != EEXIST || (entry.seenMissing && !keepOld(slot, error))) {
            if (errno != EEXIST)
                error = errorText(errno);
            return false;
        }
    } else if (entry.backup.empty() && entry.seenMissing) {
        if (::renameat2(AT_FDCWD, entry.temp.c_str(), AT_FDCWD, entry.target.c_str(), RENAME_NOREPLACE) == 0) {
            entry.temp.clear();
            entry.placed = true;
            return true;
        }
        if (errno == EEXIST ? !keepOld(slot, error) : errno != EINVAL && errno != ENOSYS) {
            if (error.empty())
                error = errorText(errno);
            return false;
        }
    }
    keepMode(entry);
    if (!giveName(slot, error))
        return false;
    if (::rename(entry.temp.c_str(), entry.target.c_str()) != 0) {
        error = errorText(errno);
        return false;
    }
    entry.temp.clear();
    entry.placed = true;
    return true;
}

namespace {

// Whether the file found at `target` may be replaced, as writing into it
// would be allowed: a device or a pipe is not a file to put ours in place
// of (as root that would take /dev/null away), and a file its owner made
// read-only stays as it is. A link, whose name is replaced, passes; so does
// a folder, which the rename itself refuses.
bool mayReplace(const fs::path& target, const struct stat& info, std::string& error)
{
    if (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode))
        return true;
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // Root may write into any file: a file nobody may write is kept from
    // root too.
    if ((info.st_mode & 0222) == 0 ||
        (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)) {
        error = errorText(EACCES);
        return false;
    }
    return true;
}

}  // namespace

namespace {

std::atomic<int> publishesUnderway{0};
std::atomic<int> heldStopSignal{0};

extern "C" void holdOrStop(int signal)
{
    if (publishesUnderway.load() > 0) {
        heldStopSignal.store(signal);
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// While one lives, a stop signal waits (see holdStopSignalsWhilePublishing).
class PublishingSection {
public:
    PublishingSection() { ++publishesUnderway; }
    ~PublishingSection()
    {
        if (--publishesUnderway > 0)
            return;
        if (const int signal = heldStopSignal.exchange(0); signal != 0) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
    }
    PublishingSection(const PublishingSection&) = delete;
    PublishingSection& operator=(const PublishingSection&) = delete;
};

}  // namespace

void holdStopSignalsWhilePublishing()
{
    struct sigaction action {};
    action.sa_handler = holdOrStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
}

bool StagedFiles::publish(std::size_t& failedSlot, std::string& error)
{
    // Ctrl-C half-way through would leave some targets new and some old
    // until the next run into the folder.
    const PublishingSection section;
    // A single target is replaced by one rename: nothing to put back, no
    // journal. With several, every target that exists first gets a second
    // name, so any of them can be put back, and the journals say what is
    // about to move; nothing visible has changed until all are made.
    const bool several = entries_.size() > 1;
    std::optional<FolderLocks> turn;
    if (several) {
        // Mostly one folder for hundreds of targets: each opened once.
        std::set<std::string> folders;
        for (const Entry& entry : entries_)
            folders.insert(folderOf(entry.target));
        turn.emplace(folders);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        struct stat info {};
        if (entry.seenMissing || ::lstat(entry.target.c_str(), &info) != 0)
            continue;
        if (!mayReplace(entry.target, info, error)) {
            failedSlot = i;
            rollBack();
            return false;
        }
        if (S_ISREG(info.st_mode))
            entry.oldMode = info.st_mode & 07777;
        if (!several)
            continue;
        entry.backup = scratchName(i, "old");
        if (entry.backup.empty() || !keepSecondName(entry.target, entry.backup)) {
            error = errorText(errno);
            entry.backup.clear();
            failedSlot = i;
            rollBack();
            return false;
        }
    }
    if (several && !writeJournals(error)) {
        failedSlot = entries_.size();  // no target's fault: the journal's
        rollBack();
        return false;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!place(i, error)) {
            failedSlot = i;
            rollBack();
            return false;
        }
        pauseIfAsked(i);
    }
    // The moment the publish is final.
    removeJournals();
    for (Entry& entry : entries_) {
        if (!entry.backup.empty())
            ::unlink(entry.backup.c_str());
        entry.backup.clear();
    }
    entries_.clear();
    removeScratch();
    return true;
}

bool StagedFiles::writeJournals(std::string& error)
{
    const std::lock_guard lock(scratchMutex_);
    std::map<fs::path, std::string, BySpelling> texts;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        // Which file the run puts there, so an undo leaves a later one alone.
        struct stat staged {};
        const bool known = entry.fd >= 0 ? ::fstat(entry.fd, &staged) == 0
                                         : !entry.temp.empty() && ::stat(entry.temp.c_str(), &staged) == 0;
        std::string identity = "0:0:0:0:0";
        if (known) {
            identity.clear();
            for (const std::uint64_t number : identityNumbers(staged))
                identity += (identity.empty() ? "" : ":") + std::to_string(number);
        }
        texts[scratchFolderOf(entry.target)] += std::to_string(i) + (entry.backup.empty() ? " 0 " : " 1 ") + identity +
                                                " " + escapeName(files::fileNameText(entry.target.native())) + "\n";
    }
    // With several folders every journal names them all, the first (written
    // first, removed first) as the primary.
    const bool several = texts.size() > 1;
    std::string set = several ? std::string(kPublishTag) + newPublishId() + "\n" : std::string();
    primaryJournal_.clear();
    for (const auto& [folder, text] : texts) {
        Scratch& scratch = scratch_[folder];
        if (scratch.base.empty())
            scratch.base = scratchFolderName();
        const fs::path journal = folder / (scratch.base + std::string(kJournalSuffix));
        if (several && primaryJournal_.empty())
            primaryJournal_ = journal;
        set += std::string(journal == primaryJournal_ ? kPrimaryTag : kMemberTag) + escapeName(journal.string()) + "\n";
    }
    for (const auto& [folder, lines] : texts) {
        Scratch& scratch = scratch_[folder];
        const fs::path draft = folder / (scratch.base + std::string(kDraftSuffix));
        const fs::path journal = folder / (scratch.base + std::string(kJournalSuffix));
        // Locked before anything is in it, and kept open: the lock says the
        // run lives.
        const int fd = ::open(draft.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        const std::vector<std::uint64_t> self = fd >= 0 ? fileIdentity(fd) : std::vector<std::uint64_t>{};
        const bool known = !self.empty();
        std::string selfText;
        for (const std::uint64_t number : self)
            selfText += (selfText.empty() ? "" : ":") + std::to_string(number);
        const std::string text = std::string(kJournalHeaderV3) + "\n" + std::string(kSelfTag) +
                                 selfText + "\n" + set + lines;
        const bool written = known && files::lockWithoutWaiting(fd) &&
                             files::writeAll(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        const int cause = errno;
        if (!written || ::rename(draft.c_str(), journal.c_str()) != 0) {
            error = errorText(written ? errno : cause);
            if (fd >= 0)
                ::close(fd);
            ::unlink(draft.c_str());
            return false;
        }
        scratch.journalFd = fd;
    }
    return true;
}

void StagedFiles::removeJournals()
{
    const std::lock_guard lock(scratchMutex_);
    // With several folders, the primary's going is the moment the publish
    // is final; the others follow.
    if (!primaryJournal_.empty()) {
        ::unlink(primaryJournal_.c_str());
        primaryJournal_.clear();
        pauseIfAsked("committed");
    }
    for (auto& [folder, scratch] : scratch_) {
        if (scratch.journalFd < 0)
            continue;
        ::unlink((folder / (scratch.base + std::string(kJournalSuffix))).c_str());
        ::close(scratch.journalFd);
        scratch.journalFd = -1;
    }
}

// Puts back every target already replaced, in reverse order so a name given
// twice ends with its first old file.
void StagedFiles::rollBack()
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& entry = *it;
        if (entry.placed) {
            if (!entry.backup.empty()) {
                if (::rename(entry.backup.c_str(), entry.target.c_str()) == 0)
                    entry.backup.clear();
            } else {
                ::unlink(entry.target.c_str());
            }
            entry.placed = false;
        }
        if (!entry.backup.empty())
            ::unlink(entry.backup.c_str());
        entry.backup.clear();
    }
    discard();
}

void StagedFiles::discard()
{
    for (Entry& entry : entries_) {
        close(entry);
        if (!entry.temp.empty())
            ::unlink(entry.temp.c_str());
    }
    entries_.clear();
    removeScratch();
}

}  // namespace bmconv
