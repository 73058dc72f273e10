#pragma once

#include <QMetaType>
#include <QString>

// The commission rates of one instrument for the account, as the counter's commission-rate record
// orders them. The order panel's commission estimate uses openRatioByMoney.
class InstrumentCommissionRateData
{
public:
    qint32 errorCode = 0;
    QString errorMessage;
    qint8 investorRange = 0;
    QString brokerID;
    QString investorID;
    double openRatioByMoney = 0.0;
    double openRatioByVolume = 0.0;
    double closeRatioByMoney = 0.0;
    double closeRatioByVolume = 0.0;
    double closeTodayRatioByMoney = 0.0;
    double closeTodayRatioByVolume = 0.0;
    QString instrumentID; // declared last, third on the wire
};

Q_DECLARE_METATYPE(InstrumentCommissionRateData)
