// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/publish_journal.h"

#include "cli/publish.h"
#include "files/folderentries.h"
#include "files/paths.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace publish {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view journalDraftName = "journal.draft";
constexpr std::string_view journalHeader = "skinbridge publish journal 1";
// A journal lists the files of one skin; anything larger is not ours.
constexpr std::size_t journalLimit = 64 * 1024;
constexpr std::size_t entryLimit = 64;

using files::Descriptor;
using files::lastError;

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

std::optional<std::string> fromHex(std::string_view text)
{
    const auto value = [](char c) -> int {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

std::string journalText(const Journal& journal)
{
    std::string text(journalHeader);
    text += '\n';
    text += "s " + journal.stage + '\n';
    for (const JournalEntry& entry : journal.entries)
        text += (entry.hadOld ? "1 " : "0 ") + entry.name + '\n';
    // Which file each name gets, so an undo leaves alone one written there
    // since (the user's); a line of its own, as a name may hold blanks.
    for (std::size_t index = 0; index < journal.entries.size(); ++index) {
        if (!journal.entries[index].identity.empty())
            text += "n " + std::to_string(index) + ' ' + journal.entries[index].identity + '\n';
    }
    // The path in hex: it may hold any byte, a blank or a line break too.
    if (const auto& preview = journal.preview) {
        text += std::string("p ") + (preview->hadOld ? "1 " : "0 ") + preview->identity + ' ' +
                toHex(preview->path.native()) + ' ' + preview->staged + ' ' + preview->old + '\n';
    }
    return text;
}

bool isJournalName(std::string_view name)
{
    return files::isPlainFileName(std::string(name)) && !name.starts_with(stagingPrefix);
}

// Five numbers joined by ':', as identityOf writes them.
bool isIdentity(std::string_view text)
{
    int fields = 0;
    for (std::size_t start = 0; start <= text.size(); ++fields) {
        const std::size_t colon = std::min(text.find(':', start), text.size());
        const std::string_view part = text.substr(start, colon - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        start = colon + 1;
    }
    return fields == 5;
}

// "p HADOLD IDENTITY HEXPATH STAGED OLD"
std::optional<JournalPreview> parsePreviewLine(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t blank = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    if (fields.size() != 6 || fields[0] != "p" || (fields[1] != "0" && fields[1] != "1") || !isIdentity(fields[2]) ||
        !isStagingName(fields[4]) || !isStagingName(fields[5]))
        return std::nullopt;
    const std::optional<std::string> path = fromHex(fields[3]);
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos)
        return std::nullopt;
    return JournalPreview{fields[1] == "1", std::string(fields[2]), fs::path(*path), std::string(fields[4]),
                          std::string(fields[5])};
}

// The header, the staging folder's identity ("s DEV:INO"), then one line per
// file: "1 NAME" when the output folder held a file of that name, "0 NAME"
// when it did not; last, for a publish with a preview, its line.
std::optional<Journal> parseJournal(std::string_view text)
{
    Journal journal;
    std::vector<JournalEntry>& entries = journal.entries;
    bool headerSeen = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!headerSeen) {
            if (line != journalHeader)
                return std::nullopt;
            headerSeen = true;
            continue;
        }
        if (line.starts_with("s ")) {
            if (!journal.stage.empty() || line.size() == 2 || line.find(' ', 2) != std::string_view::npos)
                return std::nullopt;
            journal.stage = std::string(line.substr(2));
            continue;
        }
        if (line.starts_with("n ")) {
            const std::size_t blank = line.find(' ', 2);
            std::size_t index = 0;
            const std::string_view number = line.substr(2, blank == std::string_view::npos ? 0 : blank - 2);
            const auto parsed = std::from_chars(number.data(), number.data() + number.size(), index);
            if (blank == std::string_view::npos || number.empty() || parsed.ec != std::errc{} ||
                parsed.ptr != number.data() + number.size() || index >= entries.size() ||
                !entries[index].identity.empty() || !isIdentity(line.substr(blank + 1)))
                return std::nullopt;
            entries[index].identity = std::string(line.substr(blank + 1));
            continue;
        }
        if (line.starts_with("p ")) {
            if (journal.preview || !(journal.preview = parsePreviewLine(line)))
                return std::nullopt;
            continue;
        }
        const bool wellFormed = line.size() > 2 && (line[0] == '0' || line[0] == '1') && line[1] == ' ' &&
                                isJournalName(line.substr(2));
        if (!wellFormed || entries.size() == entryLimit)
            return std::nullopt;
        entries.push_back({line[0] == '1', std::string(line.substr(2)), {}});
    }
    if (!headerSeen)
        return std::nullopt;
    return journal;
}

}  // namespace

std::string identityOf(const struct stat& status)
{
    return std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino) + ':' + std::to_string(status.st_size) +
           ':' + std::to_string(status.st_mtim.tv_sec) + ':' + std::to_string(status.st_mtim.tv_nsec);
}

bool sameIdentity(std::string_view a, std::string_view b)
{
    const std::size_t atA = a.find(':');
    const std::size_t atB = b.find(':');
    return atA != std::string_view::npos && atB != std::string_view::npos && a.substr(atA) == b.substr(atB);
}

// The staging folder by device and inode. A journal names the folder it
// was written in, so that one unpacked or copied into an output folder (from
// an archive, say) is not taken for a killed run's and undoes nothing: the
// file system gives a new folder an inode no archive can know beforehand.
//
// "DEV:INO:BIRTH_S:BIRTH_NS" where the file system keeps the time a folder
// was made: a copy (cp -a onto another disk, where the inode number may come
// round again) gets a new one, and a disk mounted again keeps it, under
// whatever device number. Else "DEV:INO", the device number then counting.
std::optional<std::string> stageIdentity(int stageFd)
{
    struct statx status {};
    if (::statx(stageFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0)
        return std::nullopt;
    std::string identity = std::to_string(::makedev(status.stx_dev_major, status.stx_dev_minor)) + ':' +
                           std::to_string(status.stx_ino);
    if (status.stx_mask & STATX_BTIME)
        identity += ':' + std::to_string(status.stx_btime.tv_sec) + ':' + std::to_string(status.stx_btime.tv_nsec);
    return identity;
}

bool sameStage(std::string_view recorded, std::string_view now)
{
    const auto fields = [](std::string_view text) {
        std::vector<std::string_view> parts;
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t colon = std::min(text.find(':', start), text.size());
            parts.push_back(text.substr(start, colon - start));
            start = colon + 1;
        }
        return parts;
    };
    const std::vector<std::string_view> a = fields(recorded);
    const std::vector<std::string_view> b = fields(now);
    if (a.size() == 4 && b.size() == 4)
        return std::equal(a.begin() + 1, a.end(), b.begin() + 1);
    return a.size() >= 2 && b.size() >= 2 && a[0] == b[0] && a[1] == b[1];
}

std::string identityAt(int folderFd, const std::string& name)
{
    struct stat status {};
    return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? identityOf(status) : std::string();
}

std::error_code writeJournal(int stageFd, Journal journal)
{
    const std::optional<std::string> stage = stageIdentity(stageFd);
    if (!stage)
        return lastError();
    journal.stage = *stage;
    const std::string text = journalText(journal);
    Descriptor fd(::openat(stageFd, std::string(journalDraftName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid())
        return lastError();
    if (!files::writeAll(fd.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        return lastError();
    if (const auto error = fd.close())
        return error;
    if (::renameat(stageFd, std::string(journalDraftName).c_str(), stageFd, std::string(journalName).c_str()) != 0)
        return lastError();
    return {};
}

std::optional<Journal> readJournal(int stageFd, std::error_code& error)
{
    error.clear();
    Descriptor fd(::openat(stageFd, std::string(journalName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        if (errno != ENOENT)
            error = lastError();
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = lastError();
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > journalLimit) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
    }
    auto journal = parseJournal(text);
    if (!journal)
        error = std::make_error_code(std::errc::invalid_argument);
    return journal;
}

}  // namespace publish
