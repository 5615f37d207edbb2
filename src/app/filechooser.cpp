// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/filechooser.h"

#include "import/themefile.h"

#include <QFileDialog>
#include <QFileInfo>

QString themeFileFilter()
{
    return QStringLiteral("Темы Nokia (*.mbm *.MBM *.Mbm *.sis *.SIS *.Sis)");
}

bool isOpenableThemeFile(const QString& path)
{
    // The part after the last dot counts, in any letter case: "old.theme.MBM" passes, while a file
    // named just "mbm" has no suffix and does not.
    return QFileInfo(path).suffix().compare(QStringLiteral("mbm"), Qt::CaseInsensitive) == 0 ||
           isPackageFileName(path);
}

QString ThemeFileDialog::chooseTheme(QWidget* parent, const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть тему Nokia"), folder, themeFileFilter());
}
