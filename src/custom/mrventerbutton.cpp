#include "custom/mrventerbutton.h"

#include <QDialog>
#include <QPushButton>

void MRVEnterButton::install(QDialog *dialog, QPushButton *button)
{
    for (QPushButton *other : dialog->findChildren<QPushButton *>()) {
        if (other == button)
            continue;
        other->setAutoDefault(false);
        other->setDefault(false);
    }
    button->setAutoDefault(true);
    button->setDefault(true);
}

void MRVEnterButton::installWithFocus(QDialog *dialog, QPushButton *button)
{
    install(dialog, button);
    // Before the dialog shows, this names the widget it gives the focus to.
    button->setFocus(Qt::OtherFocusReason);
}
