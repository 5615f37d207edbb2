// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the converter: its name resolver, the normal output gathered for
// the end of the run, and the one error line.
#pragma once

#include "bmconv/nameresolver.h"
#include "bmconv/staging.h"
#include "bmconv/status.h"

#include "mbm/mbm.h"

#include <cstdint>
#include <limits>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

namespace bmconv {

// `text` with every control character written as \xHH (below 0x20, 0x7F, the
// C1 controls 0x80-0x9F as UTF-8 or as bare bytes) and every invisible format
// character as \u{HHHH} (direction overrides, zero-width characters), so a
// name taken from a file cannot move the cursor, clear the screen, reorder
// what follows or forge a line of the transcript. Everything else, '\\' and
// names in a code page other than UTF-8 included, is kept.
std::string escapeControls(std::string_view text);

class Session {
public:
    Session(const std::filesystem::path& workingDir, std::ostream& out, std::ostream& err);

    NameResolver& names() { return names_; }

    // How much picture one input may make the run decode (--max-pixels-mib).
    void setPixelBound(const mbm::PixelBound& bound) { bound_ = bound; }
    const mbm::PixelBound& pixelBound() const { return bound_; }
    // The most bytes a picture file (`store` false) or a multi-bitmap file
    // within the pixel bound can take, its rows padded as their format pads
    // them, with headers, palettes and tables on top. A larger file is
    // refused before it is read.
    std::uint64_t inputByteLimit(bool store) const;
    // The codec's limits that go with the bound: a BMP may hold no more
    // pixels than the bound for one bitmap allows.
    mbm::Limits limits() const;

    // Normal output, control characters escaped. Kept until the end: quiet
    // runs print it only on failure.
    void line(std::string_view text);
    void banner();
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // The "Bitmap file k" list, printed just before the result.
    void setFileList(std::vector<std::string> names) { fileList_ = std::move(names); }

    // A remark that does not stop the run, one line on the error stream
    // (control characters escaped, as in every error line).
    void warn(std::string_view text);

    // Ends the run with an error: one line "bmconv: CAUSE" on the error
    // stream. Every staged output is removed.
    Status fail(Status status, std::string_view cause);
    Status failCodec(const mbm::Failure& failure, std::string_view name);

    // The status of the failure that ended the run, Success while none has.
    Status status() const { return status_; }

    // Ends the run successfully; `withResult` prints "Success.".
    Status succeed(bool withResult = true);

    // Reads an input file; fails with `missing` and "NAME: <missingText>" when
    // it does not exist, and with `missing` too when it is larger than
    // `maxBytes` (a source, missing as FileNotFound, as a bad source).
    std::optional<std::vector<std::uint8_t>> readInput(std::string_view name, Status missing,
                                                       std::string_view missingText = "File does not exist",
                                                       std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

    // The path the last readInput() read (the name as found).
    const std::filesystem::path& lastInputPath() const { return lastInputPath_; }

    // A multi-bitmap input and where its records are, every header checked
    // and the pixel bound applied, no stream followed yet; fails like
    // readInput, or with the codec's reason. `limits` are those it was read
    // with, for decoding its bitmaps.
    struct StoreInput {
        std::vector<std::uint8_t> bytes;
        mbm::StoreIndex index;
        mbm::Limits limits;
    };
    std::optional<StoreInput> readStoreIndex(std::string_view name);
    // The index of a multi-bitmap file read from its headers alone, as -v
    // needs it; the file is not read whole.
    std::optional<mbm::StoreIndex> readStoreHeaders(std::string_view name);

    // Where an output named `name` goes: an existing file of that name in any
    // case, or a new one in an existing folder. Refuses folders and the run's
    // own inputs.
    std::optional<std::filesystem::path> outputTarget(std::string_view name);

    // Fails when `path` is one of the files this run has read: an output never
    // replaces an input.
    bool refuseInput(const std::filesystem::path& path, std::string_view name);

    // Outputs are staged and published together: a run that fails anywhere
    // before publishOutputs() succeeds leaves every target as it was.
    // reserveOutput() names the next slot; writeOutput() fills it and fails
    // the run when it cannot.
    std::size_t reserveOutput(std::filesystem::path path, std::string_view name);
    // For a run that failed before it reserved its outputs: what killed runs
    // left in their folders is settled all the same (their publish undone),
    // so that a failed run too leaves whole outputs behind.
    void settleOutputFolders(std::span<const std::string> names);
    // What a producer given to writeOutput() that fails for one of its
    // sources (not for the output) says instead of the write's reason.
    void failSourceWhileWriting(Status status, std::string cause);
    bool writeOutput(std::size_t slot, const std::function<bool(ByteSink&)>& produce);
    bool writeOutput(std::size_t slot, std::span<const std::uint8_t> bytes);
    // Stages one more output and writes it at once.
    bool stageOutput(const std::filesystem::path& path, std::string_view name, std::span<const std::uint8_t> bytes);
    bool publishOutputs();
    // For writers that report their own failures, through failWrite.
    StagedFiles& stagedFiles() { return staged_; }
    Status failWrite(std::size_t slot, std::string_view cause);

private:
    // Fails with `empty` for an empty name and with `folder` for one ending
    // in a folder separator; true when it did.
    bool refuseUnnamedFile(std::string_view name, Status empty, Status folder);

    void flush(bool failed, std::string_view result);

    NameResolver names_;
    mbm::PixelBound bound_;
    StagedFiles staged_;
    std::vector<std::string> stagedNames_;  // as given, for messages
    std::string checkedFolder_;  // last output folder known to exist, as folderText
    // Outputs outputTarget found no file at, by spelling: a second spelling
    // of one name also counts as new, and publishing finds the file the
    // first one made.
    std::unordered_set<std::string> seenMissing_;
    std::ostream& out_;
    std::ostream& err_;
    std::string transcript_;
    std::vector<std::string> fileList_;
    // What this run read, by identity where the system gave one.
    std::vector<std::filesystem::path> inputs_;
    std::optional<std::pair<Status, std::string>> sourceFailure_;  // see failSourceWhileWriting
    std::filesystem::path lastInputPath_;
    std::vector<mbm::FileIdentity> inputIdentities_;
    bool quiet_ = false;
    Status status_ = Status::Success;
};

// The three operations, each given every argument including its own option.
Status compile(Session& session, std::span<const std::string> args);
Status unpack(Session& session, std::span<const std::string> args);
Status showInfo(Session& session, std::span<const std::string> args);

}  // namespace bmconv
