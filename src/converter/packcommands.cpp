// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/packcommands.h"

#include "converter/commandfile.h"

// Builds the arguments of the four pack runs and the text of the command file the last of them
// reads. The first three lists name the output, then the source bitmaps in stored order, each with
// its colour depth in front. The fourth passes only "PackMnu.txt", so writePackMenuCommandFile
// must have put that file in place before the run starts.
PackCommand eidPicCommand()
{
    return {QStringLiteral("EidPic.mbm"),
            {QStringLiteral("EidPic.mbm"), QStringLiteral("/c16Siemens\\Top.bmp"),
             QStringLiteral("/c16Siemens\\EidPic.bmp"), QStringLiteral("/c16Siemens\\EidPic.bmp"),
             QStringLiteral("/c16Siemens\\EidPic.bmp"), QStringLiteral("/c16Siemens\\EidPic.bmp")}};
}

PackCommand backgroundImageCommand()
{
    return {QStringLiteral("Backgroundimage.mbm"),
            {QStringLiteral("Backgroundimage.mbm"), QStringLiteral("/c16Siemens\\back.bmp"),
             QStringLiteral("/1Siemens\\back1.bmp")}};
}

PackCommand tempSkinCommand()
{
    return {QStringLiteral("Siemens\\Temp.mbm"),
            {QStringLiteral("Siemens\\Temp.mbm"), QStringLiteral("/c16Siemens\\Skin.bmp"),
             QStringLiteral("/1Siemens\\back1.bmp"), QStringLiteral("/1Siemens\\back1.bmp"),
             QStringLiteral("/1Siemens\\back1.bmp"), QStringLiteral("/1Siemens\\back1.bmp")}};
}

PackCommand menuFoldersCommand()
{
    return {QStringLiteral("Menu_Folders.mbm"), {QStringLiteral("PackMnu.txt")}};
}

std::vector<PackCommand> packCommands()
{
    return {eidPicCommand(), backgroundImageCommand(), tempSkinCommand(), menuFoldersCommand()};
}

// Pads with zeros to three digits: 7 gives "Siemens\Menu\007.bmp".
QString menuBitmapName(int n)
{
    return QStringLiteral("Siemens\\Menu\\%1.bmp").arg(n, 3, 10, QLatin1Char('0'));
}

QStringList packMenuCommandLines()
{
    QStringList lines{QStringLiteral("Menu_Folders.mbm")};
    for (int n = 1; n <= menuBitmapCount; ++n) {
        // Each icon is followed directly by its mask, so parity alone picks the depth: 1 gives
        // "/c16Siemens\Menu\001.bmp", 2 gives "/1Siemens\Menu\002.bmp".
        const bool isMask = n % 2 == 0;
        lines << (isMask ? QStringLiteral("/1") : QStringLiteral("/c16")) + menuBitmapName(n);
    }
    return lines;
}

QByteArray packMenuCommandFile()
{
    return commandFileBytes(packMenuCommandLines());
}

bool writePackMenuCommandFile(const QString& path)
{
    return writeCommandFile(path, packMenuCommandLines());
}
