// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/statussink.h"

#include <QStatusBar>
#include <QWidget>

void StatusBarSink::showStatus(QWidget* window, const QString& text)
{
    if (!window)
        return;
    auto* bar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        return;
    bar->showMessage(text);
    bar->setToolTip(text);  // all of it, where the bar cuts a long note off
}
