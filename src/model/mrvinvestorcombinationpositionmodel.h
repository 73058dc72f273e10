#pragma once

#include <QMetaType>
#include <QString>

// One combination (spread) position of an account: lots of the combination it holds in one
// direction, worked out from its legs' single positions and its fills.
class MRVInvestorCombinationPositionModel
{
public:
    qint64 accountId = 0;
    QString accountName;
    QString instrumentId; // the combination's id
    QString leg1InstrumentId;
    QString leg2InstrumentId;
    int direction = 0; // 0 long (first leg long, second short), 1 short
    int volume = 0;
    double entryPrice = 0.0;
    // Each leg's average open price: the profit is worked out from them and the legs' live prices.
    double leg1Price = 0.0;
    double leg2Price = 0.0;
    double profit = 0.0;
    double margin = 0.0;
    bool shown = true; // on screen at the next rebuild
};

Q_DECLARE_METATYPE(MRVInvestorCombinationPositionModel)
