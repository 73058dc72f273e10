#pragma once

#include "form/standincalls.h"

#include <QDialog>

// The new-account-group dialog. Placeholder until the account dialogs are built: it has the
// dialog's constructor; exec() returns Accepted once a group was added.
class NewAccountGroup : public QDialog, public StandInCalls
{
    Q_OBJECT
public:
    explicit NewAccountGroup(QWidget *parent);
};
