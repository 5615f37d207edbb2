#include "app/statussink.h"

#include <QStatusBar>
#include <QWidget>

void StatusBarSink::showStatus(QWidget* window, const QString& text)
{
    if (!window)
        return;
    if (auto* bar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        bar->showMessage(text);
}
