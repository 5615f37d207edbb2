// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/session.h"

#include "files/paths.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <limits>
#include <system_error>

#include <sys/stat.h>

namespace bmconv {
namespace fs = std::filesystem;
namespace {

// Carries one converter run from reading inputs to publishing outputs, and decides what reaches
// the two streams. Outputs pass through outputTarget, reserveOutput and writeOutput before
// publishOutputs, because the later steps use what the earlier ones left: the mark of a missing
// target, then the slot number. Normal text gathers in a transcript that flush prints at the end,
// while errors go through fail, which drops the staged files and records the status. What
// readInput has read is remembered, so that outputTarget can refuse to replace it.
bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

namespace {

// The code point of the UTF-8 sequence at `text[at]` and its length, or
// nothing when the bytes there are not one.
std::optional<std::pair<char32_t, std::size_t>> utf8At(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead >= 0xF5 || at + length > text.size())
        return std::nullopt;
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    return std::pair{point, length};
}

// Characters that are not seen, or change how a terminal shows what
// follows: the C1 controls, the line and paragraph separators, and the
// format characters (direction overrides and isolates, zero-width ones,
// the soft hyphen, the byte order mark, tags that carry hidden text).
bool isInvisibleControl(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range invisible[] = {
        {0x0080, 0x009F}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD},
        {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F},
        {0x2028, 0x202E}, {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    return std::any_of(std::begin(invisible), std::end(invisible),
                       [c](const Range& range) { return c >= range.first && c <= range.last; });
}

void appendHex(std::string& out, const char* prefix, char32_t value, int digits, const char* suffix)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 15];
    out += suffix;
}

}  // namespace

std::string escapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte >= 0x20 && byte != 0x7F)
                out += text[i];
            else
                appendHex(out, "\\x", byte, 2, "");
            ++i;
            continue;
        }
        if (const auto sequence = utf8At(text, i)) {
            const auto [point, length] = *sequence;
            if (!isInvisibleControl(point))
                out.append(text.substr(i, length));
            else if (point < 0x100)
                appendHex(out, "\\x", point, 2, "");
            else
                appendHex(out, "\\u{", point, point > 0xFFFF ? 5 : 4, "}");
            i += length;
            continue;
        }
        // Not UTF-8: a name from a Windows command file, in its code page. Its
        // letters stay; the bytes an 8-bit terminal takes for C1 controls go.
        if (byte <= 0x9F)
            appendHex(out, "\\x", byte, 2, "");
        else
            out += text[i];
        ++i;
    }
    return out;
}

Session::Session(const fs::path& workingDir, std::ostream& out, std::ostream& err)
    : names_(workingDir), out_(out), err_(err)
{
}

void Session::line(std::string_view text)
{
    transcript_ += escapeControls(text);
    transcript_ += '\n';
}

void Session::banner()
{
    line("");
    line("");
    line("BMCONV version 119.");
}

void Session::warn(std::string_view text)
{
    err_ << "bmconv: " << escapeControls(text) << '\n';
}

void Session::flush(bool failed, std::string_view result)
{
    // Only the name is escaped here: line() would turn the tab of the label into \x09 as well. The
    // printed numbers start at 1.
    for (std::size_t i = 0; i < fileList_.size(); ++i)
        transcript_ += "Bitmap file " + std::to_string(i + 1) + "\t: " + escapeControls(fileList_[i]) + '\n';
    fileList_.clear();
    if (!result.empty())
        line(result);
    if (failed || !quiet_)
        out_ << transcript_;
    out_.flush();
    transcript_.clear();
}

Status Session::fail(Status status, std::string_view cause)
{
    status_ = status;
    staged_.discard();
    // The transcript is flushed before the cause is written, so on a shared terminal the error
    // line comes last.
    flush(true, {});
    err_ << "bmconv: " << escapeControls(cause) << '\n';
    err_.flush();
    return status;
}

Status Session::failCodec(const mbm::Failure& failure, std::string_view name)
{
    return fail(statusFor(failure.error), failure.message(name));
}

Status Session::succeed(bool withResult)
{
    flush(false, withResult ? statusMessage(Status::Success) : std::string_view{});
    return Status::Success;
}

bool Session::refuseUnnamedFile(std::string_view name, Status empty, Status folder)
{
    if (name.empty()) {
        fail(empty, "\"\": no file name given");
        return true;
    }
    // '\\' separates folders too (see NameResolver). Dropped, "out/" would
    // make a file named "out".
    if (name.back() == '/' || name.back() == '\\') {
        fail(folder, std::string(name) + ": ends in a folder separator, so it names a folder, not a file");
        return true;
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> Session::readInput(std::string_view name, Status missing,
                                                            std::string_view missingText, std::uint64_t maxBytes)
{
    // readFile says FileNotFound exactly when nothing is there to stat, so
    // the name as written is read first, and only a missing one is looked
    // up in other cases.
    if (refuseUnnamedFile(name, missing, missing == Status::FileNotFound ? Status::BadSourceFile : missing))
        return std::nullopt;
    fs::path path = names_.resolveFolders(name);
    mbm::Result<std::vector<std::uint8_t>> bytes;
    mbm::FileIdentity identity;
    if (!name.empty())
        bytes = mbm::readFile(path, &identity, maxBytes);
    if (!name.empty() && bytes.failure.error == mbm::Error::FileNotFound) {
        if (fs::path other = names_.resolveMissing(name); other != path) {
            path = std::move(other);
            bytes = mbm::readFile(path, &identity, maxBytes);
        }
    }
    if (bytes.failure.error == mbm::Error::LimitExceeded && maxBytes != std::numeric_limits<std::uint64_t>::max()) {
        fail(missing == Status::FileNotFound ? Status::BadSourceFile : missing,
             std::string(name) + ": too large (" + bytes.failure.detail + ")");
        return std::nullopt;
    }
    if (name.empty() || bytes.failure.error == mbm::Error::FileNotFound) {
        fail(missing, std::string(name) + ": " + std::string(missingText));
        return std::nullopt;
    }
    if (!bytes) {
        failCodec(bytes.failure, name);
        return std::nullopt;
    }
    if (identity.known())
        inputIdentities_.push_back(identity);
    else
        inputs_.push_back(path);
    lastInputPath_ = path;
    return std::move(bytes.value);
}

std::uint64_t Session::inputByteLimit(bool store) const
{
    // Headers, palettes, tables (65536 bitmaps at most) and what editors
    // append.
    constexpr std::uint64_t headroom = std::uint64_t{16} << 20;
    // A stored row of 24-bit pixels is padded to 12 bytes for every 4, so a
    // bitmap one pixel wide takes 12 bytes for the 3 it is counted at; a BMP
    // row is padded to 4 bytes, at most 4 for 3.
    return store ? bound_.perFile * 4 + headroom : bound_.perBitmap / 3 * 4 + headroom;
}

mbm::Limits Session::limits() const
{
    // Dividing before multiplying keeps the intermediate value small: a bound of 300 bytes, which
    // is 100 pixels, becomes 400.
    mbm::Limits limits;
    // readBmp counts 4 bytes a pixel, the bound 3.
    limits.maxTotalBytes = bound_.perBitmap / 3 * 4;
    return limits;
}

std::optional<Session::StoreInput> Session::readStoreIndex(std::string_view name)
{
    auto bytes = readInput(name, Status::FileNotFound, "File does not exist", inputByteLimit(true));
    if (!bytes)
        return std::nullopt;
    mbm::Limits limits;
    // Raw forms take at most 4 bytes a pixel (plus row padding): the pixel
    // bound is the one that counts.
    limits.maxTotalBytes = std::numeric_limits<std::uint64_t>::max() / 2;
    auto index = mbm::indexStore(*bytes, limits, {.checkStreams = false, .bound = bound_});
    if (!index) {
        failCodec(index.failure, name);
        return std::nullopt;
    }
    return StoreInput{std::move(*bytes), std::move(index.value), limits};
}

std::optional<mbm::StoreIndex> Session::readStoreHeaders(std::string_view name)
{
    if (refuseUnnamedFile(name, Status::FileNotFound, Status::BadSourceFile))
        return std::nullopt;
    mbm::Limits limits;
    limits.maxTotalBytes = std::numeric_limits<std::uint64_t>::max() / 2;
    const mbm::IndexOptions options{.checkStreams = false, .bound = bound_};
    fs::path path = names_.resolveFolders(name);
    mbm::Result<mbm::StoreIndex> index = mbm::indexStoreFile(path, limits, options);
    if (index.failure.error == mbm::Error::FileNotFound) {
        if (fs::path other = names_.resolveMissing(name); other != path)
            index = mbm::indexStoreFile(other, limits, options);
    }
    if (index.failure.error == mbm::Error::FileNotFound) {
        fail(Status::FileNotFound, std::string(name) + ": File does not exist");
        return std::nullopt;
    }
    if (!index) {
        failCodec(index.failure, name);
        return std::nullopt;
    }
    return std::move(index.value);
}

std::optional<fs::path> Session::outputTarget(std::string_view name)
{
    if (refuseUnnamedFile(name, Status::BadDestinationFile, Status::BadDestinationFile))
        return std::nullopt;
    // The spelling as written first, as for reading: one look at a new name.
    fs::path path = names_.resolveFolders(name);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!name.empty() && !fs::exists(status)) {
        if (fs::path other = names_.resolveMissing(name); other != path) {
            path = std::move(other);
            status = fs::status(path, ec);
        }
    }
    if (name.empty() || fs::is_directory(status)) {
        fail(Status::BadDestinationFile, std::string(name) + ": is a folder, not a file");
        return std::nullopt;
    }
    // An unpack writes many names into one folder: check each folder once.
    if (const std::string_view folder = files::folderText(path.native()); folder != checkedFolder_) {
        if (!files::isFolder(fs::path(folder))) {
            std::error_code missing;
            const fs::file_status there = fs::status(fs::path(folder), missing);
            const bool file = fs::exists(there) || missing == std::errc::not_a_directory;
            fail(Status::BadDestinationFile,
                 std::string(name) + (file ? ": its folder is a file, not a folder" : ": folder does not exist"));
            return std::nullopt;
        }
        checkedFolder_ = folder;
    }
    if (fs::exists(status) && !refuseInput(path, name))
        return std::nullopt;
    if (!fs::exists(status))
        seenMissing_.insert(path.native());
    return path;
}

// True means the output may go ahead; false means the run has already been failed. Hard and
// symbolic links to an input are caught too, since both comparisons go by the file itself and not
// by its spelling.
bool Session::refuseInput(const fs::path& path, std::string_view name)
{
    // Nothing there is no input; a new output costs one look, not two for
    // every input.
    if (inputs_.empty() && inputIdentities_.empty())
        return true;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return true;
    const mbm::FileIdentity output{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    const bool read = std::find(inputIdentities_.begin(), inputIdentities_.end(), output) != inputIdentities_.end() ||
                      std::any_of(inputs_.begin(), inputs_.end(), [&](const fs::path& input) { return sameFile(input, path); });
    if (read) {
        // A bad argument, as the headless command calls it, not a
        // destination that could not be written: nothing was tried.
        fail(Status::BadArgument, std::string(name) + ": is an input of this run, not overwritten");
        return false;
    }
    return true;
}

std::size_t Session::reserveOutput(fs::path path, std::string_view name)
{
    stagedNames_.emplace_back(name);
    // Only the first output of a name was seen missing; a name given again
    // replaces the file the first one makes.
    const bool seenMissing = seenMissing_.erase(path.native()) > 0;
    const std::size_t before = staged_.leftAlone().size();
    const std::size_t slot = staged_.add(std::move(path), seenMissing);
    for (std::size_t i = before; i < staged_.leftAlone().size(); ++i)
        warn("warning: " + staged_.leftAlone()[i].string() +
             " cannot be told for the journal of a run killed in this folder (copied or unpacked here, or "
             "from an earlier version): it undoes nothing and is left as it is; move it away if the files beside it "
             "are yours");
    return slot;
}

void Session::settleOutputFolders(std::span<const std::string> names)
{
    for (const std::string& name : names) {
        if (!name.empty())
            reserveOutput(names_.resolveFolders(name), name);
    }
    staged_.discard();
    stagedNames_.clear();
}

bool Session::writeOutput(std::size_t slot, const std::function<bool(ByteSink&)>& produce)
{
    std::string error;
    sourceFailure_.reset();
    if (staged_.write(slot, produce, error))
        return true;
    if (sourceFailure_)
        fail(sourceFailure_->first, sourceFailure_->second);
    else
        failWrite(slot, error);
    return false;
}

void Session::failSourceWhileWriting(Status status, std::string cause)
{
    sourceFailure_.emplace(status, std::move(cause));
}

Status Session::failWrite(std::size_t slot, std::string_view cause)
{
    return fail(Status::BadDestinationFile,
                mbm::Failure{mbm::Error::WriteFailed, -1, std::string(cause)}.message(stagedNames_.at(slot)));
}

bool Session::writeOutput(std::size_t slot, std::span<const std::uint8_t> bytes)
{
    return writeOutput(slot, [bytes](ByteSink& sink) { return sink.put(bytes); });
}

bool Session::stageOutput(const fs::path& path, std::string_view name, std::span<const std::uint8_t> bytes)
{
    return writeOutput(reserveOutput(path, name), bytes);
}

bool Session::publishOutputs()
{
    std::vector<std::string> targets;  // the text alone: a path copies each component
    for (std::size_t i = 0; i < staged_.size(); ++i)
        targets.push_back(staged_.target(i).native());
    std::size_t failedSlot = 0;
    std::string error;
    if (!staged_.publish(failedSlot, error)) {
        if (failedSlot < stagedNames_.size())
            failWrite(failedSlot, error);
        else
            fail(Status::BadDestinationFile, stagedNames_.front() + ": cannot write the run's journal beside it (" +
                                                 error + ")");
        stagedNames_.clear();
        return false;
    }
    stagedNames_.clear();
    for (const std::string& target : targets)
        names_.noteCreated(target);
    return true;
}

}  // namespace bmconv
