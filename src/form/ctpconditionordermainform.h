#pragma once

#include "model/mrvinstrumentmodel.h"

#include <QString>
#include <QWidget>

// The stand-alone counter-side conditional-order window. Placeholder until the conditional orders
// are built; closing hides it.
class CTPConditionOrderMainForm : public QWidget
{
    Q_OBJECT
public:
    CTPConditionOrderMainForm(const QString &instrumentId, QWidget *parent = nullptr);

    bool isInstrumentLocked() const;
    // The stand-in's lock button.
    void setInstrumentLocked(bool locked) { m_locked = locked; }
    // The instrument the window had at its last close (blank before the first).
    MRVInstrumentModel getLastInstrument() const { return m_lastInstrument; }
    MRVInstrumentModel currentInstrumentModel() const;
    bool setCurrentInstrument(const QString &instrumentId);
    void resetAndShow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MRVInstrumentModel m_instrument;
    MRVInstrumentModel m_lastInstrument;
    bool m_locked = false;
};
