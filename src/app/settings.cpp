// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/settings.h"

#include <QDir>
#include <QSettings>

namespace {

// Opens a short-lived QSettings for each read, write or path query, so calls share no object and
// need no order.
QSettings programSettings()
{
    return QSettings(QStringLiteral("SkinBridge"), QStringLiteral("SkinBridge"));
}

}  // namespace

QVariant readSetting(const QString& key, const QVariant& fallback)
{
    return programSettings().value(key, fallback);
}

void writeSetting(const QString& key, const QVariant& value)
{
    // Kept as a local: its destructor writes the new value out.
    QSettings settings = programSettings();
    settings.setValue(key, value);
}

QString settingsFilePath()
{
    return QDir::toNativeSeparators(programSettings().fileName());
}
