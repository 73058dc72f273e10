#pragma once

#include "form/standincalls.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentmodel.h"

#include <QList>
#include <QWidget>

class FuturesRurezar;

// A click-price ladder window. Placeholder until the ladder is built: it has the window's
// constructor and slots and records what it is asked.
class ClickPriceOrder : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    ClickPriceOrder(FuturesRurezar *mainWindow, QWidget *parent = nullptr);

public slots:
    void externalCallAfterInstrumentSelectedSlot(MRVInstrumentModel model, signed char dot, int status);
    void selectedAccountChangedOrder(QList<MRVHttpAccount> accounts);
    void selectedAccountChangedPosition(QList<MRVHttpAccount> accounts);

private:
    FuturesRurezar *m_mainWindow = nullptr;
};
