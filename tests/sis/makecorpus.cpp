// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the writer-made part of fuzz/corpus/sis: small packages of every
// kind, so the fuzzer starts from each record type, layout and nesting.
// `sis_makecorpus fuzz/corpus/sis` (a target outside `all`).
#include "siswriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace siswriter;

namespace {

// Turns package plans into five small .sis files in the folder named on the command line,
// replacing files of the same names. main sets up the plans and save() puts each through the
// package writer; theme() gives the common contents, varied by layout, name encoding and
// compression. The folder must exist beforehand, since opening an output stream creates no
// directories.
void save(const std::filesystem::path& folder, const char* name, const PackagePlan& plan)
{
    const Bytes bytes = write(plan).bytes;
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
}

PackagePlan theme(Layout layout, bool unicode, bool compress)
{
    PackagePlan plan;
    plan.layout = layout;
    plan.unicode = unicode;
    plan.compress = compress;
    FilePlan notice = file(u"", text("Theme by someone"));
    // Type 1 is a text shown during installation, hence the empty destination.
    notice.fileType = 1;
    FilePlan later = file(u"!:\\system\\data\\later.dat", {});
    // Type 4 is a file the application makes later, so it carries no data.
    later.fileType = 4;
    plan.records = {notice, file(u"!:\\system\\skins\\101f0001\\theme.mbm", pattern(300)),
                    file(u"!:\\system\\skins\\101f0001\\theme.skn", pattern(40, 3)), later};
    return plan;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sis_makecorpus FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    save(folder, "w_epoc5_8bit.sis", theme(Layout::Epoc5, false, false));
    save(folder, "w_epoc6_zlib.sis", theme(Layout::Epoc6, true, true));
    save(folder, "w_epoc6_raw.sis", theme(Layout::Epoc6, true, false));

    PackagePlan branches;
    branches.languages = {1, 2};
    FilePlan localised = file(u"!:\\x.rsc", {});
    localised.multiLanguage = true;
    // One fork per language, in the order of the languages above.
    localised.forks = {text("english"), text("deutsch")};
    Condition elseIf;
    elseIf.elseIf = true;
    // A whole if, else-if, else and end-if block with a file in each branch.
    branches.records = {Options{2}, Condition{}, localised, elseIf, file(u"!:\\b.txt", text("b")), Else{},
                        file(u"!:\\c.txt", text("c")), EndIf{}};
    save(folder, "w_languages_conditions.sis", branches);

    PackagePlan inner = theme(Layout::Epoc5, false, false);
    PackagePlan middle;
    // The component stands first here and last in outer, so nesting is met both before and after a
    // plain file.
    middle.records = {component(inner), file(u"!:\\middle.txt", text("m"))};
    PackagePlan outer;
    outer.records = {file(u"!:\\outer.txt", text("o")), component(middle)};
    save(folder, "w_embedded.sis", outer);
    return 0;
}
