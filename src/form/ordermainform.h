#pragma once

#include "form/accountdetailorder.h"
#include "form/accountdetailposition.h"
#include "form/accountdetailtrade.h"
#include "form/standincalls.h"
#include "model/mrvinstrumentmodel.h"

#include <QString>
#include <QWidget>

class FuturesRurezar;
class TimeCondOrderMainForm;

// The stand-alone order window. Placeholder until the order form is built: it has the window's
// constructor, operations and slots; closing hides it.
class OrderMainForm : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    OrderMainForm(const QString &instrumentId, TimeCondOrderMainForm *timeCondForm, QWidget *parent = nullptr);

    void setMainWindow(FuturesRurezar *w);
    bool isInstrumentLocked() const;
    // The stand-in's lock button.
    void setInstrumentLocked(bool locked) { m_locked = locked; }
    // The instrument the window had at its last close (blank before the first).
    MRVInstrumentModel getLastInstrument() const { return m_lastInstrument; }
    MRVInstrumentModel currentInstrumentModel() const;
    void setCurrentInstrument(const QString &instrumentId);
    void showForm();

public slots:
    void slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData ptd);
    void slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData otd);
    void slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData ttd);
    void slotUpdateSelectedInstrument(MRVInstrumentModel im);
    void slotUpdateSelectedUserInstrument(MRVInstrumentModel im);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    FuturesRurezar *m_mainWindow = nullptr;
    TimeCondOrderMainForm *m_timeCondForm = nullptr;
    MRVInstrumentModel m_instrument;
    MRVInstrumentModel m_lastInstrument;
    bool m_locked = false;
};
