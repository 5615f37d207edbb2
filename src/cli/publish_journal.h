// SPDX-License-Identifier: GPL-3.0-or-later
// The journal a publish into an existing folder keeps in its staging folder:
// which names it is about to replace, the file each gets, and the preview.
// A run killed half-way leaves it, and the next run reads it to put the old
// files back. Only a journal found in the very folder it was written in is
// acted on (see stageIdentity).
//
// Standard library and POSIX only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace publish {

inline constexpr std::string_view journalName = "journal";

struct JournalEntry {
    bool hadOld = false;  // the output folder held a file of this name
    std::string name;
    std::string identity;  // of the file the run puts there (identityOf); empty: not known
};

// The preview of a publish, which may lie in another folder: where it goes,
// the file the run staged for it (by identity, so that an undo removes only
// that one) and the names beside it of that staged file and of the old
// preview while it is replaced.
struct JournalPreview {
    bool hadOld = false;
    std::string identity;  // identityOf the staged file
    std::filesystem::path path;  // absolute
    std::string staged;
    std::string old;
};

struct Journal {
    std::vector<JournalEntry> entries;
    std::optional<JournalPreview> preview;
    std::string stage;  // the staging folder's identity (stageIdentity)
};

// The file by device and inode, and by size and modification time: a file
// system gives a removed file's inode to the next new one, and a file
// written over in place keeps its inode.
std::string identityOf(const struct stat& status);

// identityOf the entry `name` of `folderFd`; empty when it cannot be told.
std::string identityAt(int folderFd, const std::string& name);

// Whether two identities (identityOf, or a folder's "DEV:INO") name one
// file. The device number is left out: a card or disk mounted again may get
// another, and a journal written before must still find its files.
bool sameIdentity(std::string_view a, std::string_view b);

// The staging folder's identity, which a journal records (why, and its
// form, at the definition); nullopt when it cannot be read.
std::optional<std::string> stageIdentity(int stageFd);

// Whether a journal's staging folder identity names the folder it is in.
bool sameStage(std::string_view recorded, std::string_view now);

// Writes `journal` into the staging folder, with the folder's identity:
// whole or absent (a draft name, then renamed).
std::error_code writeJournal(int stageFd, Journal journal);

// The journal of a staging folder left by a killed run. nullopt with no
// error: there is none, so that run never touched the output folder. A
// journal we cannot make sense of is an error: we do not know what to undo.
std::optional<Journal> readJournal(int stageFd, std::error_code& error);

}  // namespace publish
