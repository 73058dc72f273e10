#pragma once

#include "form/standincalls.h"

#include <QWidget>

// The single-account summary strip above the account area. Placeholder until the account list is
// built.
class SingleAccountInfoShow : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    explicit SingleAccountInfoShow(QWidget *parent = nullptr);

    void removeTraderDataListener();
};
