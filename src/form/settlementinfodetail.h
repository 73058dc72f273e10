#pragma once

#include "form/standincalls.h"

#include <QDialog>

class TabWidgetAccountAccount;

// The settlement statement dialog of the account list. Placeholder until the account dialogs are
// built: it has the dialog's constructor and is run modally by the main window's settlement query.
class SettlementInfoDetail : public QDialog, public StandInCalls
{
    Q_OBJECT
public:
    SettlementInfoDetail(TabWidgetAccountAccount *owner, QWidget *parent);

    TabWidgetAccountAccount *owner() const { return m_owner; }

private:
    TabWidgetAccountAccount *m_owner = nullptr;
};
