#pragma once

class QDialog;
class QPushButton;

// Which button Enter presses in a dialog. Left to Qt, a focused push button takes Enter, and
// without an explicit default the first push button of the focus chain becomes the default: a
// dialog's "设定复位" or "取消" answered a key meant to confirm. Here one button is named and no
// other push button of the dialog takes Enter, wherever the focus stands; Space still presses the
// focused button.
class MRVEnterButton
{
public:
    static void install(QDialog *dialog, QPushButton *button);
    // The same, and the button takes the first focus: a confirmation answered with one key.
    static void installWithFocus(QDialog *dialog, QPushButton *button);
};
