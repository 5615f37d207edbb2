// SPDX-License-Identifier: GPL-3.0-or-later
// The window writes the workspace files the converter then reads: both must
// take a name to the same file, whichever case either side writes it in.
#include "bmconv/nameresolver.h"
#include "converter/programpaths.h"
#include "files/qtpath.h"
#include "tempfolder.h"

#include <string>

namespace {

using filestest::TempFolder;

TEST(Resolvers, TheWindowAndTheConverterPickTheSameFile)
{
    TempFolder folder;
    folder.write("Siemens/Back.bmp", "b");
    folder.write("Siemens/back.bmp", "b, another spelling");
    folder.write("Siemens/Menu/001.bmp", "1");
    folder.write("Siemens/MENU/002.bmp", "2, a second folder of the same name");
    folder.write("Nokia/temp.mbm", "t");

    const char* names[] = {"Siemens\\Back.bmp", "Siemens\\back.bmp", "SIEMENS\\BACK.BMP", "siemens\\bAcK.bmp",
                           "Siemens\\Menu\\001.bmp", "siemens\\menu\\001.BMP", "SIEMENS\\MENU\\002.bmp",
                           "nokia\\TEMP.mbm", "Nokia\\Temp.mbm", "Siemens\\New.bmp", "Missing\\Menu\\001.bmp"};
    const QString programDir = files::fromPath(folder.root());
    bmconv::NameResolver converter(folder.root());  // one run: listings cached across the names
    for (const std::string name : names) {
        // The window writes its names from the program folder's root ("\Siemens\...").
        const QString window = programPath(programDir, QString::fromStdString("\\" + name));
        EXPECT_EQ(files::toPath(window), converter.resolve(name)) << name;
    }
}

}  // namespace
