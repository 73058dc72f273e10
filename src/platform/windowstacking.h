#pragma once

class QWidget;

// Stands in for SetWindowPos(HWND_TOPMOST): keeps a window above the others or releases it,
// keeping its visibility.
class WindowStacking
{
public:
    static void setStayOnTop(QWidget *window, bool onTop);
};
