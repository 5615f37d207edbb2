// SPDX-License-Identifier: GPL-3.0-or-later
// Our bmconv: packs BMP files into Symbian multi-bitmap files (.mbm), unpacks
// them again and describes them, with the original command syntax, messages
// and exit codes, so scripts and the window's command files work unchanged.
//
//   bmconv [-r|-s|-n] [-hHEADER] [-q] [-pPALETTE] OUT.mbm [OPT]in1.bmp ...
//   bmconv [-r|-s|-n] [-q] [-pPALETTE] OUT.mbm -mEXISTING.mbm
//   bmconv -u IN.mbm out1.bmp [out2.bmp ...]
//   bmconv -v IN.mbm
//   bmconv COMMANDFILE
//
// Options start with '-' or '/' on every platform (see arguments.h for how a
// '/' option is told from an absolute path). Names resolve against the working
// folder, '\' separates folders everywhere, and names match existing files
// regardless of case (nameresolver.h). Outputs are replaced atomically: a run
// that fails leaves every file as it was before.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace bmconv {

// Runs one invocation; `args` excludes the program name. Normal output goes to
// `out`; every error is one line on `err` naming the file and the cause.
// Returns the exit code (see status.h). Safe to call from several threads at
// once: it keeps no global state and never changes the current directory.
int run(const std::vector<std::string>& args, const std::filesystem::path& workingDir, std::ostream& out,
        std::ostream& err);

// The text printed for no arguments (the reference converter's usage); --help
// prints it followed by extraOptionsText(), the options only this one has.
const std::string& usageText();
const std::string& extraOptionsText();

}  // namespace bmconv
