// SPDX-License-Identifier: GPL-3.0-or-later
// Before any work: no output of a run may be one of its inputs, nor two of
// its outputs one file. Otherwise `--preview theme.mbm` replaces the theme
// with a picture, and a theme called EidPic.mbm converted in its own folder
// is overwritten by the skin made from it.
#pragma once

#include "cli/headless_conversion.h"

#include <QString>

#include <optional>
#include <vector>

class WorkerPool;

// Why the jobs cannot run as planned, one line; nullopt when every output
// is a file of its own (and an output folder that is there is a folder, a
// preview that is there a plain file). Files are the same when they are one file on disk
// (device and inode: hard links, symbolic links, names that differ only in
// case on a case-blind file system) or, for files not yet there, when their
// paths resolve to the same place. The files of a batch are looked up on the
// pool's threads.
std::optional<QString> findOutputClash(const std::vector<ThemeJob>& jobs, WorkerPool& pool);
