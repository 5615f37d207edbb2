// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's short notes go (a save confirmed, an editor missing, a
// picture that does not fit): unlike a message they wait for nobody. The
// window's status bar for the user, a recorder in tests.
#pragma once

#include <QString>

class QWidget;

class StatusSink {
public:
    virtual ~StatusSink() = default;
    // `window` is the window the note is about, as a message's parent is.
    virtual void showStatus(QWidget* window, const QString& text) = 0;
    // Takes down the note there is, if any: a new load's notes are its own.
    virtual void clearStatus(QWidget* window) { (void)window; }
};

// The window's own status bar shows the note until the next one.
class StatusBarSink : public StatusSink {
public:
    void showStatus(QWidget* window, const QString& text) override;
    void clearStatus(QWidget* window) override { showStatus(window, QString()); }
};
