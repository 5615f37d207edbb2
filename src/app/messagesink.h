// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's messages go: message boxes for the user, a recorder in
// tests (a modal box would wait for a click nobody makes).
#pragma once

#include <QString>

class QWidget;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    // A yes/no question; true for yes. No is the default, so that a
    // careless Enter never replaces or throws away anything.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
};

// A single-OK message box with the matching icon; questions get "Да" and "Нет".
class MessageBoxSink : public MessageSink {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
};
