#pragma once

#include "form/standincalls.h"
#include "model/mrvinstrumentmodel.h"

#include <QWidget>

// The favourites tab "自选合约". Placeholder until the quote views are built.
class UserInstrumentDetail : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    explicit UserInstrumentDetail(QWidget *parent = nullptr);

    void clearUserInstrument();

signals:
    void userInstrumentTableDataSelected(MRVInstrumentModel im);
};
