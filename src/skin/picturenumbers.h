// SPDX-License-Identifier: GPL-3.0-or-later
// Which Nokia bitmaps the skin is made of, by the numbers the window's
// unpack names them with ("003" is the theme's third bitmap).
#pragma once

#include <QString>
#include <QStringList>

struct PictureNumbers {
    QString top = QStringLiteral("003");         // Text3, the top area
    QString background = QStringLiteral("004");  // Text4
    QString bottom = QStringLiteral("005");      // Text5, the bottom bar
    // Text6 ... Text11, the small icons of the six folders.
    QStringList smallIcons = {QStringLiteral("025"), QStringLiteral("055"), QStringLiteral("087"),
                              QStringLiteral("079"), QStringLiteral("123"), QStringLiteral("099")};
    // Text12 ... Text17, the large icons.
    QStringList largeIcons = {QStringLiteral("027"), QStringLiteral("057"), QStringLiteral("089"),
                              QStringLiteral("081"), QStringLiteral("125"), QStringLiteral("101")};

    // The twelve icon numbers in slot order (small, then large).
    QStringList iconNumbers() const { return smallIcons + largeIcons; }
};

// The numbers of a theme laid out as the window expects by default.
inline const PictureNumbers& defaultPictureNumbers()
{
    static const PictureNumbers defaults;
    return defaults;
}
