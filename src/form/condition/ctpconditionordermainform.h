#pragma once

#include "model/mrvinstrumentmodel.h"

#include <QString>
#include <QWidget>
#include <memory>

class CTPConditionOrderList;
class ConditionFormInputs;
class MRVOrderFanOut;

namespace Ui {
class CTPConditionOrderMainForm;
}

// The stand-alone counter-side conditional-order window "CTP条件单": one conditional order on one
// instrument for the accounts ticked in the account table, with the instrument's live quote.
// The main window keeps one; closing hides it and the next open renews it.
class CTPConditionOrderMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit CTPConditionOrderMainForm(const QString &instrumentId, QWidget *parent = nullptr);
    ~CTPConditionOrderMainForm() override;

    // The forms' texts of the order values (captions, the send log).
    static QString triggerModeText(int mode);
    static QString priceInputModeText(int mode);
    static QString directionText(int direction);
    static QString offsetText(int offset);
    static QString validTimeRangeText(int validity);

    // "下单": one conditional order per eligible ticked account, each listed before it leaves.
    void sendConditionOrder();
    // The orders this window sent.
    CTPConditionOrderList *orderList() const { return m_orderList; }

    // A known id (exact case) becomes the instrument; see ConditionFormInputs.
    bool setCurrentInstrument(const QString &instrumentId);
    bool afterInstrumentSelected(const QString &instrumentId);
    // Volume 1, the ticked accounts and their total taken anew, then up, restored and raised.
    void resetAndShow();
    // Gives the instrument and its quote subscription back; everything shown stays.
    void deregistInstrument();
    // The instrument of the last close (blank before the first).
    MRVInstrumentModel getLastInstrument() const { return m_lastInstrument; }
    MRVInstrumentModel currentInstrumentModel() const;
    bool isInstrumentLocked() const;
    // Checks or unchecks the lock as a click on it does.
    void setInstrumentLocked(bool locked);

    int triggerMode() const;
    int direction() const;
    int offset() const;
    int validTimeRange() const;
    int priceInputMode() const;

    ConditionFormInputs *inputs() const { return m_inputs; }
    Ui::CTPConditionOrderMainForm *form() const { return ui.get(); }

public slots:
    // The account table's ticks changed: orders and the total go to the accounts ticked now.
    void reloadCheckedAccounts();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::CTPConditionOrderMainForm> ui;
    ConditionFormInputs *m_inputs = nullptr;
    MRVOrderFanOut *m_fanOut = nullptr;
    CTPConditionOrderList *m_orderList = nullptr;
    MRVInstrumentModel m_lastInstrument;
};
