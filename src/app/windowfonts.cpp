// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/windowfonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// Builds both window fonts through font(), where one check for Tahoma picks the family and which
// of the two given sizes applies.
bool hasTahoma()
{
    // Read once, on the first call, so the QGuiApplication must exist by then and a font installed
    // later goes unnoticed.
    static const bool installed = QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive);
    return installed;
}

QFont font(qreal tahomaPoints, qreal standInPoints)
{
    QFont f;
    f.setStyleHint(QFont::SansSerif);
    if (hasTahoma()) {
        f.setFamilies({QStringLiteral("Tahoma")});
        f.setPointSizeF(tahomaPoints);
    } else {
        f.setFamilies({QStringLiteral("DejaVu Sans")});
        f.setPointSizeF(standInPoints);
    }
    return f;
}

}  // namespace

QFont windowFont()
{
    return font(8.0, 7.0);
}

QFont captionFont()
{
    return font(9.75, 8.25);
}
