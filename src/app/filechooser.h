// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window asks for a theme file: a file dialog for the user, a
// scripted answer in tests (the dialog is modal).
#pragma once

#include <QString>

class QWidget;

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The file the user chose, starting in `folder`; empty when cancelled.
    virtual QString chooseTheme(QWidget* parent, const QString& folder) = 0;
};

// The files the window can open as a theme, as a file dialog's filter.
QString themeFileFilter();

// True when `path` names a file of a kind the window opens as a theme.
bool isOpenableThemeFile(const QString& path);

class ThemeFileDialog : public FileChooser {
public:
    QString chooseTheme(QWidget* parent, const QString& folder) override;
};
