/*
 * Keeps the window's instrument and turns closing into hiding, so the same object can be shown
 * again by resetAndShow with its last instrument still known.
 */
#include "form/ctpconditionordermainform.h"

#include <QCloseEvent>

CTPConditionOrderMainForm::CTPConditionOrderMainForm(const QString &instrumentId, QWidget *parent)
    : QWidget(parent)
{
    m_instrument.m_instrumentID = instrumentId;
}

bool CTPConditionOrderMainForm::isInstrumentLocked() const
{
    return m_locked;
}

MRVInstrumentModel CTPConditionOrderMainForm::currentInstrumentModel() const
{
    return m_instrument;
}

// Replaces the id alone; the model's other fields stay as they were.
bool CTPConditionOrderMainForm::setCurrentInstrument(const QString &instrumentId)
{
    m_instrument.m_instrumentID = instrumentId;
    return true;
}

void CTPConditionOrderMainForm::resetAndShow()
{
    show();
    raise();
}

void CTPConditionOrderMainForm::closeEvent(QCloseEvent *event)
{
    // Remembered for a locked window's return, then cleared as the window empties its form.
    m_lastInstrument = m_instrument;
    m_instrument = MRVInstrumentModel();
    hide();
    // Ignoring the event stops Qt from carrying out the close.
    event->ignore();
}
