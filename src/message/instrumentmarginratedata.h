#pragma once

#include <QMetaType>
#include <QString>

// The margin rates of one instrument for the account, as the counter's margin-rate record orders
// them. The order panel's margin estimate uses longMarginRatioByMoney.
class InstrumentMarginRateData
{
public:
    qint32 errorCode = 0;
    QString errorMessage;
    QString instrumentID;
    qint8 investorRange = 0;
    QString brokerID;
    QString investorID;
    qint8 hedgeFlag = 0;
    double longMarginRatioByMoney = -1.0;
    double longMarginRatioByVolume = -1.0;
    double shortMarginRatioByMoney = -1.0;
    double shortMarginRatioByVolume = -1.0;
};

Q_DECLARE_METATYPE(InstrumentMarginRateData)
