#include "platform/windowstacking.h"

#include <QWidget>

void WindowStacking::setStayOnTop(QWidget *window, bool onTop)
{
    if (!window)
        return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window flag hides a visible window; show it again where it was.
    if (visible)
        window->show();
}
