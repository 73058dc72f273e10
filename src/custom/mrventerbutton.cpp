#include "custom/mrventerbutton.h"

#include <QDialog>
#include <QPushButton>

void MRVEnterButton::install(QDialog *dialog, QPushButton *button)
{
    for (QPushButton *other : dialog->findChildren<QPushButton *>()) {
        // A focused button presses itself on Return, as Qt's buttons of a dialog do by default.
        other->setAutoDefault(true);
        if (other != button)
            other->setDefault(false);
    }
    button->setDefault(true);
}

void MRVEnterButton::installWithFocus(QDialog *dialog, QPushButton *button)
{
    install(dialog, button);
    // Before the dialog shows, this names the widget it gives the focus to.
    button->setFocus(Qt::OtherFocusReason);
}
