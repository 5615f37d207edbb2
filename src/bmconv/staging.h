// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of one run, written beside their targets first and put in
// place together: either every target gets its new bytes or every target
// keeps what it held. A run that fails half-way (a full disk, a bad bitmap
// late in the file) changes nothing.
//
// A staged file has no name while the process runs (Linux O_TMPFILE), so it
// dies with the process whatever ends it. Where that is not available, and
// for files past the first few hundred (each unnamed file holds a descriptor),
// it gets a name in a scratch folder ".bmconv-stage-PID-N" beside its target,
// as do the second names the old targets take while they are replaced; a
// publish of several targets first writes a journal beside them,
// ".bmconv-stage-PID-N.journal" (with several folders, one in each, all
// naming each other). The run holds a lock on its scratch folders and
// journals and removes them when it ends; the next run writing into a
// folder undoes what a killed run's journals say it began (in every folder
// of it), or keeps it when it had become final, and removes what a run
// whose lock is free left. Runs publishing several
// targets into the same folders take turns on the folders' own locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace bmconv {

// Orders paths by their text. A path's own comparison walks its components,
// which costs more than the rest of a lookup; the keys ordered this way are
// one spelling each already (canonical folders).
struct BySpelling {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const
    {
        return a.native() < b.native();
    }
};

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
    StagedFiles();
    ~StagedFiles();  // removes whatever is staged and not published
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Reserves the next slot for `target` (not touched until publish()).
    // `seenMissing`: the caller found no file there a moment ago; one that
    // appears before the publish fails it rather than being replaced.
    std::size_t add(std::filesystem::path target, bool seenMissing = false);

    // Writes slot `slot` through `produce`. Different slots may be written
    // from different threads at once. On failure `error` holds the cause
    // ("No space left on device").
    bool write(std::size_t slot, const std::function<bool(ByteSink&)>& produce, std::string& error);
    bool write(std::size_t slot, std::span<const std::uint8_t> bytes, std::string& error);

    // Puts every written slot in place. False when one could not be: then
    // every target holds what it held before, `failedSlot` says which target
    // could not be placed (size() when none was at fault: the journal could
    // not be written) and `error` why.
    bool publish(std::size_t& failedSlot, std::string& error);

    // Removes every staged file; the targets stay as they are.
    void discard();

    std::size_t size() const { return entries_.size(); }

    // Journals found in the targets' folders that were not written there
    // (copied or unpacked from elsewhere): left as they are, undoing nothing.
    const std::vector<std::filesystem::path>& leftAlone() const { return leftAlone_; }
    const std::filesystem::path& target(std::size_t slot) const { return entries_[slot].target; }

private:
    struct Entry {
        std::filesystem::path target;
        int fd = -1;                  // the unnamed file, while it has no name
        std::filesystem::path temp;   // its name in the scratch folder, once it has one
        std::filesystem::path backup; // a second name for the old target while publishing
        bool placed = false;
        bool seenMissing = false;
        std::optional<mode_t> oldMode; // the replaced file's, as the publish found it
    };

    // A locked folder beside targets for the names a run needs for a while.
    struct Scratch {
        std::string base;    // ".bmconv-stage-PID-N", once this run needs one here
        int fd = -1;         // the scratch folder of that name, once made
        int journalFd = -1;  // its journal, while a publish is under way
    };

    // A name for slot `slot`'s `kind` ("stage", "old") in the scratch
    // folder of its target's folder, made when first needed; empty when it
    // cannot be made (errno says why).
    std::filesystem::path scratchName(std::size_t slot, const char* kind);
    // The folder of `target` as one name however the target spells it
    // ("x.mbg", "./x.mbg", "sub/../x.mbg"): one journal and one scratch
    // folder each. Called with scratchMutex_ held.
    const std::filesystem::path& scratchFolderOf(const std::filesystem::path& target);
    void removeScratch();
    bool writeJournals(std::string& error);
    void removeJournals();
    bool giveName(std::size_t slot, std::string& error);
    bool place(std::size_t slot, std::string& error);
    static void keepMode(const Entry& entry);
    bool keepOld(std::size_t slot, std::string& error);
    void rollBack();
    void close(Entry& entry);

    std::vector<Entry> entries_;
    std::size_t maxUnnamed_;
    std::mutex scratchMutex_;
    std::vector<std::filesystem::path> leftAlone_;  // under scratchMutex_ while adding
    std::map<std::filesystem::path, Scratch, BySpelling> scratch_;  // by scratchFolderOf
    // A target's folder as written -> scratchFolderOf.
    std::map<std::string, std::filesystem::path, std::less<>> scratchFolders_;
    std::filesystem::path primaryJournal_;  // of a publish into several folders
};

// For the converter program: SIGINT, SIGTERM, SIGHUP and SIGQUIT that come
// while a publish moves files wait until it has placed them all or put them
// all back, then end the program as they would have; at any other moment
// they end it at once, as by default. (Not for a program that calls the
// converter in-process: its signals are its own.)
void holdStopSignalsWhilePublishing();

}  // namespace bmconv
