#pragma once

#include <QString>

// Commission rates of one instrument for a local account.
struct LOCInstrumentCommissionRateModel
{
    qint32 m_investorRange = 0; // '1' all investors, '2' investor group, '3' single investor
    QString m_brokerID;
    QString m_investorID;
    double m_openRatioByMoney = 0.0;
    double m_openRatioByVolume = 0.0;
    double m_closeRatioByMoney = 0.0;
    double m_closeRatioByVolume = 0.0;
    double m_closeTodayRatioByMoney = 0.0;
    double m_closeTodayRatioByVolume = 0.0;
    QString m_exchangeID;
    QString m_investUnitID;
    QString m_instrumentID;
};
