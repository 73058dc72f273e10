#pragma once

class QDialog;
class QPushButton;

// Which button Return presses in a dialog while no push button has the focus. Qt's rule holds: a
// focused push button takes Return and Space itself (Return on a focused "取消" cancels, on
// "设定复位" resets); Return in a field presses the dialog's default. Left to Qt, the default is the
// first push button of the focus chain, so Return in a field answered "设定复位" or "选择期货公司";
// here the dialog names it. Only the default changes, never what a focused button does.
class MRVEnterButton
{
public:
    static void install(QDialog *dialog, QPushButton *button);
    // The same, and the button takes the first focus: a confirmation answered with one key.
    static void installWithFocus(QDialog *dialog, QPushButton *button);
};
