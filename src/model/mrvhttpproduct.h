#pragma once

#include <QString>

// A product as the user centre lists it, with up to five trading-time sections ("start-end", the
// first optionally followed by "," and a marker). The reply reading sets every field.
struct MRVHttpProduct
{
    qint64 id = 0;
    QString productSymbol;
    QString productName;
    bool productType = false;
    QString exchange;
    double priceTick = 0.0;
    QString tradeTime1;
    QString tradeTime2;
    QString tradeTime3;
    QString tradeTime4;
    QString tradeTime5;
    int parity = 0;
};
