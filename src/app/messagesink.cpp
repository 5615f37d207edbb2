// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/messagesink.h"

#include <QMessageBox>
#include <QPushButton>

// Shows each message as a modal Qt box that holds up the caller until it is closed; only
// question() reports back which button ended it.
void MessageBoxSink::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void MessageBoxSink::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

bool MessageBoxSink::question(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    // Esc or closing the box counts as pressing this button, so clickedButton() differs from yes
    // and the answer is false.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
