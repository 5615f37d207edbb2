// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a conversion's files into the user's output folder all at once:
// the folder holds the old skin or the new one, whole, never a mix, even when
// several runs publish into it at the same time or one is killed half-way.
//
// A folder that does not exist yet is made under a staging name beside its
// place, filled and renamed into place in one step (the next run that makes
// a folder there sweeps what a killed one left). Into a folder that exists,
// the run takes a lock on the output folder itself (flock on the
// folder, so no lock file is left), writes every file into a staging folder
// inside it, notes in a journal which files it is about to replace, and only
// then renames them over the old ones, keeping a link to each old one. A
// failed rename puts the old files back. A run killed while renaming leaves
// its journal; the next run into the folder (holding the lock) sees that the
// owner is gone, puts the old files back and removes the staging folder
// before it starts its own publish. The preview, which may lie in another
// folder, is in the journal too and goes back with the skin; a new folder
// published with a preview holds such a journal too, in a staging folder
// inside it, until the preview is in place.
//
// Standard library and POSIX only; paths are native.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace publish {

// One file of the skin: its plain name in the output folder and its bytes
// (which the caller keeps alive for the call).
struct OutputFile {
    std::string name;
    std::span<const std::uint8_t> bytes;
};

// A file published beside the skin, anywhere; written once the skin is in
// place, and the skin is put back when it cannot be.
struct ExtraFile {
    std::filesystem::path path;
    std::span<const std::uint8_t> bytes;
};

// Where a publish stands, for tests: `Staged` once every file is written
// into the staging folder and the journal is in place (index: the number of
// files); `Replacing` just before the index-th rename into the output
// folder, `Replaced` just after it. A folder that did not exist is made
// whole: one rename (index 0) puts the staging folder in its place.
// `StageMade` comes once a staging folder is made, before it is locked
// (index: the attempt, from 0). `Committing` comes when everything, preview
// included, is in place, just before the journal goes (the moment the
// publish is final; index 0).
enum class Point { StageMade, Staged, Replacing, Replaced, Committing };

// Called at each point; an error it returns is taken as the failure of the
// step that comes next (a test's way to make the k-th rename fail).
using Hook = std::function<std::error_code(Point point, std::size_t index)>;

struct Request {
    std::filesystem::path folder;   // created (with its parents) when missing
    std::vector<OutputFile> files;  // plain names, each once
    std::optional<ExtraFile> preview;
    Hook hook;                      // empty outside tests
};

struct Failure {
    std::string action;           // "write", "replace", "create the output folder", ...
    std::filesystem::path file;   // the file or folder as the user knows it
    std::error_code error;        // the system's reason
    std::string aftermath;        // empty, or what could not be undone
    // "cannot write /out/EidPic.mbm: No space left on device", then the
    // aftermath
    std::string message() const;
};

struct Result {
    std::optional<Failure> failure;
    // Staging folders with a journal in the output folder that were not
    // written there (copied, unpacked, or from before the disk was mounted
    // again where it keeps no time of making): nothing in them is undone or
    // removed, and the user may want to look.
    std::vector<std::filesystem::path> leftAlone;
    bool madeTheFolder = false;  // it holds the files published, nothing else
    bool ok() const { return !failure; }
};

// Publishes `request.files` into `request.folder`, then the preview. On
// failure the folder holds what it held before (a folder this call created
// is removed again) and the preview path is untouched, unless putting the
// old files back fails too (said in `aftermath`), in which case the next
// run into the folder finishes the job. Replaced files keep their
// permission bits; new folders and files follow the umask.
//
// Outside tests, the environment variable SKINBRIDGE_TEST_PUBLISH_PAUSE
// ("staged", "replacing-N" or "replaced-N", N counting from 0; several
// separated by commas) stops the process with SIGSTOP at those points, so a
// test can signal or kill it there.
Result publishFiles(const Request& request);

// Finishes, under the folder's lock, what killed runs left in `folder`: the
// publish a journal there began is undone, and staging entries without one
// go. Nothing when the folder does not exist. For a run that fails before it
// publishes, so that it too leaves a whole skin behind.
Result settleFolder(const std::filesystem::path& folder);

// The prefix of everything a publish leaves in a folder for a moment.
inline constexpr std::string_view stagingPrefix = ".skinbridge-stage-";

// Whether `name` is one a publish gives what it stages: the prefix, a
// process number, '-' and up to 16 hexadecimal digits. Only such entries
// are ever swept; a file of the user's that merely starts with the prefix
// is left alone.
bool isStagingName(std::string_view name);

}  // namespace publish
