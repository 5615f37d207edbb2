// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/statussink.h"

#include "app/notelabel.h"

#include <QStatusBar>
#include <QWidget>

void StatusBarSink::showStatus(QWidget* window, const QString& text)
{
    if (!window)
        return;
    auto* bar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        return;
    // The window's bar has a label of two lines that wraps a long note; a
    // bar without one shows it as its message.
    if (auto* label = bar->findChild<NoteLabel*>(QStringLiteral("statusText")))
        label->setNote(text);
    else
        bar->showMessage(text);
    bar->setToolTip(text);  // all of it, where the bar cuts a long note off
}
