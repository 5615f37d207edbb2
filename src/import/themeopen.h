// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a theme from wherever it is: it is copied into the program folder
// under a name the load accepts, so the rest runs as designed. A name the
// save writes, or one too short to load, gets "-theme" appended, so a save
// can never overwrite the theme; a different file already under that name is
// replaced only after the user agreed.
#pragma once

#include <QByteArray>
#include <QString>

// The suffix that makes a name the window would refuse, or one the save
// writes, into one it accepts.
inline const QString themeNameSuffix = QStringLiteral("-theme");

// The name (without ".mbm") an opened file is loaded under: its base name
// ("Nature.sis" and "Nature.mbm" both give "Nature"), control characters
// turned into "_", "-theme" appended when the save writes that name
// (EidPic, Backgroundimage, Menu_Folders, in any case) or when it is shorter
// than the load accepts.
QString themeNameForFile(const QString& fileName);

// A name typed into Text2 with its ".mbm" (any case) left off.
QString typedThemeName(const QString& typed);

struct ThemeOpenPlan {
    enum class Action {
        Copy,              // nothing there under that name: write it
        AlreadyThere,      // the same bytes are already there: just load
        AskBeforeReplace,  // a different file of the user's is there
    };
    QString name;    // for Text2
    QString target;  // the theme file in the program folder
    Action action = Action::Copy;
};

// What opening `content` (a theme's bytes) as `fileName` into the program
// folder has to do.
ThemeOpenPlan planThemeOpen(const QString& programDir, const QString& fileName, const QByteArray& content);

// Writes the theme to the plan's target all at once; an empty string on
// success, else the system's reason.
QString writeOpenedTheme(const ThemeOpenPlan& plan, const QByteArray& content);
