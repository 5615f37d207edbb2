// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of one run, written beside their targets first and put in
// place together: either every target gets its new bytes or every target
// keeps what it held. A run that fails half-way (a full disk, a bad bitmap
// late in the file) changes nothing.
//
// A staged file has no name while the process runs (Linux O_TMPFILE), so it
// dies with the process whatever ends it. Where that is not available, and
// for files past the first few hundred (each unnamed file holds a descriptor),
// it is named "NAME.bmconv-stage-PID-N" beside its target; every failure this
// class sees removes those, and a sweep could recognise what a crash left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bmconv {

// Where a staged file's bytes go, buffered; false once a write has failed.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool put(std::span<const std::uint8_t> bytes) = 0;
    // Writes at a position of the file, which may lie past what put() wrote.
    virtual bool putAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles();  // removes whatever is staged and not published
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Reserves the next slot for `target` (not touched until publish()).
    std::size_t add(const std::filesystem::path& target);

    // Writes slot `slot` through `produce`. Different slots may be written
    // from different threads at once. On failure `error` holds the cause
    // ("No space left on device").
    bool write(std::size_t slot, const std::function<bool(ByteSink&)>& produce, std::string& error);
    bool write(std::size_t slot, std::span<const std::uint8_t> bytes, std::string& error);

    // Puts every written slot in place. False when one could not be: then
    // every target holds what it held before, `failedSlot` says which target
    // could not be placed and `error` why.
    bool publish(std::size_t& failedSlot, std::string& error);

    // Removes every staged file; the targets stay as they are.
    void discard();

    std::size_t size() const { return entries_.size(); }
    const std::filesystem::path& target(std::size_t slot) const { return entries_[slot].target; }

private:
    struct Entry {
        std::filesystem::path target;
        int fd = -1;                  // the unnamed file, while it has no name
        std::filesystem::path temp;   // its name beside the target, once it has one
        std::filesystem::path backup; // a second name for the old target while publishing
        bool placed = false;
    };

    bool giveName(Entry& entry, std::string& error);
    bool place(Entry& entry, std::string& error);
    void rollBack();
    void close(Entry& entry);

    std::vector<Entry> entries_;
};

}  // namespace bmconv
