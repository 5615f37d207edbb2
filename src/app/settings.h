// SPDX-License-Identifier: GPL-3.0-or-later
// The program's few remembered settings, in the user's QSettings file
// (organisation and application "SkinBridge"): the image editor ("painter")
// and the folder a theme was last opened from ("lastThemeFolder").
#pragma once

#include <QString>
#include <QVariant>

inline const QString painterSetting = QStringLiteral("painter");
inline const QString lastThemeFolderSetting = QStringLiteral("lastThemeFolder");

QVariant readSetting(const QString& key, const QVariant& fallback = {});
void writeSetting(const QString& key, const QVariant& value);

// Where the settings live on this machine (native separators), for messages
// that tell the user what to edit.
QString settingsFilePath();
